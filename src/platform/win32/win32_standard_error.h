// The process's standard error, as the Win32 backend writes to it.
#pragma once

#include <string>

namespace tw::win32 {

// Writes the text as it is; nothing where there is no standard error.
void WriteStandardError(const std::string& text);

}  // namespace tw::win32
