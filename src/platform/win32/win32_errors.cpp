// The Win32 backend's answers in GetLastError's numbering, and the system's
// messages for them.
#include "platform/win32/win32_errors.h"

#include <windows.h>

#include <string>

#include "platform/error_numbers.h"
#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

Win32Result Said(Win32Error error) {
  return {error, static_cast<int>(ErrorNumber(error))};
}

// The errno stays the answer; only the number beside it is translated to Win32.
RuntimeResult SaidByRuntime(RuntimeError error) {
  return {error, static_cast<int>(ErrorNumber(Win32FromRuntime(error)))};
}

std::string SystemMessage(int error) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
  // `text`, hence the cast; LocalFree must release it once copied. No arguments are passed, so
  // inserts such as %1 have to be left as they stand.
  const DWORD size = ActiveSystemCalls().FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPSTR>(&text), 0,
      nullptr);
  std::string message =
      size > 0 && text != nullptr ? std::string(text, size) : std::string();
  if (text != nullptr) ActiveSystemCalls().LocalFree(text);
  while (!message.empty() && (message.back() == '\n' ||
                              message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  // A number the system has no text for still gets a message, so the answer is never empty.
  if (message.empty()) message = "error " + std::to_string(error);
  return message;
}

}  // namespace tw::win32
