// The answers of the POSIX backend in each family's numbers, with the host
// errno value behind each (error_table.h maps the numbers).
#pragma once

#include <cstdint>
#include <string>

#include "platform/directory_search.h"
#include "platform/system_error.h"

namespace tw::posix {

// The Win32 error that stands for a host errno value.
Win32Result Win32FromErrno(int error);

// The Win32 error for a failed call on posix_path: a missing entry is
// ERROR_FILE_NOT_FOUND when its folder exists, else ERROR_PATH_NOT_FOUND.
Win32Result Win32Failure(int error, const std::string& posix_path);

// The msvcrt errno value that stands for a host errno value.
RuntimeResult RuntimeFromErrno(int error);

// A refusal by the backend's own rule, answered `answer`, with the errno
// that tells why.
Win32Result Refused(int error, Win32Error answer);

// An answer with no errno behind it, with the errno that fits its number
// (FileSystem::Win32Refusal and RuntimeRefusal).
Win32Result Win32Refusal(Win32Error error);
RuntimeResult RuntimeRefusal(RuntimeError error);

// A search that found nothing because of `error` (0 when the folder just
// held no match).
SearchStart NothingFound(int error);

// strerror in the charset and language of the environment's locale.
std::string SystemMessage(int error);

}  // namespace tw::posix
