// The thread's last error as the answer of a call that failed: never 0,
// which would read as success.
#pragma once

#include <cstdint>

#include "platform/system_error.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

inline Win32Error LastError() {
  const DWORD error = ActiveSystemCalls().GetLastError();
  return error != 0 ? Win32Error{error} : win32_error::kGeneralFailure;
}

}  // namespace tw::win32
