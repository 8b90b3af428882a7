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

// The two families are types of their own, so that a number of one family
// never meets a number of the other, or a bare number, unnoticed: comparing
// or passing across families does not compile. A number becomes one of them
// explicitly (Win32Error{n}, RuntimeError{n}) where it comes in from the
// host, and leaves only through ErrorNumber(), where it goes out to the host,
// to the error table or to a report.
enum class Win32Error : std::uint32_t {};  // GetLastError numbering
enum class RuntimeError : int {};          // msvcrt's errno numbering

constexpr std::uint32_t ErrorNumber(Win32Error error) {
  return static_cast<std::uint32_t>(error);
}
constexpr int ErrorNumber(RuntimeError error) {
  return static_cast<int>(error);
}

// Runtime-library error numbers (msvcrt's errno numbering).
namespace runtime_error {
constexpr RuntimeError kNone{0};
constexpr RuntimeError kNoEntry{2};       // ENOENT
constexpr RuntimeError kNoMemory{12};     // ENOMEM
constexpr RuntimeError kAccess{13};       // EACCES
constexpr RuntimeError kBusy{16};         // EBUSY
constexpr RuntimeError kExists{17};       // EEXIST
constexpr RuntimeError kCrossDevice{18};  // EXDEV
constexpr RuntimeError kNotFolder{20};    // ENOTDIR
constexpr RuntimeError kInvalid{22};      // EINVAL
constexpr RuntimeError kTooManyOpen{24};  // EMFILE
constexpr RuntimeError kTooBig{27};       // EFBIG
constexpr RuntimeError kNoSpace{28};      // ENOSPC
constexpr RuntimeError kReadOnly{30};     // EROFS
constexpr RuntimeError kNameTooLong{38};  // ENAMETOOLONG
constexpr RuntimeError kNotEmpty{41};     // ENOTEMPTY
}  // namespace runtime_error

// Win32 error numbers (GetLastError numbering).
namespace win32_error {
constexpr Win32Error kNone{0};
constexpr Win32Error kFileNotFound{2};       // ERROR_FILE_NOT_FOUND
constexpr Win32Error kPathNotFound{3};       // ERROR_PATH_NOT_FOUND
constexpr Win32Error kTooManyOpenFiles{4};   // ERROR_TOO_MANY_OPEN_FILES
constexpr Win32Error kAccessDenied{5};       // ERROR_ACCESS_DENIED
constexpr Win32Error kNotEnoughMemory{8};    // ERROR_NOT_ENOUGH_MEMORY
constexpr Win32Error kNotSameDevice{17};     // ERROR_NOT_SAME_DEVICE
constexpr Win32Error kWriteProtect{19};      // ERROR_WRITE_PROTECT
constexpr Win32Error kGeneralFailure{31};    // ERROR_GEN_FAILURE
constexpr Win32Error kSharingViolation{32};  // ERROR_SHARING_VIOLATION
constexpr Win32Error kNoMoreFiles{18};       // ERROR_NO_MORE_FILES
constexpr Win32Error kFileExists{80};        // ERROR_FILE_EXISTS
constexpr Win32Error kInvalidParameter{87};  // ERROR_INVALID_PARAMETER
constexpr Win32Error kDiskFull{112};         // ERROR_DISK_FULL
constexpr Win32Error kInvalidName{123};      // ERROR_INVALID_NAME
constexpr Win32Error kDirNotEmpty{145};      // ERROR_DIR_NOT_EMPTY
constexpr Win32Error kAlreadyExists{183};    // ERROR_ALREADY_EXISTS
constexpr Win32Error kFilenameTooLong{206};  // ERROR_FILENAME_EXCED_RANGE
constexpr Win32Error kNotADirectory{267};    // ERROR_DIRECTORY
constexpr Win32Error kRequestAborted{1235};  // ERROR_REQUEST_ABORTED
// ERROR_CANT_RESOLVE_FILENAME: a chain of links that never ends.
constexpr Win32Error kCantResolveFilename{1921};
}  // namespace win32_error

// The cause of a failure in both numberings a caller may look in.
struct SystemError {
  Win32Error win32{};  // the Windows numbering (GetLastError)
  int native = 0;  // the OS's own: errno natively, GetLastError() on Windows
};

// What a call answered, in its family's Windows numbering, together with
// what the system itself said behind it (errno natively, GetLastError() on
// Windows). The two travel together from the call that failed to whoever
// words the failure, as libuv's result and sys_errno_ do: no cause is left
// behind for a later question. A refusal of the backend's own, with no
// system call behind it, carries the native error that fits its number
// (FileSystem::Win32Refusal). An answer compares equal to its family's
// number, for callers that only ask which number it is.
//
// The Win32 family: kNone on success, else a win32_error value.
struct Win32Result {
  Win32Error error = win32_error::kNone;
  int native = 0;

  bool Succeeded() const { return error == win32_error::kNone; }
  SystemError Cause() const { return {error, native}; }
};

// The runtime family: kNone on success, else a runtime_error value.
struct RuntimeResult {
  RuntimeError error = runtime_error::kNone;
  int native = 0;

  bool Succeeded() const { return error == runtime_error::kNone; }
  // With the Win32 number that the runtime's number stands for.
  SystemError Cause() const;
};

inline bool operator==(const Win32Result& result, Win32Error error) {
  return result.error == error;
}
inline bool operator==(Win32Error error, const Win32Result& result) {
  return result.error == error;
}
inline bool operator!=(const Win32Result& result, Win32Error error) {
  return result.error != error;
}
inline bool operator!=(Win32Error error, const Win32Result& result) {
  return result.error != error;
}
inline bool operator==(const RuntimeResult& result, RuntimeError error) {
  return result.error == error;
}
inline bool operator==(RuntimeError error, const RuntimeResult& result) {
  return result.error == error;
}
inline bool operator!=(const RuntimeResult& result, RuntimeError error) {
  return result.error != error;
}
inline bool operator!=(RuntimeError error, const RuntimeResult& result) {
  return result.error != error;
}

}  // namespace tw
