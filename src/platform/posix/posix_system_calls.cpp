// The system's own calls behind the backend's table (posix_system_calls.h):
// most are the call itself; a few stand in for a call this platform or C
// library lacks.
#include "platform/posix/posix_system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/xattr.h>
#endif

#include <atomic>

#include "platform/posix/posix_features.h"

namespace tw::posix {
namespace {

// open is variadic, so its address does not fit the table's three-argument row; mode counts only
// when flags create a file.
int SystemOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int SystemOpenAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

int SystemClone(int out, int in) {
#if defined(FICLONE)
  // The descriptor acted on is the destination; the source travels as the argument.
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
  // Null offsets make the kernel advance both descriptors, so a repeated call goes on where the
  // last one ended; it may copy less than size.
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

// May write fewer bytes than asked, so the caller has to go on from the count returned.
ssize_t SystemWrite(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

// Whether linkat has refused AT_EMPTY_PATH to this process (it takes a
// privilege, CAP_DAC_READ_SEARCH); once it has, only /proc is asked.
std::atomic<bool> empty_path_refused{false};

// Tries the descriptor itself first and falls back to the path in existing, remembering a proven
// refusal for later calls.
int SystemLink(int fd, int from_folder, const char* existing, int to_folder,
               const char* name) {
#if defined(AT_EMPTY_PATH)
  // Relaxed order is enough: the flag guards no other data, and a thread that misses it only makes
  // one more refused call.
  if (fd >= 0 && !empty_path_refused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", to_folder, name, AT_EMPTY_PATH) == 0) return 0;
    // Refused is ENOENT, which a missing folder of name says too: only a
    // link by the other way that works tells the two apart.
    if (errno != ENOENT) return -1;
    // If this fails too, its errno is the answer and the flag stays unset, since the missing
    // folder may have been the cause.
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
  // Only a plain rename may fall back: renameat takes no flags, so a request not to replace the
  // target would silently overwrite it.
  if (flags == 0) return ::renameat(from_folder, from, to_folder, to);
  errno = ENOSYS;
  return -1;
#endif
}

int SystemWriteOut(int fd) {
#if defined(__linux__)
  // Offset 0 with length 0 covers the file to its end. This only starts the writing, so durability
  // still needs a sync call.
  return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  // Success, because skipping an early start of the write-out loses no guarantee.
  return 0;
#endif
}

int SystemUnlink(const char* path) { return ::unlink(path); }

int SystemDataSync(int fd) {
#if defined(__APPLE__)
  // On Apple systems fsync may leave data in the drive's own cache; F_FULLFSYNC asks the drive to
  // empty it as well.
  return ::fcntl(fd, F_FULLFSYNC);
#else
  return ::fdatasync(fd);
#endif
}

int SystemFileSystemSync(int fd) {
#if defined(__linux__)
  // Any descriptor on the file system will do, as the whole of it is flushed and not just this
  // file.
  return ::syncfs(fd);
#else
  // Without syncfs, the file itself: callers flush what they named too.
  return ::fsync(fd);
#endif
}

// fcntl is variadic too; this row fixes its third argument as an int, so commands that take a
// pointer cannot go through it.
int SystemControl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}

#if defined(__linux__)
ssize_t SystemListAttributes(int fd, char* names, std::size_t size) {
  return ::flistxattr(fd, names, size);
}
ssize_t SystemGetAttribute(int fd, const char* name, void* value,
                           std::size_t size) {
  return ::fgetxattr(fd, name, value, size);
}
int SystemSetAttribute(int fd, const char* name, const void* value,
                       std::size_t size, int flags) {
  return ::fsetxattr(fd, name, value, size, flags);
}
ssize_t SystemGetPathAttribute(const char* path, const char* name, void* value,
                               std::size_t size) {
  return ::getxattr(path, name, value, size);
}
ssize_t SystemGetLinkAttribute(const char* path, const char* name, void* value,
                               std::size_t size) {
  return ::lgetxattr(path, name, value, size);
}
#else
// Fails with the errno a file system without extended attributes gives, so callers need no
// separate case for the platform.
ssize_t NoAttributes() {
  errno = ENOTSUP;
  return -1;
}
ssize_t SystemListAttributes(int, char*, std::size_t) { return NoAttributes(); }
ssize_t SystemGetAttribute(int, const char*, void*, std::size_t) {
  return NoAttributes();
}
int SystemSetAttribute(int, const char*, const void*, std::size_t, int) {
  return static_cast<int>(NoAttributes());
}
ssize_t SystemGetPathAttribute(const char*, const char*, void*, std::size_t) {
  return NoAttributes();
}
ssize_t SystemGetLinkAttribute(const char*, const char*, void*, std::size_t) {
  return NoAttributes();
}
#endif

}  // namespace

// The rows are matched by position, so their order must be that of the fields in SystemCalls.
// Swapping two of the same signature, such as fdatasync and fsync, would still compile.
const SystemCalls kSystemCalls = {
    SystemOpen,
    SystemOpenAt,
    SystemClone,
    SystemCopyRange,
    SystemRead,
    SystemWrite,
    SystemLink,
    SystemRename,
    SystemWriteOut,
    SystemUnlink,
    SystemDataSync,
    ::fsync,
    SystemFileSystemSync,
    ::sync,
    ::close,
    ::fstat,
    ::fstatat,
    ::lseek,
    ::ftruncate,
    ::fchmod,
    ::fchmodat,
    ::futimens,
    SystemControl,
    ::unlinkat,
    ::mkdir,
    ::mkdirat,
    ::access,
    ::statfs,
    ::fdopendir,
    ::readdir,
    ::closedir,
    SystemListAttributes,
    SystemGetAttribute,
    SystemSetAttribute,
    SystemGetPathAttribute,
    SystemGetLinkAttribute,
    ::isatty,
    ::tcgetattr,
    ::tcsetattr,
    ::kill,
    ::gethostname,
};

// Hands out a reference to one mutable copy made on the first call, so a swapped row is seen by
// every later caller while kSystemCalls stays intact for restoring.
SystemCalls& ActiveSystemCalls() {
  static SystemCalls calls = kSystemCalls;
  return calls;
}

}  // namespace tw::posix
