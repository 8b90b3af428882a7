// Which side a failed copy failed on, looked at after the fact: the copy's
// own steps answer in the Windows numbering, which cannot say it (a missing
// source folder and a missing target folder are both
// ERROR_PATH_NOT_FOUND), and the failure's wording is worth a look or two
// on a path that is already failing.
#include "platform/posix/posix_copy_side.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_descriptor.h"

namespace tw::posix {

CopySide SideOfCopyFailure(const std::string& source, const std::string& target,
                           int cause) {
  switch (cause) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case EACCES:
    case EPERM:
    case EBUSY:
    case EEXIST:
    case EROFS:
    case ENAMETOOLONG:
    case ELOOP:
    case ENOTSUP:
    case ENXIO:
      break;
    default:
      // Of the copy's data (a full disk, an I/O error), or a refusal of the
      // library's own: the sentence names both paths.
      return CopySide::kUnknown;
  }
  const int saved = errno;
  struct stat from;
  CopySide side = CopySide::kTarget;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, source.c_str(), &from, 0) != 0) {
    side = CopySide::kSourceMissing;
  } else if (S_ISDIR(from.st_mode)) {
    side = CopySide::kSourceIsFolder;
  } else if (!S_ISREG(from.st_mode)) {
    side = CopySide::kSourceUnreadable;  // a pipe, a socket, a device
  } else {
    struct stat to;
    const Descriptor readable(ActiveSystemCalls().openat(
        AT_FDCWD, source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
        0));
    if (readable.get() < 0) {
      side = CopySide::kSourceUnreadable;
    } else {
      if (ActiveSystemCalls().fstatat(AT_FDCWD, target.c_str(), &to, 0) == 0 &&
          to.st_dev == from.st_dev && to.st_ino == from.st_ino)
        side = CopySide::kSameFile;
    }
  }
  errno = saved;
  return side;
}

}  // namespace tw::posix
