// The two families of error numbers a call answers in, and the answers that
// carry them.
//
// Errors come back in the Windows numbering, in the two families the
// callers tell apart: the runtime library's errno values and the Win32
// GetLastError values. Backends map their own codes at the boundary, so the
// core compares against the constants below only and never against the
// host's <errno.h> (Linux's ENOTEMPTY is 39, not 41).
#pragma once

#include <cstdint>

namespace tw {

// Runtime-library error numbers (msvcrt's errno numbering).
namespace runtime_error {
constexpr int kNone = 0;
constexpr int kNoEntry = 2;       // ENOENT
constexpr int kNoMemory = 12;     // ENOMEM
constexpr int kAccess = 13;       // EACCES
constexpr int kBusy = 16;         // EBUSY
constexpr int kExists = 17;       // EEXIST
constexpr int kCrossDevice = 18;  // EXDEV
constexpr int kNotFolder = 20;    // ENOTDIR
constexpr int kInvalid = 22;      // EINVAL
constexpr int kTooManyOpen = 24;  // EMFILE
constexpr int kTooBig = 27;       // EFBIG
constexpr int kNoSpace = 28;      // ENOSPC
constexpr int kReadOnly = 30;     // EROFS
constexpr int kNameTooLong = 38;  // ENAMETOOLONG
constexpr int kNotEmpty = 41;     // ENOTEMPTY
}  // namespace runtime_error

// Win32 error numbers (GetLastError numbering).
namespace win32_error {
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr std::uint32_t kPathNotFound = 3;       // ERROR_PATH_NOT_FOUND
constexpr std::uint32_t kTooManyOpenFiles = 4;   // ERROR_TOO_MANY_OPEN_FILES
constexpr std::uint32_t kAccessDenied = 5;       // ERROR_ACCESS_DENIED
constexpr std::uint32_t kNotEnoughMemory = 8;    // ERROR_NOT_ENOUGH_MEMORY
constexpr std::uint32_t kNotSameDevice = 17;     // ERROR_NOT_SAME_DEVICE
constexpr std::uint32_t kWriteProtect = 19;      // ERROR_WRITE_PROTECT
constexpr std::uint32_t kGeneralFailure = 31;    // ERROR_GEN_FAILURE
constexpr std::uint32_t kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
constexpr std::uint32_t kNoMoreFiles = 18;       // ERROR_NO_MORE_FILES
constexpr std::uint32_t kFileExists = 80;        // ERROR_FILE_EXISTS
constexpr std::uint32_t kInvalidParameter = 87;  // ERROR_INVALID_PARAMETER
constexpr std::uint32_t kDiskFull = 112;         // ERROR_DISK_FULL
constexpr std::uint32_t kInvalidName = 123;      // ERROR_INVALID_NAME
constexpr std::uint32_t kDirNotEmpty = 145;      // ERROR_DIR_NOT_EMPTY
constexpr std::uint32_t kAlreadyExists = 183;    // ERROR_ALREADY_EXISTS
constexpr std::uint32_t kFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
constexpr std::uint32_t kNotADirectory = 267;    // ERROR_DIRECTORY
constexpr std::uint32_t kRequestAborted = 1235;  // ERROR_REQUEST_ABORTED
// ERROR_CANT_RESOLVE_FILENAME: a chain of links that never ends.
constexpr std::uint32_t kCantResolveFilename = 1921;
}  // namespace win32_error

// The cause of a failure in both numberings a caller may look in.
struct SystemError {
  std::uint32_t win32 = 0;  // the Windows numbering (GetLastError)
  int native = 0;  // the OS's own: errno natively, GetLastError() on Windows
};

// What a call answered, in its family's Windows numbering, together with
// what the system itself said behind it (errno natively, GetLastError() on
// Windows). The two travel together from the call that failed to whoever
// words the failure, as libuv's result and sys_errno_ do: no cause is left
// behind for a later question. A refusal of the backend's own, with no
// system call behind it, carries the native error that fits its number
// (Platform::Win32Refusal). An answer compares equal to its number, for
// callers that only ask which number it is.
//
// The Win32 family: kNone on success, else a win32_error value.
struct Win32Result {
  std::uint32_t error = win32_error::kNone;
  int native = 0;

  bool Succeeded() const { return error == win32_error::kNone; }
  SystemError Cause() const { return {error, native}; }
};

// The runtime family: kNone on success, else a runtime_error value.
struct RuntimeResult {
  int error = runtime_error::kNone;
  int native = 0;

  bool Succeeded() const { return error == runtime_error::kNone; }
  // With the Win32 number that the runtime's number stands for.
  SystemError Cause() const;
};

inline bool operator==(const Win32Result& result, std::uint32_t error) {
  return result.error == error;
}
inline bool operator==(std::uint32_t error, const Win32Result& result) {
  return result.error == error;
}
inline bool operator!=(const Win32Result& result, std::uint32_t error) {
  return result.error != error;
}
inline bool operator!=(std::uint32_t error, const Win32Result& result) {
  return result.error != error;
}
inline bool operator==(const RuntimeResult& result, int error) {
  return result.error == error;
}
inline bool operator==(int error, const RuntimeResult& result) {
  return result.error == error;
}
inline bool operator!=(const RuntimeResult& result, int error) {
  return result.error != error;
}
inline bool operator!=(int error, const RuntimeResult& result) {
  return result.error != error;
}

}  // namespace tw
