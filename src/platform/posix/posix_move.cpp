// MoveFileA: a rename that never replaces, and across file systems a copy
// that is removed again unless the source goes with it.
#include "platform/posix/posix_move.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_copy.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_features.h"
#include "platform/posix/posix_same_file.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {
namespace {

// renameat2 refuses atomically; where it is missing or the file system does
// not take the flag, a look first leaves only a narrow race.
bool RenameNoReplace(const std::string& from, const std::string& to) {
  const SystemCalls& calls = ActiveSystemCalls();
#if defined(TARNWICK_HAVE_RENAMEAT2)
  if (calls.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                      RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  struct stat existing;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, to.c_str(), &existing,
                                  AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return calls.renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0;
}

// A file moved to another file system, as Windows moves it: copied whole by
// the copy that never shows a half-written target, then removed. Whatever
// step fails, the source stays as it was and no copy of it is left.
Win32Result MoveAcross(const std::string& from, const std::string& to,
                       const struct stat& source) {
  struct stat made;
  const Win32Result copied = CopyPath(from, to, true, nullptr, &made);
  if (copied.error == win32_error::kFileExists)
    return {win32_error::kAlreadyExists, copied.native};
  if (!copied.Succeeded()) return copied;
  // Removed only while its name still holds the file that was looked at.
  struct stat now;
  int error = EBUSY;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, from.c_str(), &now,
                                  AT_SYMLINK_NOFOLLOW) != 0)
    error = errno;
  else if (SameFile(now, source) &&
           ActiveSystemCalls().unlink(from.c_str()) == 0)
    return {};
  else if (SameFile(now, source))
    error = errno;
  struct stat there;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, to.c_str(), &there,
                                  AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(there, made))
    ActiveSystemCalls().unlinkat(AT_FDCWD, to.c_str(), 0);
  return Win32Failure(error, from);
}

}  // namespace

Win32Result MovePath(const std::string& from, const std::string& to) {
  struct stat own;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, from.c_str(), &own,
                                  AT_SYMLINK_NOFOLLOW) != 0)
    return Win32Failure(errno, from);
  if (RenameNoReplace(from, to)) return {};
  const int error = errno;
  // A folder or a link stays where it is, refused with EXDEV's number.
  if (error == EXDEV && S_ISREG(own.st_mode)) return MoveAcross(from, to, own);
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return Refused(error, win32_error::kAlreadyExists);
    case ENOENT:
    case ENOTDIR:
      // The source was there a moment ago, so the target's folder is what
      // is missing, unless the source went meanwhile.
      if (ActiveSystemCalls().fstatat(AT_FDCWD, from.c_str(), &own,
                                      AT_SYMLINK_NOFOLLOW) != 0)
        return Win32Failure(errno, from);
      return Refused(error, win32_error::kPathNotFound);
    default:
      return Win32FromErrno(error);
  }
}

}  // namespace tw::posix
