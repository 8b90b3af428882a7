// The host's errno values in the two Windows numberings the core compares
// against: the Win32 one of GetLastError and msvcrt's errno one.
#include "platform/posix/posix_errors.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/error_table.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {

namespace {

struct ErrnoRow {
  int error;
  Win32Error win32;
  RuntimeError runtime;
  error_table::LookedUpBy by;
};

#define TW_ERRNO_ROW(host_errno, win32, runtime, by) \
  {host_errno, win32_error::win32, runtime_error::runtime, error_table::by},
constexpr ErrnoRow kRows[] = {TW_ERROR_TABLE(TW_ERRNO_ROW)};
#undef TW_ERRNO_ROW

const ErrnoRow* RowOfErrno(int error) {
  return error_table::FirstRow(kRows, error_table::kByErrno, &ErrnoRow::error,
                               error);
}

const ErrnoRow* RowOfRuntime(RuntimeError error) {
  return error_table::FirstRow(kRows, error_table::kByRuntime,
                               &ErrnoRow::runtime, error);
}

// Linux numbers the classic errno values 1..34 as msvcrt does: a value of
// that range that no row names stands for itself in the other numbering.
bool SharedByBoth(int error) { return error >= 1 && error <= 34; }

// The host errno value that fits a Win32 number when no call said one.
int ErrnoFromWin32(Win32Error error) {
  if (error == win32_error::kNone) return 0;
  const ErrnoRow* row = error_table::FirstRow(kRows, error_table::kByWin32,
                                              &ErrnoRow::win32, error);
  return row != nullptr ? row->error : EIO;
}

// The same for msvcrt's numbers.
int ErrnoFromRuntime(RuntimeError error) {
  const ErrnoRow* row = RowOfRuntime(error);
  if (row != nullptr) return row->error;
  return SharedByBoth(ErrorNumber(error)) ? ErrorNumber(error) : EINVAL;
}

}  // namespace

Win32Result Refused(int error, Win32Error answer) { return {answer, error}; }

Win32Result Win32Refusal(Win32Error error) {
  return {error, ErrnoFromWin32(error)};
}

RuntimeResult RuntimeRefusal(RuntimeError error) {
  return {error, ErrnoFromRuntime(error)};
}

SearchStart NothingFound(int error) {
  // A listing that matched nothing is a file not found, as FindFirstFileA
  // has it; a folder that could not be opened says why.
  if (error == 0 || error == ENOENT)
    return {nullptr, {win32_error::kFileNotFound, ENOENT}};
  return {nullptr, Win32FromErrno(error).Cause()};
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

Win32Result Win32FromErrno(int error) {
  if (error == 0) return {};
  const ErrnoRow* row = RowOfErrno(error);
  return {row != nullptr ? row->win32 : win32_error::kGeneralFailure, error};
}

Win32Result Win32Failure(int error, const std::string& posix_path) {
  if (error != ENOENT && error != ENOTDIR) return Win32FromErrno(error);
  // Windows tells a missing entry from a missing folder on the way to it;
  // the host says ENOENT or ENOTDIR for both.
  if (posix_path.empty()) return Refused(error, win32_error::kPathNotFound);
  struct stat folder;
  const bool folder_exists =
      ActiveSystemCalls().fstatat(AT_FDCWD, FolderOf(posix_path).c_str(),
                                  &folder, 0) == 0 &&
      S_ISDIR(folder.st_mode);
  return Refused(error, folder_exists ? win32_error::kFileNotFound
                                      : win32_error::kPathNotFound);
}

RuntimeResult RuntimeFromErrno(int error) {
  const ErrnoRow* row = RowOfErrno(error);
  if (row != nullptr) return {row->runtime, error};
  return {SharedByBoth(error) ? RuntimeError{error} : runtime_error::kInvalid,
          error};
}

}  // namespace tw::posix
