// The library's GBK texts decoded to UTF-16 and encoded again in the code
// page they are shown in.
#include "platform/win32/win32_text.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {
namespace {

constexpr UINT kGbk = 936;

std::string Narrow(const std::wstring& wide, UINT code_page) {
  const int size = ActiveSystemCalls().WideCharToMultiByte(
      code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
      nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  ActiveSystemCalls().WideCharToMultiByte(code_page, 0, wide.data(),
                                          static_cast<int>(wide.size()),
                                          text.data(), size, nullptr, nullptr);
  return text;
}

// The code page that text on standard error is read in: the console's, or
// the ANSI one without a console.
UINT ShownCodePage() {
  DWORD mode = 0;
  const bool console =
      ActiveSystemCalls().GetConsoleMode(
          ActiveSystemCalls().GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  return console ? ActiveSystemCalls().GetConsoleOutputCP()
                 : ActiveSystemCalls().GetACP();
}

}  // namespace

std::wstring Wide(std::string_view text, unsigned code_page,
                  unsigned long flags) {
  const int length = static_cast<int>(text.size());
  const int size = ActiveSystemCalls().MultiByteToWideChar(
      code_page, flags, text.data(), length, nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ActiveSystemCalls().MultiByteToWideChar(code_page, flags, text.data(), length,
                                          wide.data(), size);
  return wide;
}

std::string LocaleText(const char* gbk) {
  const std::string text = gbk != nullptr ? gbk : "";
  const UINT target = ShownCodePage();
  if (target == kGbk || target == 0) return text;
  return Narrow(Wide(text, kGbk), target);
}

std::wstring FromGbk(const char* gbk) {
  return Wide(gbk != nullptr ? gbk : "", kGbk);
}

bool LocaleShows(const char* gbk) {
  const UINT target = ShownCodePage();
  if (target == kGbk || target == 0 || target == CP_UTF8) return true;
  const std::wstring wide = Wide(gbk != nullptr ? gbk : "", kGbk);
  BOOL defaulted = FALSE;
  ActiveSystemCalls().WideCharToMultiByte(
      target, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
      nullptr, 0, nullptr, &defaulted);
  return defaulted == FALSE;
}

}  // namespace tw::win32
