// The process's standard error, as the POSIX backend writes to it.
#pragma once

#include <string>

namespace tw::posix {

// Writes the whole text, going on after a short write.
void WriteStandardError(const std::string& text);

}  // namespace tw::posix
