// The process's environment, read through GetEnvironmentVariableA.
#include "platform/win32/win32_environment.h"

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

std::string Environment(const char* name) {
  char small[512];
  const DWORD size =
      ActiveSystemCalls().GetEnvironmentVariableA(name, small, sizeof small);
  if (size == 0) return {};
  // A value that fits answers its length without the null, a longer one the size needed with it:
  // 511 characters answer 511, 512 answer 513.
  if (size < sizeof small) return std::string(small, size);
  std::vector<char> large(size);
  const DWORD got =
      ActiveSystemCalls().GetEnvironmentVariableA(name, large.data(), size);
  // A value that grew or vanished between the two calls reads as empty.
  return got > 0 && got < size ? std::string(large.data(), got) : std::string();
}

}  // namespace tw::win32
