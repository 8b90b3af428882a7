// How the benchmark gives up: one exception that main prints, carrying the
// system's message for the error the failing step saw.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

// error is the errno of the failed step, or 0 when there is none to tell.
[[noreturn]] inline void Die(const std::string& what, int error) {
  throw std::runtime_error(
      what +
      (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

}  // namespace bench
