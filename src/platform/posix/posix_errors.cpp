// The host's errno values in the two Windows numberings the core compares
// against: the Win32 one of GetLastError and msvcrt's errno one.
#include <errno.h>

#include "platform/posix/posix_internal.h"

namespace tw::posix {
namespace {

// Not among the constants the core looks at, but the number Windows gives.
constexpr std::uint32_t kNotSameDevice = 17;  // ERROR_NOT_SAME_DEVICE

// The folder a POSIX path names its entry in: "." for a bare name, "/" for
// an entry of the root.
std::string FolderOf(std::string_view posix_path) {
  while (posix_path.size() > 1 && posix_path.back() == '/')
    posix_path.remove_suffix(1);
  const std::size_t slash = posix_path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(posix_path.substr(0, slash));
}

}  // namespace

std::uint32_t Win32FromErrno(int error) {
  switch (error) {
    case 0:
      return win32_error::kNone;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return win32_error::kAccessDenied;
    case ENOENT:
      return win32_error::kFileNotFound;
    case ENOTDIR:
      return win32_error::kPathNotFound;
    case EEXIST:
      return win32_error::kAlreadyExists;
    case ENOTEMPTY:
      return win32_error::kDirNotEmpty;
    case ENAMETOOLONG:
      return win32_error::kFilenameTooLong;
    case ENOMEM:
      return win32_error::kNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
      return win32_error::kSharingViolation;
    case EINVAL:
      return win32_error::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return win32_error::kDiskFull;
    case EXDEV:
      return kNotSameDevice;
    default:
      return win32_error::kGeneralFailure;
  }
}

std::uint32_t Win32Failure(int error, const std::string& posix_path) {
  if (error != ENOENT && error != ENOTDIR) return Win32FromErrno(error);
  // Windows tells a missing entry from a missing folder on the way to it;
  // the host says ENOENT or ENOTDIR for both.
  if (posix_path.empty()) return win32_error::kPathNotFound;
  struct stat folder;
  const bool folder_exists = stat(FolderOf(posix_path).c_str(), &folder) == 0 &&
                             S_ISDIR(folder.st_mode);
  return folder_exists ? win32_error::kFileNotFound
                       : win32_error::kPathNotFound;
}

int RuntimeFromErrno(int error) {
  switch (error) {
    // msvcrt only ever says EACCES where Windows refuses: it maps
    // ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT and ERROR_SHARING_VIOLATION
    // all to it.
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return runtime_error::kAccess;
    // A file where a folder should be is ERROR_PATH_NOT_FOUND there, which
    // msvcrt calls ENOENT.
    case ENOTDIR:
      return runtime_error::kNoEntry;
    case ENOTEMPTY:
      return runtime_error::kNotEmpty;
    case ENAMETOOLONG:
      return runtime_error::kNameTooLong;
    default:
      // Linux numbers the classic errno values 1..34 as msvcrt does.
      return error >= 1 && error <= 34 ? error : runtime_error::kInvalid;
  }
}

}  // namespace tw::posix
