// The log file the Win32 backend appends its lines to, and the stamp each
// line begins with.
#pragma once

#include <string>

#include "platform/process.h"

namespace tw::win32 {

// Appends one line whole, taking turns with the log's other writers.
LogAppend AppendLine(const std::string& path, const std::string& line);
// The time (UTC, to the millisecond), the process and the thread of a line.
std::string Stamp();

}  // namespace tw::win32
