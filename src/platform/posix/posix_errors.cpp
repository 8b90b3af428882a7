// The host's errno values in the two Windows numberings the core compares
// against: the Win32 one of GetLastError and msvcrt's errno one.
#include <errno.h>
#include <locale.h>
#include <string.h>

#include "platform/error_numbers.h"
#include "platform/posix/posix_internal.h"

namespace tw::posix {

// The mappings themselves, without remembering anything.
std::uint32_t Win32Numbered(int error);
int RuntimeNumbered(int error);

namespace {

struct RememberedError {
  int error = 0;
  ErrorFamily family = ErrorFamily::kNoCall;
  std::uint32_t answered = 0;
};
thread_local RememberedError remembered;

std::uint32_t Remember(int error, ErrorFamily family, std::uint32_t answered) {
  RecordError(error, family, answered);
  return answered;
}

// The host errno value that fits a Win32 number when no call said one.
int ErrnoFromWin32(std::uint32_t error) {
  switch (error) {
    case win32_error::kNone:
      return 0;
    case win32_error::kFileNotFound:
    case win32_error::kPathNotFound:
      return ENOENT;
    case win32_error::kAccessDenied:
      return EACCES;
    case win32_error::kNotEnoughMemory:
      return ENOMEM;
    case win32_error::kSharingViolation:
      return EBUSY;
    case win32_error::kFileExists:
    case win32_error::kAlreadyExists:
      return EEXIST;
    case win32_error::kInvalidParameter:
    case win32_error::kInvalidName:
      return EINVAL;
    case win32_error::kDiskFull:
      return ENOSPC;
    case win32_error::kDirNotEmpty:
      return ENOTEMPTY;
    case win32_error::kFilenameTooLong:
      return ENAMETOOLONG;
    case win32_error::kNotSameDevice:
      return EXDEV;
    default:
      return EIO;
  }
}

// The same for msvcrt's numbers, which Linux shares from 1 to 34.
int ErrnoFromRuntime(int error) {
  switch (error) {
    case runtime_error::kNameTooLong:
      return ENAMETOOLONG;
    case runtime_error::kNotEmpty:
      return ENOTEMPTY;
    default:
      return error >= 1 && error <= 34 ? error : EINVAL;
  }
}

}  // namespace

void RecordError(int error, ErrorFamily family, std::uint32_t answered) {
  if (error != 0) remembered = RememberedError{error, family, answered};
}

std::uint32_t Refused(int error, std::uint32_t answer) {
  return Remember(error, ErrorFamily::kWin32, answer);
}

void ForgetError() { remembered = RememberedError{}; }

SystemError CauseOf(ErrorFamily family, std::uint32_t answered) {
  const RememberedError said = remembered;
  ForgetError();
  const bool belongs = said.error != 0 && said.family == family &&
                       said.answered == answered &&
                       family != ErrorFamily::kNoCall;
  SystemError cause;
  switch (family) {
    case ErrorFamily::kWin32:
    case ErrorFamily::kNoCall:
      cause.win32 = answered;
      cause.native = belongs ? said.error : ErrnoFromWin32(answered);
      break;
    case ErrorFamily::kRuntime:
      cause.win32 = Win32FromRuntime(static_cast<int>(answered));
      cause.native =
          belongs ? said.error : ErrnoFromRuntime(static_cast<int>(answered));
      break;
    case ErrorFamily::kSearch:
      // A folder that could not be opened said why; a listing that matched
      // nothing is a file not found, as FindFirstFileA has it.
      cause.native = belongs ? said.error : ENOENT;
      cause.win32 = !belongs || said.error == ENOENT
                        ? win32_error::kFileNotFound
                        : Win32Numbered(said.error);
      break;
  }
  return cause;
}

std::string SystemMessage(int error) {
  // The environment's locale, not the process's: a host that never called
  // setlocale still gets its user's language and charset.
  static const locale_t environment_locale = [] {
    const locale_t chosen = ::newlocale(LC_ALL_MASK, "", locale_t{});
    return chosen != locale_t{} ? chosen
                                : ::newlocale(LC_ALL_MASK, "C", locale_t{});
  }();
  if (environment_locale != locale_t{})
    return ::strerror_l(error, environment_locale);
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::uint32_t Win32FromErrno(int error) {
  return Remember(error, ErrorFamily::kWin32, Win32Numbered(error));
}

std::uint32_t Win32Numbered(int error) {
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
      return win32_error::kNotSameDevice;
    default:
      return win32_error::kGeneralFailure;
  }
}

std::uint32_t Win32Failure(int error, const std::string& posix_path) {
  if (error != ENOENT && error != ENOTDIR) return Win32FromErrno(error);
  // Windows tells a missing entry from a missing folder on the way to it;
  // the host says ENOENT or ENOTDIR for both.
  if (posix_path.empty())
    return Remember(error, ErrorFamily::kWin32, win32_error::kPathNotFound);
  struct stat folder;
  const bool folder_exists = stat(FolderOf(posix_path).c_str(), &folder) == 0 &&
                             S_ISDIR(folder.st_mode);
  return Remember(
      error, ErrorFamily::kWin32,
      folder_exists ? win32_error::kFileNotFound : win32_error::kPathNotFound);
}

int RuntimeFromErrno(int error) {
  const int answer = RuntimeNumbered(error);
  RecordError(error, ErrorFamily::kRuntime, static_cast<std::uint32_t>(answer));
  return answer;
}

int RuntimeNumbered(int error) {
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
    // A quota met is ERROR_DISK_FULL to Windows, as in Win32Numbered, and
    // msvcrt calls that ENOSPC.
    case EDQUOT:
      return runtime_error::kNoSpace;
    default:
      // Linux numbers the classic errno values 1..34 as msvcrt does.
      return error >= 1 && error <= 34 ? error : runtime_error::kInvalid;
  }
}

}  // namespace tw::posix
