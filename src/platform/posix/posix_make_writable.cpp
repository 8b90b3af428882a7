#include "platform/posix/posix_make_writable.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_descriptor_path.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {

RuntimeResult MakeWritablePath(const std::string& posix_path) {
  struct stat status;
  if (ActiveSystemCalls().fstatat(AT_FDCWD, posix_path.c_str(), &status, 0) !=
      0)
    return RuntimeFromErrno(errno);
  // _S_IWRITE only clears the read-only attribute; every other bit,
  // a folder's read and search bits above all, stays as it was.
  if ((status.st_mode & S_IWUSR) != 0) return {};
  if (ActiveSystemCalls().fchmodat(AT_FDCWD, posix_path.c_str(),
                                   (status.st_mode & 07777) | S_IWUSR, 0) == 0)
    return {};
  return RuntimeFromErrno(errno);
}

// The entry itself is held while its mode changes, so a link put in its
// place meanwhile is refused rather than followed out of the tree.
RuntimeResult MakeWritableAt(const Located& at) {
#if defined(__linux__)
  const Descriptor held(ActiveSystemCalls().openat(
      at.folder, at.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
  if (held.get() < 0) return RuntimeFromErrno(errno);
  struct stat status;
  int error = ActiveSystemCalls().fstat(held.get(), &status) == 0 ? 0 : errno;
  if (error == 0 && S_ISLNK(status.st_mode)) error = EACCES;
  if (error == 0 && (status.st_mode & S_IWUSR) == 0) {
    // fchmod refuses a descriptor opened for the path alone; its entry in
    // /proc names the very file it holds. Without /proc, the change goes by
    // name after all, in the folder the search holds.
    const mode_t mode = (status.st_mode & 07777) | S_IWUSR;
    const std::string held_path = DescriptorPath(held.get());
    if (ActiveSystemCalls().fchmodat(AT_FDCWD, held_path.c_str(), mode, 0) != 0)
      error = errno == ENOENT ? (ActiveSystemCalls().fchmodat(
                                     at.folder, at.name.c_str(), mode, 0) == 0
                                     ? 0
                                     : errno)
                              : errno;
  }
  return error == 0 ? RuntimeResult{} : RuntimeFromErrno(error);
#else
  struct stat status;
  if (ActiveSystemCalls().fstatat(at.folder, at.name.c_str(), &status,
                                  AT_SYMLINK_NOFOLLOW) != 0)
    return RuntimeFromErrno(errno);
  if (S_ISLNK(status.st_mode)) return RuntimeFromErrno(EACCES);
  if ((status.st_mode & S_IWUSR) != 0) return {};
  if (ActiveSystemCalls().fchmodat(at.folder, at.name.c_str(),
                                   (status.st_mode & 07777) | S_IWUSR, 0) == 0)
    return {};
  return RuntimeFromErrno(errno);
#endif
}

}  // namespace tw::posix
