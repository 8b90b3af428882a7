// The Win32 backend's user: the host's own, who answers its boxes.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_text.h"

namespace tw {
namespace {

class Win32User final : public User {
 public:
  // The texts are the library's GBK: shown through the wide call, they read
  // as written under any ANSI code page, not only under 936.
  int ShowBox(const char* text, const char* caption, unsigned style) override {
    return win32::ActiveSystemCalls().MessageBoxW(
        nullptr, win32::FromGbk(text).c_str(), win32::FromGbk(caption).c_str(),
        style);
  }

  bool SomeoneCanAnswer() override { return true; }
};

}  // namespace

User& NativeUser() {
  static Win32User user;
  return user;
}

}  // namespace tw
