// The system calls by which a copy makes, fills and names its new file,
// gathered in one table (CopyCalls) that tests swap to fail on cue.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <atomic>

#include "platform/posix/posix_internal.h"

namespace tw::posix {
namespace {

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

}  // namespace

const CopyCalls kSystemCopyCalls = {
    SystemOpen,  SystemOpenSource, SystemClone,  SystemCopyRange, SystemRead,
    SystemWrite, SystemLink,       SystemRename, SystemWriteOut,  SystemUnlink};

CopyCalls& ActiveCopyCalls() {
  static CopyCalls calls = kSystemCopyCalls;
  return calls;
}

}  // namespace tw::posix
