// The process's standard error, written through its handle.
#include "platform/win32/win32_standard_error.h"

#include <windows.h>

#include <string>

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

void WriteStandardError(const std::string& text) {
  const HANDLE error = ActiveSystemCalls().GetStdHandle(STD_ERROR_HANDLE);
  // Null means the process has no standard error, INVALID_HANDLE_VALUE that the call failed; the
  // text is dropped.
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  // With no OVERLAPPED the count pointer is required, though its value goes unread.
  ActiveSystemCalls().WriteFile(
      error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace tw::win32
