// What a copy's target is refused for (posix_target_check.h).
#include "platform/posix/posix_target_check.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_same_file.h"

namespace tw::posix {

Win32Result OpenFailure(int error, bool fail_if_exists) {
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

namespace {

// Windows refuses to overwrite a read-only or hidden file. The check is made
// here because the kernel lets root write to anything.
bool RefusesOverwrite(const std::string& target, const struct stat& status) {
  if ((status.st_mode & S_IWUSR) == 0) return true;
  return (AttributesOf(target, LastComponent(target), status, true) &
          attribute::kHidden) != 0;
}

// The entry under the target's name, itself (a link is not followed). With
// held, it is opened and kept open, so that what was looked at stays the
// same file until the copy is named; else looked at by name alone.
bool LookAtTarget(const std::string& target, Descriptor* held,
                  struct stat* status) {
  if (held == nullptr)
    return ActiveSystemCalls().fstatat(AT_FDCWD, target.c_str(), status,
                                       AT_SYMLINK_NOFOLLOW) == 0;
  held->Reset(ActiveSystemCalls().openat(AT_FDCWD, target.c_str(),
                                         O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
  if (held->get() < 0) return false;
  if (ActiveSystemCalls().fstat(held->get(), status) == 0) return true;
  const int error = errno;
  held->Reset(-1);
  errno = error;
  return false;
}

}  // namespace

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
  if (S_ISLNK(status.st_mode) &&
      ActiveSystemCalls().fstatat(AT_FDCWD, target.c_str(), &status, 0) != 0) {
    // A dangling link refuses nothing; it is replaced like any entry.
    if (errno == ENOENT) return {{}, true};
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
  return {{}, true};
}

}  // namespace tw::posix
