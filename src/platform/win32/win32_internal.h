// The pieces of the Win32 backend that live beside win32_platform.cpp: how it
// reads path texts, what it tells of failures and of the process around the
// calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/win32/win32_ansi_rules.h"

namespace tw::win32 {

// Answers with the native error beside them, which on Windows is the
// GetLastError number itself: a Win32 answer as it is, a runtime answer
// with the Win32 number its errno stands for.
Win32Result Said(Win32Error error);
RuntimeResult SaidByRuntime(RuntimeError error);
// The side a CopyFileA(source, target) that answered `cause` failed on.
CopySide SideOfCopyFailure(const char* source, const char* target,
                           Win32Error cause);
// FormatMessageA's text for a Win32 error, without its line end.
std::string SystemMessage(int error);

std::string Environment(const char* name);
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
void WriteStandardError(const std::string& text);
LogAppend AppendLine(const std::string& path, const std::string& line);
std::string Stamp();
// When process was created (GetProcessTimes), 0 when it cannot be asked:
// the start that temporary names carry (temporary_name.h).
std::uint64_t StartOf(void* process);

}  // namespace tw::win32
