// The Win32 backend's answers with the native error beside them, which on
// Windows is the GetLastError number itself, and the system's text for one.
#pragma once

#include <string>

#include "platform/system_error.h"

namespace tw::win32 {

// A Win32 answer as it is, a runtime answer with the Win32 number its errno
// stands for.
Win32Result Said(Win32Error error);
RuntimeResult SaidByRuntime(RuntimeError error);
// FormatMessageA's text for a Win32 error, without its line end.
std::string SystemMessage(int error);

}  // namespace tw::win32
