// The Win32 backend's texts between code pages: the library's GBK texts as
// UTF-16 and in the code page where they are shown.
#pragma once

#include <string>
#include <string_view>

namespace tw::win32 {

// GBK text in the console's output code page, or the ANSI one without a
// console.
std::string LocaleText(const char* gbk);
// Whether that code page has every character of the GBK text.
bool LocaleShows(const char* gbk);
// The library's GBK text as UTF-16, whatever the ANSI code page: how a box
// shows it.
std::wstring FromGbk(const char* gbk);
// Text of a code page as UTF-16, or nothing where it does not decode under
// `flags` (MB_ERR_INVALID_CHARS, say).
std::wstring Wide(std::string_view text, unsigned code_page,
                  unsigned long flags = 0);

}  // namespace tw::win32
