// The process's environment, as the POSIX backend reads it.
#pragma once

#include <string>

namespace tw::posix {

// The variable's value, empty when it is unset.
std::string Environment(const char* name);

}  // namespace tw::posix
