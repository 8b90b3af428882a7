// The thread's last error as the answer of a call that failed: never 0,
// which would read as success.
#pragma once

#include <cstdint>

#include "platform/system_error.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

inline std::uint32_t LastError() {
  const DWORD error = ActiveSystemCalls().GetLastError();
  return error != 0 ? error : win32_error::kGeneralFailure;
}

}  // namespace tw::win32
