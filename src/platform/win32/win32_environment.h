// The process's environment, as the Win32 backend reads it.
#pragma once

#include <string>

namespace tw::win32 {

// The variable's value, empty when it is unset.
std::string Environment(const char* name);

}  // namespace tw::win32
