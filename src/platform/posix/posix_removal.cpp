// The removal of one entry by Windows' rules, once for both families of
// calls that remove: DeleteFileA and _unlink, RemoveDirectoryA and _rmdir.
#include "platform/posix/posix_removal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_located.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {
namespace {

bool IsLinkToFolder(int folder, const std::string& name) {
  struct stat target;
  return ActiveSystemCalls().fstatat(folder, name.c_str(), &target, 0) == 0 &&
         S_ISDIR(target.st_mode);
}

Removal Called(int answer) { return Removal{answer == 0 ? 0 : errno, false}; }

Removal RefusedByRule(int error) { return Removal{error, true}; }

}  // namespace

Removal RemoveFileAt(const Located& at) {
  struct stat own;
  if (ActiveSystemCalls().fstatat(at.folder, at.name.c_str(), &own,
                                  AT_SYMLINK_NOFOLLOW) != 0)
    return Called(-1);
  if (S_ISDIR(own.st_mode)) return RefusedByRule(EACCES);
  // A link's own mode says nothing; Windows deletes a link to a read-only
  // file. Root's freedom to unlink anything is not Windows' rule.
  if (!S_ISLNK(own.st_mode) && (own.st_mode & S_IWUSR) == 0)
    return RefusedByRule(EACCES);
  return Called(ActiveSystemCalls().unlinkat(at.folder, at.name.c_str(), 0));
}

Removal RemoveFolderAt(const Located& at) {
  struct stat own;
  if (ActiveSystemCalls().fstatat(at.folder, at.name.c_str(), &own,
                                  AT_SYMLINK_NOFOLLOW) != 0)
    return Called(-1);
  if (S_ISLNK(own.st_mode)) {
    // A link to a folder is a folder's reparse point to Windows, which
    // removes the link and leaves the folder.
    if (!IsLinkToFolder(at.folder, at.name)) return RefusedByRule(ENOTDIR);
    return Called(ActiveSystemCalls().unlinkat(at.folder, at.name.c_str(), 0));
  }
  if (!S_ISDIR(own.st_mode)) return RefusedByRule(ENOTDIR);
  if ((own.st_mode & S_IWUSR) == 0) return RefusedByRule(EACCES);
  return Called(
      ActiveSystemCalls().unlinkat(at.folder, at.name.c_str(), AT_REMOVEDIR));
}

}  // namespace tw::posix
