// The log file the POSIX backend appends its lines to, and the stamp each
// line begins with.
#pragma once

#include <string>

#include "platform/process.h"

namespace tw::posix {

// Appends one line whole, in one write among those of other writers.
LogAppend AppendLine(const std::string& path, const std::string& line);
// The time (UTC, to the millisecond), the process and the thread of a line.
std::string Stamp();

}  // namespace tw::posix
