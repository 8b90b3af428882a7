// The process's standard error, written to its descriptor.
#include "platform/posix/posix_standard_error.h"

#include <unistd.h>

#include <string>

#include "platform/posix/posix_write_all.h"

namespace tw::posix {

void WriteStandardError(const std::string& text) {
  (void)WriteAll(STDERR_FILENO, text.data(), text.size());
}

}  // namespace tw::posix
