// CopyFileA over POSIX calls: the refusals Windows makes, then the bytes,
// the permission bits and the last-write time.
//
// The bytes go into a new file of the copy's own in the target's folder,
// which takes the target's name only once it is whole: a copy that fails
// part way (a full disk, an I/O error) leaves the old target as it was, or
// no target at all, never a file that merely looks like a copy. Replacing
// the name has consequences a write in place would not have, all chosen:
// - an existing target that is one of several hard links is replaced under
//   this name only; the other names keep the old content;
// - a target that is a symbolic link is replaced itself, so that a copy
//   never writes outside the folder it names (the refusals still look at
//   what the link leads to, as Windows does);
// - the new file belongs to the caller, and the folder must let the caller
//   make entries in it: a read-only folder refuses the copy (5) even when
//   the file in it is writable.
// Besides the bytes, the new file takes the source's user extended
// attributes (user.DOSATTRIB among them, the hidden and system marks), and
// a source with holes keeps them.
//
// Replacing an existing target takes a temporary name (a link cannot
// replace), which a kill at that moment leaves behind. ext4 and btrfs write
// a file's data out inside a rename over an existing name, which would make
// that moment as long as the file is big; the data is sent on its way while
// the file has no name yet, so that the rename finds nothing left to write.
// What a kill leaves all the same, a later copy into the folder removes
// (posix_leftovers.cpp).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/posix/posix_internal.h"
#include "platform/temporary_name.h"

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
constexpr int kNameAttempts = 32;
// A folder opened to make names in, which needs no right to read it.
#if defined(O_PATH)
constexpr int kFolderOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
// While a host watches, the kernel's copy goes in pieces of this size, each
// told; a smaller file is told once, when it is done.
constexpr std::size_t kProgressPiece = std::size_t{4} << 20;

int SystemOpen(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

int SystemOpenSource(const char* path, int flags) {
  return ::open(path, flags);
}

int SystemClone(int out, int in) {
#if defined(FICLONE)
  return ::ioctl(out, FICLONE, in);
#else
  (void)out;
  (void)in;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

ssize_t SystemCopyRange(int in, int out, std::size_t size) {
#if defined(TARNWICK_HAVE_COPY_FILE_RANGE)
  return ::copy_file_range(in, nullptr, out, nullptr, size, 0);
#else
  (void)in;
  (void)out;
  (void)size;
  errno = ENOSYS;
  return -1;
#endif
}

ssize_t SystemRead(int fd, void* buffer, std::size_t size) {
  return ::read(fd, buffer, size);
}

ssize_t SystemWrite(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

// Whether linkat has refused AT_EMPTY_PATH to this process (it takes a
// privilege, CAP_DAC_READ_SEARCH); once it has, only /proc is asked.
std::atomic<bool> empty_path_refused{false};

int SystemLink(int fd, int from_folder, const char* existing, int to_folder,
               const char* name) {
#if defined(AT_EMPTY_PATH)
  if (fd >= 0 && !empty_path_refused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", to_folder, name, AT_EMPTY_PATH) == 0) return 0;
    // Refused is ENOENT, which a missing folder of name says too: only a
    // link by the other way that works tells the two apart.
    if (errno != ENOENT) return -1;
    if (::linkat(from_folder, existing, to_folder, name, AT_SYMLINK_FOLLOW) !=
        0)
      return -1;
    empty_path_refused.store(true, std::memory_order_relaxed);
    return 0;
  }
#else
  (void)fd;
#endif
  return ::linkat(from_folder, existing, to_folder, name, AT_SYMLINK_FOLLOW);
}

int SystemRename(int from_folder, const char* from, int to_folder,
                 const char* to, unsigned flags) {
#if defined(TARNWICK_HAVE_RENAMEAT2)
  return ::renameat2(from_folder, from, to_folder, to, flags);
#else
  if (flags == 0) return ::renameat(from_folder, from, to_folder, to);
  errno = ENOSYS;
  return -1;
#endif
}

int SystemWriteOut(int fd) {
#if defined(__linux__)
  return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  return 0;
#endif
}

int SystemUnlink(const char* path) { return ::unlink(path); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Lets go of the descriptor without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, for the caller to see what close says (a late write error
  // on some file systems).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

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

// What the kernel has said it cannot do between one source device and one
// target folder, kept per thread for the copies that follow.
struct OffloadMemo {
  dev_t device = 0;
  std::string folder;
  int uses_left = 0;
  bool no_clone = false;
  bool no_range = false;
};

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

// Tells a watching host of the bytes copied, a piece at a time.
struct Reporter {
  CopyProgress* progress;
  std::uint64_t total;
  std::uint64_t done = 0;
  std::uint64_t told = 0;

  void Add(std::uint64_t bytes) {
    done += bytes;
    if (progress != nullptr && done - told >= kProgressPiece) {
      told = done;
      progress->BytesCopied(done, total > done ? total : done);
    }
  }
};

int WriteAllWith(ssize_t (*write)(int, const void*, std::size_t), int fd,
                 const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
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
int ReadSpan(const CopyCalls& calls, int in, int out, off_t length,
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
    const int error = WriteAllWith(calls.write, out, buffer.get(),
                                   static_cast<std::size_t>(got));
    if (error != 0) return error;
    reporter.Add(static_cast<std::uint64_t>(got));
    if (length != kToTheEnd) length -= got;
  }
  return 0;
}

// Reads until read itself says the end, from wherever both offsets are.
int CopyByReading(const CopyCalls& calls, int in, int out, Reporter& reporter) {
  // The source was opened not to wait; a file system that takes that to
  // heart (FUSE passes it on) could answer EAGAIN to a read.
  (void)::fcntl(in, F_SETFL, 0);
  return ReadSpan(calls, in, out, kToTheEnd, reporter);
}

// One extent of data: the kernel's copy while it works, then reading.
int CopySpan(const CopyCalls& calls, int in, int out, off_t length,
             OffloadMemo& memo, Reporter& reporter) {
  while (length > 0 && !memo.no_range) {
    const ssize_t done = calls.copy_range(
        in, out,
        static_cast<std::size_t>(std::min<off_t>(length, kRangeRequest)));
    if (done > 0) {
      length -= done;
      reporter.Add(static_cast<std::uint64_t>(done));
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
int CopyExtents(const CopyCalls& calls, int in, int out, off_t size,
                OffloadMemo& memo, Reporter& reporter) {
  off_t at = 0;
  while (at < size) {
    const off_t data = ::lseek(in, at, SEEK_DATA);
    if (data < 0) {
      // Nothing but a hole from here to the end.
      if (errno == ENXIO) break;
      return at == 0 && errno == EINVAL ? ENOTSUP : errno;
    }
    if (data >= size) break;
    off_t hole = ::lseek(in, data, SEEK_HOLE);
    if (hole < 0) return errno;
    hole = std::min(hole, size);
    if (::lseek(in, data, SEEK_SET) < 0 || ::lseek(out, data, SEEK_SET) < 0)
      return errno;
    const int error = CopySpan(calls, in, out, hole - data, memo, reporter);
    if (error != 0) return error;
    at = hole;
  }
  return ::ftruncate(out, size) == 0 ? 0 : errno;
}

// The fastest way that works, falling back only while out is still empty:
// a clone of the extents, then the kernel's own copy, then reading and
// writing. A size of 0 is not believed (files in /proc report it and still
// have content), nor is a first answer of 0 from the kernel's copy: only
// reading tells those files' end. A size above 0 is: once that much is
// copied the copy is done, as Windows copies the size it found at the open.
int CopyData(const CopyCalls& calls, int in, int out, off_t size,
             bool has_holes, OffloadMemo& memo, Reporter& reporter) {
  if (size == 0) return CopyByReading(calls, in, out, reporter);
  if (!memo.no_clone) {
    // A clone shares the extents as they are, holes and all.
    if (calls.clone(out, in) == 0) return 0;
    // Any other failure may have cloned a part.
    if (!CannotOffload(errno)) return errno;
    if (CannotOffloadAny(errno)) memo.no_clone = true;
  }
  if (has_holes) {
    // Reading takes the source as it is, not waiting (see CopyByReading).
    (void)::fcntl(in, F_SETFL, 0);
    const int error = CopyExtents(calls, in, out, size, memo, reporter);
    if (error != ENOTSUP) return error;
  }
  if (memo.no_range) return CopyByReading(calls, in, out, reporter);
  const std::size_t request =
      reporter.progress != nullptr ? kProgressPiece : kRangeRequest;
  off_t copied = 0;
  while (copied < size) {
    const ssize_t done = calls.copy_range(in, out, request);
    if (done > 0) {
      copied += done;
      reporter.Add(static_cast<std::uint64_t>(done));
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

// The errors by which a file system says it keeps no such attribute (or
// not one this big), as opposed to the copy failing.
bool KeepsNoSuchAttribute(int error) {
  return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM ||
         error == EACCES || error == E2BIG || error == ERANGE ||
         error == ENOSYS;
}

// The source's user.* extended attributes onto the new file: the hidden
// and system marks (user.DOSATTRIB) and what programs keep there of a
// file's own. The other namespaces (ACLs, capabilities, security labels)
// are the target folder's to give, as for any new file. Answers 0 or the
// errno value of a failure that is the copy's (a full disk, an I/O error).
int CopyUserAttributes(int in, int out) {
#if defined(__linux__)
  std::string names(256, '\0');
  const ssize_t size = FetchGrowing(&names, [in](char* list, std::size_t room) {
    return ::flistxattr(in, list, room);
  });
  if (size <= 0) return 0;
  names.resize(static_cast<std::size_t>(size));
  std::string value(256, '\0');
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.c_str() + at;
    at += std::char_traits<char>::length(name) + 1;
    if (std::string_view(name).substr(0, 5) != "user.") continue;
    const ssize_t length =
        FetchGrowing(&value, [in, name](char* data, std::size_t room) {
          return ::fgetxattr(in, name, data, room);
        });
    // Gone since the listing, or changed beyond the size just asked.
    if (length < 0) continue;
    if (::fsetxattr(out, name, value.data(), static_cast<std::size_t>(length),
                    0) != 0 &&
        !KeepsNoSuchAttribute(errno))
      return errno;
  }
#else
  (void)in;
  (void)out;
#endif
  return 0;
}

std::uint32_t OpenFailure(int error, bool fail_if_exists) {
  switch (error) {
    case EEXIST:
      return Refused(error, fail_if_exists ? win32_error::kFileExists
                                           : win32_error::kAlreadyExists);
    case ENOENT:
    case ENOTDIR:
      return Refused(error, win32_error::kPathNotFound);
    default:
      return Win32FromErrno(error);
  }
}

// Windows refuses to overwrite a read-only or hidden file. The check is made
// here because the kernel lets root write to anything.
bool RefusesOverwrite(const std::string& target, const struct stat& status) {
  if ((status.st_mode & S_IWUSR) == 0) return true;
  return (AttributesOf(target, LastComponent(target), status, true) &
          attribute::kHidden) != 0;
}

struct TargetCheck {
  std::uint32_t refusal = win32_error::kNone;
  bool exists = false;
};

// The entry under the target's name, itself (a link is not followed). With
// held, it is opened and kept open, so that what was looked at stays the
// same file until the copy is named; else looked at by name alone.
bool LookAtTarget(const std::string& target, Descriptor* held,
                  struct stat* status) {
  if (held == nullptr) return ::lstat(target.c_str(), status) == 0;
  held->Reset(::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (held->get() < 0) return false;
  if (::fstat(held->get(), status) == 0) return true;
  const int error = errno;
  held->Reset(-1);
  errno = error;
  return false;
}

// Every refusal Windows makes about the target, before anything is written.
// own is what the target's name held, a link itself.
TargetCheck CheckTarget(const std::string& target, const struct stat& source,
                        bool fail_if_exists, Descriptor* held,
                        struct stat* own) {
  if (!LookAtTarget(target, held, own)) {
    if (errno == ENOENT) return {};
    return {OpenFailure(errno, fail_if_exists), false};
  }
  if (fail_if_exists) return {Refused(EEXIST, win32_error::kFileExists), true};
  struct stat status = *own;
  if (S_ISLNK(status.st_mode) && ::stat(target.c_str(), &status) != 0) {
    // A dangling link refuses nothing; it is replaced like any entry.
    if (errno == ENOENT) return {win32_error::kNone, true};
    return {OpenFailure(errno, false), true};
  }
  if (S_ISDIR(status.st_mode))
    return {Refused(EISDIR, win32_error::kAccessDenied), true};
  if (SameFile(source, status))
    return {Refused(EBUSY, win32_error::kSharingViolation), true};
  if (!S_ISREG(status.st_mode))
    return {Refused(ENOTSUP, win32_error::kAccessDenied), true};
  if (RefusesOverwrite(target, status))
    return {Refused(EACCES, win32_error::kAccessDenied), true};
  return {win32_error::kNone, true};
}

// Unnamed files need /proc to be given a name without privilege.
bool ProcessFdsVisible() {
  static const bool visible = ::access(kProcessFds, X_OK) == 0;
  return visible;
}

// The new file while it is being written: unnamed where the file system
// makes such files, so that nothing is left even if the process dies,
// else under a fresh hidden name beside the target, named after this
// process (temporary_name.h) so that a later copy removes it once this
// process is gone. That name is given in the target's folder opened, never
// by a path, which would be longer than the target's and could pass
// PATH_MAX where the target does not. Whatever has not been given the
// target's name is removed when this ends.
class NewFile {
 public:
  NewFile(const CopyCalls& calls, const std::string& folder,
          TargetRefusals* refusals)
      : calls_(calls), folder_(folder), refusals_(refusals) {}
  ~NewFile() {
    file_.Reset(-1);
    if (!name_.empty()) ::unlinkat(opened_folder_.get(), name_.c_str(), 0);
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return file_.get(); }

  // Answers 0 or the errno value. The mode is the final one, never wider
  // than it while the content is written.
  int Create(mode_t mode) {
#if defined(O_TMPFILE)
    if (ProcessFdsVisible() && !Refused(TargetRefusals::kUnnamedFiles)) {
      file_.Reset(calls_.open(AT_FDCWD, folder_.c_str(),
                              O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
      if (file_.get() >= 0) return 0;
      // Old kernels take O_TMPFILE for O_DIRECTORY and say EISDIR.
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return errno;
      Remember(TargetRefusals::kUnnamedFiles);
    }
#endif
    const int folder = OpenedFolder();
    if (folder < 0) return errno;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      std::string name = FreshTemporaryName(ThisProcess());
      file_.Reset(calls_.open(folder, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (file_.get() >= 0) {
        name_ = std::move(name);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  // Starts the content's way to the disk, waiting for none of it, once:
  // see Publish. Answers 0 or the errno value.
  int SendOut() {
    if (sent_out_ || !name_.empty()) return 0;
    sent_out_ = true;
    if (calls_.write_out(file_.get()) != 0 && errno != EINVAL &&
        errno != ENOSYS && errno != ESPIPE)
      return errno;
    return 0;
  }

  // Gives the file the target's name; without replace an entry there stays
  // and the answer is EEXIST. Answers 0 or the errno value.
  int Publish(const std::string& target, bool replace) {
    if (name_.empty()) {
      const std::string own_path = DescriptorPath(file_.get());
      const char* own = own_path.c_str();
      // Linked under the target's name it is there whole at once, and a
      // link never replaces anything.
      if (!replace) return LinkAs(file_.get(), AT_FDCWD, own, target);
      // Replacing takes a rename, which takes a name to rename from. The
      // data is on its way to the disk before that name exists, so that
      // the rename does not wait for it (ext4, btrfs) while a kill would
      // leave the named file behind.
      int error = SendOut();
      if (error == 0) error = NameIt(own);
      if (error != 0) return error;
    }
    // Closed, unless a thread ahead closed it already, before it is named.
    const int error = CloseNamed();
    if (error != 0) return error;
    if (replace) return RenameAs(target, 0);
#if defined(TARNWICK_HAVE_RENAMEAT2)
    if (!Refused(TargetRefusals::kNoReplaceRename)) {
      const int refused = RenameAs(target, RENAME_NOREPLACE);
      if (refused != EINVAL && refused != ENOSYS) return refused;
      Remember(TargetRefusals::kNoReplaceRename);
    }
#endif
    // A link refuses an existing name as atomically; the temporary name
    // goes when this ends.
    return LinkAs(-1, opened_folder_.get(), name_.c_str(), target);
  }

  // Closes a file that has a temporary name, which needs its descriptor no
  // more: the content is complete before the name is given, and close is
  // where some file systems (NFS) report a failed write, or flush (FUSE).
  // An unnamed file stays open to be linked. Answers 0 or the errno value.
  int CloseNamed() {
    if (name_.empty() || file_.get() < 0) return 0;
    return file_.Close();
  }

 private:
  // Whether the batch knows the target folder's file system to refuse
  // this; its device is found out only once something was refused.
  bool Refused(TargetRefusals::Refusal refusal) {
    if (refusals_ == nullptr || !refusals_->Any()) return false;
    return FolderDevice() && refusals_->Refuses(folder_device_, refusal);
  }

  void Remember(TargetRefusals::Refusal refusal) {
    if (refusals_ != nullptr && FolderDevice())
      refusals_->Note(folder_device_, refusal);
  }

  // The device of the target's folder, looked up once for each folder on
  // each thread: on a file system far away a look is a round trip, and
  // every file made in the folder would make it again. A folder that a
  // mount changes under the batch costs only the faster way at worst: the
  // ways around keep every promise on any file system.
  bool FolderDevice() {
    if (device_known_) return true;
    thread_local std::string last_folder;
    thread_local dev_t last_device = 0;
    if (last_folder != folder_) {
      struct stat status;
      if (::stat(folder_.c_str(), &status) != 0) return false;
      last_folder = folder_;
      last_device = status.st_dev;
    }
    folder_device_ = last_device;
    device_known_ = true;
    return true;
  }

  // The target's folder, opened once it is needed: most new targets are
  // made unnamed and linked under the target's path, and never need it.
  // Answers it, or -1 with errno.
  int OpenedFolder() {
    if (opened_folder_.get() < 0)
      opened_folder_.Reset(::open(folder_.c_str(), kFolderOnly));
    return opened_folder_.get();
  }

  int LinkAs(int fd, int from_folder, const char* existing,
             const std::string& target) {
    return calls_.link(fd, from_folder, existing, AT_FDCWD, target.c_str()) == 0
               ? 0
               : errno;
  }

  int RenameAs(const std::string& target, unsigned flags) {
    if (calls_.rename(opened_folder_.get(), name_.c_str(), AT_FDCWD,
                      target.c_str(), flags) != 0)
      return errno;
    name_.clear();
    return 0;
  }

  int NameIt(const char* own) {
    const int folder = OpenedFolder();
    if (folder < 0) return errno;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      std::string name = FreshTemporaryName(ThisProcess());
      if (calls_.link(file_.get(), AT_FDCWD, own, folder, name.c_str()) == 0) {
        name_ = std::move(name);
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  const CopyCalls& calls_;
  const std::string& folder_;
  TargetRefusals* const refusals_;
  bool device_known_ = false;
  dev_t folder_device_ = 0;
  Descriptor opened_folder_;  // before file_, which may be named in it
  Descriptor file_;
  std::string name_;  // the file's temporary name in it, while it has one
  bool sent_out_ = false;
};

// The identity of a folder by its path, remembered for the one the thread
// asked about last: a thread that makes copies ahead lives for one batch,
// whose sources and targets mostly share their folders.
struct FolderIdentity {
  std::string path;
  bool known = false;
  bool through_link = false;  // a link is followed on the way to it
  dev_t device = 0;
  ino_t inode = 0;
};

// Fills memo for path, unless it holds that path already; false when the
// folder cannot be looked at.
bool Identify(FolderIdentity& memo, const std::string& path) {
  if (memo.known && memo.path == path) return true;
  struct stat status;
  memo.known = ::stat(path.c_str(), &status) == 0;
  if (memo.known) memo = {path, true, false, status.st_dev, status.st_ino};
  return memo.known;
}

// The length of the steps that two paths share, whole steps only.
std::size_t SharedSteps(const std::string& one, const std::string& other) {
  std::size_t shared = 0;
  for (std::size_t i = 0; i < one.size() && i < other.size(); ++i) {
    if (one[i] != other[i]) return shared;
    if (one[i] == '/') shared = i;
  }
  const std::size_t shorter = std::min(one.size(), other.size());
  const std::string& longer = one.size() > other.size() ? one : other;
  return shorter < longer.size() && longer[shorter] == '/' ? shorter : shared;
}

// The same as Identify, and whether a link is followed on the way, step by
// step from the first: each step's own entry is looked at without
// following it. The steps the folder asked about before was found to have
// no link on are not looked at again.
bool IdentifyStepByStep(FolderIdentity& memo, const std::string& path) {
  if (memo.known && memo.path == path) return true;
  const std::size_t checked =
      memo.known && !memo.through_link ? SharedSteps(memo.path, path) : 0;
  memo = {path, false, false, 0, 0};
  struct stat status;
  for (std::size_t end = path.find('/', checked + 1);;
       end = path.find('/', end + 1)) {
    if (::lstat(path.substr(0, end).c_str(), &status) != 0) return false;
    if (S_ISLNK(status.st_mode)) {
      memo.known = memo.through_link = true;
      return true;
    }
    if (end == std::string::npos) break;
  }
  memo = {path, true, false, status.st_dev, status.st_ino};
  return true;
}

// Whether a copy made ahead must instead be read at its turn. Copies before
// it in the batch replace entries of the target's folder, so a source whose
// name is in that folder, or that is reached through a link at any step of
// its path (a link may lead through such an entry, or be one), may be
// another file at its turn than it is ahead. The source's last step is
// told by its open (opened_through_link); the steps of its folder are
// looked at once for each folder on each thread. Answers true when it
// cannot tell.
bool ReadAtItsTurn(const std::string& source, bool opened_through_link,
                   const std::string& folder) {
  if (opened_through_link) return true;
  thread_local FolderIdentity target_folder;
  thread_local FolderIdentity source_folder;
  if (!Identify(target_folder, folder) ||
      !IdentifyStepByStep(source_folder, FolderOf(source)) ||
      source_folder.through_link)
    return true;
  return source_folder.device == target_folder.device &&
         source_folder.inode == target_folder.inode;
}

}  // namespace

// The new file, the source's status and what the look at the target found.
struct PreparedCopy::Parts {
  Parts(const CopyCalls& calls, std::string in_folder,
        const PrepareOptions& options, const struct stat& source)
      : folder(std::move(in_folder)),
        made(calls, folder, options.refusals),
        source_status(source),
        reporter{options.progress, static_cast<std::uint64_t>(source.st_size)} {
  }

  std::string folder;  // before made, which refers to it
  NewFile made;
  struct stat source_status;
  Reporter reporter;
  TargetCheck check;
  Descriptor held;  // the existing target, when the copy is made ahead
  struct stat held_status {};
};

PreparedCopy::PreparedCopy() = default;
PreparedCopy::~PreparedCopy() = default;
PreparedCopy::PreparedCopy(PreparedCopy&&) noexcept = default;
PreparedCopy& PreparedCopy::operator=(PreparedCopy&&) noexcept = default;

const CopyCalls kSystemCopyCalls = {
    SystemOpen,  SystemOpenSource, SystemClone,  SystemCopyRange, SystemRead,
    SystemWrite, SystemLink,       SystemRename, SystemWriteOut,  SystemUnlink};

CopyCalls& ActiveCopyCalls() {
  static CopyCalls calls = kSystemCopyCalls;
  return calls;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  return WriteAllWith(SystemWrite, fd, data, size);
}

namespace {

// What a preparation that answers kNone came to.
enum class Prepared { kMade, kPassedOver, kWaitsForItsTurn };

std::uint32_t PrepareSteps(const std::string& source, const std::string& target,
                           const PrepareOptions& options,
                           std::unique_ptr<PreparedCopy::Parts>* made_parts,
                           Prepared* prepared) {
  if (target.empty()) return win32_error::kPathNotFound;
  const CopyCalls& calls = ActiveCopyCalls();
  // Opened before it is examined, to examine what was opened; O_NONBLOCK
  // keeps a pipe from holding the open until a writer comes.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Ahead, a source that is a link is told from the others by its open
  // (see ReadAtItsTurn), at no cost for the others.
  Descriptor in(calls.open_source(source.c_str(),
                                  flags | (options.ahead ? O_NOFOLLOW : 0)));
  const bool link_at_last_step = in.get() < 0 && errno == ELOOP;
  std::string folder = FolderOf(target);
  if (options.ahead && (in.get() >= 0 || link_at_last_step) &&
      ReadAtItsTurn(source, link_at_last_step, folder)) {
    *prepared = Prepared::kWaitsForItsTurn;
    return win32_error::kNone;
  }
  if (in.get() < 0) {
    // A socket, or a device with nothing behind it.
    if (errno == ENXIO) return Refused(ENXIO, win32_error::kAccessDenied);
    return Win32Failure(errno, source);
  }
  struct stat source_status;
  if (::fstat(in.get(), &source_status) != 0) return Win32FromErrno(errno);
  // Folders are refused as Windows refuses them; pipes, sockets and devices
  // have no Windows counterpart and could block a read or never end.
  if (!S_ISREG(source_status.st_mode))
    return Refused(S_ISDIR(source_status.st_mode) ? EISDIR : ENOTSUP,
                   win32_error::kAccessDenied);
  if (options.only_if_visible &&
      (DosMarksOfOpenFile(in.get()) & attribute::kHidden) != 0) {
    *prepared = Prepared::kPassedOver;
    return win32_error::kNone;
  }

  Descriptor held;
  struct stat own;
  TargetCheck check;
  if (options.look_at_target) {
    check = CheckTarget(target, source_status, options.fail_if_exists,
                        options.ahead ? &held : nullptr, &own);
    if (check.refusal != win32_error::kNone) return check.refusal;
  }

  const mode_t mode = source_status.st_mode & 0777;
  if (!options.ahead) LookForLeftovers(folder);
  *made_parts = std::make_unique<PreparedCopy::Parts>(calls, std::move(folder),
                                                      options, source_status);
  PreparedCopy::Parts& parts = **made_parts;
  parts.check = check;
  if (held.get() >= 0) {
    parts.held.Reset(held.Release());
    parts.held_status = own;
  }
  NewFile& made = parts.made;
  int error = made.Create(mode);
  if (error != 0) return OpenFailure(error, options.fail_if_exists);
  // A name with a trailing slash is a folder's, and there is none.
  if (target.back() == '/') return Refused(EISDIR, win32_error::kAccessDenied);
  // Fewer blocks than the size needs: holes, most likely (or compression,
  // which the extents' walk copies as well, only in more calls).
  const bool has_holes =
      static_cast<std::uint64_t>(source_status.st_blocks) * 512 <
      static_cast<std::uint64_t>(source_status.st_size);
  error = CopyData(calls, in.get(), made.fd(), source_status.st_size, has_holes,
                   MemoFor(source_status.st_dev, parts.folder), parts.reporter);
  if (error == 0) error = CopyUserAttributes(in.get(), made.fd());
  if (error != 0) return Win32FromErrno(error);
  struct stat made_status;
  if (::fstat(made.fd(), &made_status) != 0) return Win32FromErrno(errno);
  parts.reporter.total = static_cast<std::uint64_t>(made_status.st_size);
  // The creation's mode went through the umask (or the folder's default
  // ACL); the source's is wanted. Most often nothing changes, and a change
  // of nothing is still a logged transaction on xfs and ext4.
  if ((made_status.st_mode & 07777) != mode) (void)::fchmod(made.fd(), mode);
  const struct timespec times[2] = {{0, UTIME_OMIT}, source_status.st_mtim};
  (void)::futimens(made.fd(), times);
  // A copy made ahead that will replace has its data sent on now, on the
  // thread that made it, rather than when it is named.
  if (options.ahead && check.exists) {
    error = made.SendOut();
    if (error != 0) return Win32FromErrno(error);
  }
  // Ahead, a file with a temporary name is closed here, so that its close
  // (a flush, where the file system is far away) is not the naming
  // thread's to wait for.
  if (options.ahead) {
    error = made.CloseNamed();
    if (error != 0) return Win32FromErrno(error);
  }
  return win32_error::kNone;
}

// Whether the file at posix_path is hidden, as a folder's listing tells.
bool IsHiddenAt(const std::string& posix_path) {
  std::uint32_t attributes = 0;
  return QueryAttributesAt(posix_path, &attributes) == StatusQuery::kFound &&
         (attributes & attribute::kHidden) != 0;
}

}  // namespace

std::uint32_t PrepareCopy(const std::string& source, const std::string& target,
                          const PrepareOptions& options, PreparedCopy* copy) {
  Prepared prepared = Prepared::kMade;
  const std::uint32_t answer =
      PrepareSteps(source, target, options, &copy->parts_, &prepared);
  // A hidden source that cannot be copied (unreadable, say) is no failure
  // either: a listing that had read its marks would have passed it over.
  if (answer != win32_error::kNone && options.only_if_visible &&
      IsHiddenAt(source))
    prepared = Prepared::kPassedOver;
  if (prepared != Prepared::kMade) {
    *copy = PreparedCopy();
    copy->passed_over_ = prepared == Prepared::kPassedOver;
    copy->waits_for_its_turn_ = prepared == Prepared::kWaitsForItsTurn;
    ForgetError();
    return win32_error::kNone;
  }
  return answer;
}

void LookForLeftoversBeside(const std::string& target) {
  LookForLeftovers(FolderOf(target));
}

bool NameAhead(PreparedCopy& copy, const std::string& target,
               bool* found_existing) {
  if (copy.passed_over_) return true;
  if (copy.waits_for_its_turn_) return false;
  PreparedCopy::Parts& parts = *copy.parts_;
  if (!parts.check.exists) {
    // Not looked at ahead, or absent then: the link tells.
    const int error = parts.made.Publish(target, false);
    if (error != EEXIST) return error == 0;
    *found_existing = true;
  }
  // What decides must hold at the naming: an existing file that nothing
  // refuses, and the same file that was held open when it was looked at
  // ahead (held, it cannot have been given again to another entry since,
  // so the same number means the same file).
  struct stat own;
  const TargetCheck now =
      CheckTarget(target, parts.source_status, false, nullptr, &own);
  if (now.refusal != win32_error::kNone || !now.exists) return false;
  if (parts.held.get() >= 0 && !SameFile(own, parts.held_status)) return false;
  return parts.made.Publish(target, true) == 0;
}

std::uint32_t CopyFile(const std::string& source, const std::string& target,
                       bool fail_if_exists, CopyProgress* progress,
                       struct stat* made_status) {
  return CopyFile(source, target,
                  {fail_if_exists, progress, false, true, false}, made_status);
}

std::uint32_t CopyFile(const std::string& source, const std::string& target,
                       const PrepareOptions& options,
                       struct stat* made_status) {
  const bool fail_if_exists = options.fail_if_exists;
  CopyProgress* const progress = options.progress;
  PrepareOptions at_its_turn = options;
  at_its_turn.ahead = false;
  at_its_turn.look_at_target = true;
  PreparedCopy copy;
  const std::uint32_t prepared =
      PrepareCopy(source, target, at_its_turn, &copy);
  if (prepared != win32_error::kNone || copy.passed_over_) return prepared;
  PreparedCopy::Parts& parts = *copy.parts_;
  NewFile& made = parts.made;
  if (made_status != nullptr && ::fstat(made.fd(), made_status) != 0)
    return Win32FromErrno(errno);
  int error = made.Publish(target, parts.check.exists);
  // Made since the check: replaced like any other, unless told not to.
  if (error == EEXIST && !parts.check.exists && !fail_if_exists)
    error = made.Publish(target, true);
  if (error != 0) return OpenFailure(error, fail_if_exists);
  if (progress != nullptr)
    progress->BytesCopied(parts.reporter.total, parts.reporter.total);
  return win32_error::kNone;
}

}  // namespace tw::posix
