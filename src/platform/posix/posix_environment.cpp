// The process's environment, read through getenv.
#include "platform/posix/posix_environment.h"

#include <stdlib.h>

#include <string>

namespace tw::posix {

std::string Environment(const char* name) {
  const char* value = ::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace tw::posix
