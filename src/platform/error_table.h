// The one table of error numbers: each row pairs a host errno value with the
// Win32 number (GetLastError) and the msvcrt errno number that a Windows call
// answers for the same cause. Every map between the three numberings is made
// from these rows, in the manner of libuv's UV_ERRNO_MAP, so that a number
// and its way back are written once, side by side.
//
// The numberings do not match one to one: several errno values share a
// Windows number (EPERM and EROFS are both ERROR_ACCESS_DENIED), and a
// number's own errno is not always the errno that gives it (_mkdir's ENOENT
// is ERROR_PATH_NOT_FOUND, but ERROR_FILE_NOT_FOUND is what ENOENT gives a
// Win32 call). So each row says by which of its columns it is looked up, and
// each map takes the first row with its key among the rows looked up by that
// column:
//   kByErrno    errno to the Win32 and the runtime number;
//   kByWin32    a Win32 number to the errno that fits it;
//   kByRuntime  a runtime number to the errno and the Win32 number behind it;
//   kByWin32OfDeletion  a Win32 number that a deletion or an attribute
//               change met to the runtime number msvcrt answers for it
//               (_unlink, _chmod), for the backend that does those jobs
//               itself.
// A number that no row names falls back on the map's own rule (for the
// Win32 numbers, ERROR_GEN_FAILURE).
//
// The errno column is the host's (<errno.h> of a POSIX system); a map that
// takes no errno expands ROW without reading it, so the table is shared by
// backends whose <errno.h> lacks some of the names.
#pragma once

#include <cstddef>

namespace tw::error_table {

enum LookedUpBy : unsigned {
  kByErrno = 1,
  kByWin32 = 2,
  kByRuntime = 4,
  kByWin32OfDeletion = 8,
  kByErrnoAndWin32 = kByErrno | kByWin32,
  kByWin32AndRuntime = kByWin32 | kByRuntime,
  kEveryWay = kByErrno | kByWin32 | kByRuntime,
  kByErrnoWin32AndDeletion = kByErrnoAndWin32 | kByWin32OfDeletion,
  kByWin32RuntimeAndDeletion = kByWin32AndRuntime | kByWin32OfDeletion,
  kEveryWayAndDeletion = kEveryWay | kByWin32OfDeletion,
};

// The first of `rows` looked up `by` whose `column` holds `key`; null when
// none does, and the map falls back on its own rule.
template <typename Row, std::size_t kCount, typename Key>
const Row* FirstRow(const Row (&rows)[kCount], LookedUpBy by, Key Row::*column,
                    Key key) {
  for (const Row& row : rows)
    if ((row.by & by) != 0 && row.*column == key) return &row;
  return nullptr;
}

}  // namespace tw::error_table

// clang-format off
// ROW(errno, win32_error::, runtime_error::, looked up by)
#define TW_ERROR_TABLE(ROW)                                                   \
  ROW(EACCES,       kAccessDenied,     kAccess,      kEveryWayAndDeletion)    \
  ROW(EPERM,        kAccessDenied,     kAccess,      kByErrno)                \
  ROW(EROFS,        kAccessDenied,     kAccess,      kByErrno)                \
  ROW(EISDIR,       kAccessDenied,     kAccess,      kByErrno)                \
  ROW(ENOENT,       kFileNotFound,     kNoEntry,     kByErrnoWin32AndDeletion) \
  /* A folder missing on the way is what ENOENT means for _mkdir. */          \
  ROW(ENOENT,       kPathNotFound,     kNoEntry,     kByWin32RuntimeAndDeletion) \
  ROW(ENOTDIR,      kPathNotFound,     kNoEntry,     kByErrno)                \
  ROW(ENOTDIR,      kPathNotFound,     kNotFolder,   kByRuntime)              \
  ROW(EEXIST,       kAlreadyExists,    kExists,      kEveryWay)               \
  ROW(EEXIST,       kFileExists,       kExists,      kByWin32)                \
  ROW(ENOTEMPTY,    kDirNotEmpty,      kNotEmpty,    kEveryWay)               \
  ROW(ENAMETOOLONG, kFilenameTooLong,  kNameTooLong, kEveryWay)               \
  ROW(ENOMEM,       kNotEnoughMemory,  kNoMemory,    kEveryWay)               \
  /* A copy its progress handler stopped; msvcrt has no number for it. */     \
  ROW(ECANCELED,    kRequestAborted,   kInvalid,     kByErrnoAndWin32)        \
  /* msvcrt says EACCES for a sharing violation. */                           \
  ROW(EBUSY,        kSharingViolation, kAccess,      kByErrnoWin32AndDeletion) \
  ROW(EBUSY,        kSharingViolation, kBusy,        kByRuntime)              \
  ROW(ETXTBSY,      kSharingViolation, kAccess,      kByErrno)                \
  ROW(EINVAL,       kInvalidParameter, kInvalid,     kByErrnoAndWin32)        \
  ROW(EINVAL,       kInvalidName,      kInvalid,     kByWin32AndRuntime)      \
  /* A listed name no wide call can spell is gone, to a deletion. */         \
  ROW(ENOENT,       kInvalidName,      kNoEntry,     kByWin32OfDeletion)      \
  ROW(ENOSPC,       kDiskFull,         kNoSpace,     kEveryWay)               \
  /* A quota met is a full disk to Windows. */                                \
  ROW(EDQUOT,       kDiskFull,         kNoSpace,     kByErrno)                \
  ROW(EFBIG,        kDiskFull,         kTooBig,      kByErrno)                \
  ROW(EXDEV,        kNotSameDevice,    kCrossDevice, kByErrnoAndWin32)        \
  ROW(EROFS,        kWriteProtect,     kReadOnly,    kByRuntime)          \
  ROW(EMFILE,       kTooManyOpenFiles, kTooManyOpen, kEveryWay)               \
  /* msvcrt has no ELOOP; its calls say EINVAL for a name they cannot  */    \
  /* resolve. */                                                              \
  ROW(ELOOP,        kCantResolveFilename, kInvalid,  kByErrnoAndWin32)
// clang-format on
