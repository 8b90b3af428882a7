// CopyFileA over POSIX calls: the refusals Windows makes, then the bytes,
// the permission bits and the last-write time.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "platform/posix/posix_internal.h"

namespace tw::posix {
namespace {

constexpr std::size_t kBufferSize = 128 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Reads until read itself says the end: files such as those in /proc
// report a size of 0 and still have content.
int CopyByReading(int in, int out) {
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
  if (buffer == nullptr) return ENOMEM;
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kBufferSize);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    const int error =
        WriteAll(out, buffer.get(), static_cast<std::size_t>(got));
    if (error != 0) return error;
  }
}

#if defined(__linux__) && defined(__GLIBC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 27))
#define TARNWICK_HAVE_COPY_FILE_RANGE 1
#endif

#if defined(TARNWICK_HAVE_COPY_FILE_RANGE)
// The errors that say copy_file_range cannot do this pair of files, as
// opposed to the copy failing.
bool CannotOffload(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL ||
         error == EOPNOTSUPP
#if ENOTSUP != EOPNOTSUPP
         || error == ENOTSUP
#endif
      ;
}
#endif

int CopyData(int in, int out) {
#if defined(TARNWICK_HAVE_COPY_FILE_RANGE)
  // Both offsets are the descriptors' own, so reading on from wherever
  // copy_file_range stopped continues the same copy.
  for (;;) {
    const ssize_t copied =
        ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (copied > 0) continue;
    // 0 is the end only as copy_file_range sees it, which for some file
    // systems is wherever st_size says; reading settles it.
    if (copied == 0) break;
    if (errno == EINTR) continue;
    if (CannotOffload(errno)) break;
    return errno;
  }
#endif
  return CopyByReading(in, out);
}

std::uint32_t OpenFailure(int error, bool fail_if_exists) {
  switch (error) {
    case EEXIST:
      return fail_if_exists ? win32_error::kFileExists
                            : win32_error::kAlreadyExists;
    case ENOENT:
    case ENOTDIR:
      return win32_error::kPathNotFound;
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

}  // namespace

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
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

std::uint32_t CopyFile(const std::string& source, const std::string& target,
                       bool fail_if_exists) {
  struct stat source_status;
  if (::stat(source.c_str(), &source_status) != 0)
    return Win32Failure(errno, source);
  // Folders are refused as Windows refuses them; pipes, sockets and devices
  // have no Windows counterpart and could block the open or never end.
  if (!S_ISREG(source_status.st_mode)) return win32_error::kAccessDenied;
  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return Win32Failure(errno, source);
  if (::fstat(in.get(), &source_status) != 0) return Win32FromErrno(errno);

  // Every refusal comes before the target is opened for writing: opening it
  // must never be what truncates the source under another spelling.
  struct stat target_status;
  bool target_entry_exists = false;
  if (::stat(target.c_str(), &target_status) == 0) {
    target_entry_exists = true;
    if (fail_if_exists) return win32_error::kFileExists;
    if (S_ISDIR(target_status.st_mode)) return win32_error::kAccessDenied;
    if (SameFile(source_status, target_status))
      return win32_error::kSharingViolation;
    if (!S_ISREG(target_status.st_mode)) return win32_error::kAccessDenied;
    if (RefusesOverwrite(target, target_status))
      return win32_error::kAccessDenied;
  } else if (errno == ENOENT) {
    // A dangling link is an entry all the same: writing goes through it.
    target_entry_exists = ::lstat(target.c_str(), &target_status) == 0;
    if (target_entry_exists && fail_if_exists) return win32_error::kFileExists;
  } else {
    return OpenFailure(errno, fail_if_exists);
  }

  // O_EXCL when nothing is there tells whether this call made the file, and
  // so whether a failed copy may remove it. No O_TRUNC: the file is cut only
  // once its descriptor shows it is not the source.
  bool created = !target_entry_exists;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  int out_fd = ::open(target.c_str(), created ? flags | O_EXCL : flags, 0666);
  if (out_fd < 0 && errno == EEXIST && created && !fail_if_exists) {
    created = false;  // appeared since the check; replace it like any other
    out_fd = ::open(target.c_str(), flags, 0666);
  }
  if (out_fd < 0) return OpenFailure(errno, fail_if_exists);
  Descriptor out(out_fd);

  struct stat opened;
  int error = ::fstat(out.get(), &opened) != 0 ? errno : 0;
  if (error == 0 && SameFile(source_status, opened))
    return win32_error::kSharingViolation;
  if (error == 0 && !created && ::ftruncate(out.get(), 0) != 0) error = errno;
  if (error == 0) error = CopyData(in.get(), out.get());
  if (error == 0) {
    // Best effort, as the copy itself is done: both need the file's owner,
    // and a writable file of another owner is still a good target.
    (void)::fchmod(out.get(), source_status.st_mode & 0777);
    const struct timespec times[2] = {{0, UTIME_OMIT}, source_status.st_mtim};
    (void)::futimens(out.get(), times);
  }
  const int close_error = out.Close();
  if (error == 0) error = close_error;
  if (error == 0) return win32_error::kNone;
  if (created) ::unlink(target.c_str());
  return Win32FromErrno(error);
}

}  // namespace tw::posix
