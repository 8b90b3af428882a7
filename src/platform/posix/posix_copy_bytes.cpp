// How the bytes go from the source to the new file (posix_copy_bytes.h).
#include "platform/posix/posix_copy_bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include "platform/posix/posix_write_all.h"

namespace tw::posix {
namespace {

constexpr std::size_t kBufferSize = 128 * 1024;
// What one copy_file_range call is asked for: past the end of most files,
// so that one call copies the whole of them (the kernel caps a call near
// 2 GiB in any case).
constexpr std::size_t kRangeRequest = std::size_t{1} << 30;
// How many copies trust what the kernel said it cannot do for a pair of
// source device and target folder before asking again: a batch asks once,
// and a mount that changes under a long-lived process is noticed.
constexpr int kMemoUses = 64;
// While a host watches, the kernel's copy goes in pieces of this size, each
// told; a smaller file is told once, when it is done.
constexpr std::size_t kProgressPiece = std::size_t{4} << 20;

// The errors that say the kernel cannot do this for this pair of files, as
// opposed to the copy failing. EAGAIN is the source's O_NONBLOCK, which
// reading lifts.
bool CannotOffload(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL ||
         error == EOPNOTSUPP || error == ENOTTY || error == EAGAIN
#if ENOTSUP != EOPNOTSUPP
         || error == ENOTSUP
#endif
      ;
}

// EINVAL and EAGAIN may be about these two files only (a clone of
// unaligned lengths, a busy source); the rest hold for every file between
// the same two places.
bool CannotOffloadAny(int error) {
  return CannotOffload(error) && error != EINVAL && error != EAGAIN;
}

}  // namespace

OffloadMemo& MemoFor(dev_t device, const std::string& folder) {
  thread_local OffloadMemo memo;
  if (memo.uses_left <= 0 || memo.device != device || memo.folder != folder) {
    memo.device = device;
    memo.folder = folder;
    memo.uses_left = kMemoUses;
    memo.no_clone = false;
    memo.no_range = false;
  }
  --memo.uses_left;
  return memo;
}

int Reporter::Add(std::uint64_t bytes) {
  done += bytes;
  if (progress != nullptr && done - told >= kProgressPiece) {
    told = done;
    if (!progress->BytesCopied(done, total > done ? total : done))
      return ECANCELED;
  }
  return 0;
}

namespace {

int WriteAllWith(ssize_t (*write_some)(int, const void*, std::size_t), int fd,
                 const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write_some(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// What a length to read means when the end is read's own to tell.
constexpr off_t kToTheEnd = std::numeric_limits<off_t>::max();

// Reads and writes length bytes (kToTheEnd: until read says the end) from
// wherever both offsets are; a source that ends sooner ends the span.
int ReadSpan(const SystemCalls& calls, int in, int out, off_t length,
             Reporter& reporter) {
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
  if (buffer == nullptr) return ENOMEM;
  while (length > 0) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<off_t>(length, kBufferSize));
    const ssize_t got = calls.read(in, buffer.get(), want);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    int error = WriteAllWith(calls.write, out, buffer.get(),
                             static_cast<std::size_t>(got));
    if (error == 0) error = reporter.Add(static_cast<std::uint64_t>(got));
    if (error != 0) return error;
    if (length != kToTheEnd) length -= got;
  }
  return 0;
}

// Reads until read itself says the end, from wherever both offsets are.
int CopyByReading(const SystemCalls& calls, int in, int out,
                  Reporter& reporter) {
  // The source was opened not to wait; a file system that takes that to
  // heart (FUSE passes it on) could answer EAGAIN to a read.
  (void)calls.fcntl(in, F_SETFL, 0);
  return ReadSpan(calls, in, out, kToTheEnd, reporter);
}

// One extent of data: the kernel's copy while it works, then reading.
int CopySpan(const SystemCalls& calls, int in, int out, off_t length,
             OffloadMemo& memo, Reporter& reporter) {
  while (length > 0 && !memo.no_range) {
    const ssize_t done = calls.copy_file_range(
        in, out,
        static_cast<std::size_t>(std::min<off_t>(length, kRangeRequest)));
    if (done > 0) {
      length -= done;
      const int stopped = reporter.Add(static_cast<std::uint64_t>(done));
      if (stopped != 0) return stopped;
      continue;
    }
    if (done == 0) break;
    if (errno == EINTR) continue;
    if (!CannotOffload(errno)) return errno;
    if (CannotOffloadAny(errno)) memo.no_range = true;
    break;
  }
  return length > 0 ? ReadSpan(calls, in, out, length, reporter) : 0;
}

// Only the extents that hold data, each at its own offset, and the size
// set at the end: the holes between them stay holes. Answers ENOTSUP,
// before anything is written, where the file system cannot tell the
// extents.
int CopyExtents(const SystemCalls& calls, int in, int out, off_t size,
                OffloadMemo& memo, Reporter& reporter) {
  off_t at = 0;
  while (at < size) {
    const off_t data = calls.lseek(in, at, SEEK_DATA);
    if (data < 0) {
      // Nothing but a hole from here to the end.
      if (errno == ENXIO) break;
      return at == 0 && errno == EINVAL ? ENOTSUP : errno;
    }
    if (data >= size) break;
    off_t hole = calls.lseek(in, data, SEEK_HOLE);
    if (hole < 0) return errno;
    hole = std::min(hole, size);
    if (calls.lseek(in, data, SEEK_SET) < 0 ||
        calls.lseek(out, data, SEEK_SET) < 0)
      return errno;
    const int error = CopySpan(calls, in, out, hole - data, memo, reporter);
    if (error != 0) return error;
    at = hole;
  }
  return calls.ftruncate(out, size) == 0 ? 0 : errno;
}

}  // namespace

int CopyData(const SystemCalls& calls, int in, int out, off_t size,
             bool has_holes, OffloadMemo& memo, Reporter& reporter) {
  if (size == 0) return CopyByReading(calls, in, out, reporter);
  if (!memo.no_clone) {
    // A clone shares the extents as they are, holes and all.
    if (calls.ioctl_ficlone(out, in) == 0) return 0;
    // Any other failure may have cloned a part.
    if (!CannotOffload(errno)) return errno;
    if (CannotOffloadAny(errno)) memo.no_clone = true;
  }
  if (has_holes) {
    // Reading takes the source as it is, not waiting (see CopyByReading).
    (void)calls.fcntl(in, F_SETFL, 0);
    const int error = CopyExtents(calls, in, out, size, memo, reporter);
    if (error != ENOTSUP) return error;
  }
  if (memo.no_range) return CopyByReading(calls, in, out, reporter);
  const std::size_t request =
      reporter.progress != nullptr ? kProgressPiece : kRangeRequest;
  off_t copied = 0;
  while (copied < size) {
    const ssize_t done = calls.copy_file_range(in, out, request);
    if (done > 0) {
      copied += done;
      const int stopped = reporter.Add(static_cast<std::uint64_t>(done));
      if (stopped != 0) return stopped;
      continue;
    }
    // An end before the size: the file shrank, or its file system tells
    // the end only to read.
    if (done == 0) break;
    if (errno == EINTR) continue;
    if (copied > 0 || !CannotOffload(errno)) return errno;
    if (CannotOffloadAny(errno)) memo.no_range = true;
    break;
  }
  if (copied >= size) return 0;
  // Both offsets are the descriptors' own, so reading on from wherever the
  // kernel's copy stopped continues the same copy.
  return CopyByReading(calls, in, out, reporter);
}

int WriteAll(int fd, const char* data, std::size_t size) {
  return WriteAllWith(ActiveSystemCalls().write, fd, data, size);
}

}  // namespace tw::posix
