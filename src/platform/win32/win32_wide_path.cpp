#include "platform/win32/win32_wide_path.h"

#include <windows.h>

#include "platform/win32/win32_listed_names.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_text.h"

namespace tw::win32 {
namespace {

constexpr std::wstring_view kSeparators = L"\\/";
// The longest name a component may have on the file systems Windows knows.
constexpr std::size_t kLongestName = 255;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool StartsWith(std::wstring_view text, std::wstring_view start) {
  return text.substr(0, start.size()) == start;
}

// Already past the system's path rules: "\\?\", "\??\" or a device "\\.\".
bool IsVerbatim(std::wstring_view path) {
  return StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\??\\") ||
         StartsWith(path, L"\\\\.\\");
}

// "X:\..." or "\\server\share\...": what the prefix may go in front of.
bool IsAbsolute(std::wstring_view path) {
  return (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) ||
         StartsWith(path, L"\\\\");
}

// GetFullPathNameW's answer; empty when it has none (an empty text).
std::wstring FullPath(std::wstring_view path) {
  const std::wstring text(path);
  DWORD size =
      ActiveSystemCalls().GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
  while (size > 0) {
    std::wstring full(size, L'\0');
    const DWORD got = ActiveSystemCalls().GetFullPathNameW(
        text.c_str(), size, full.data(), nullptr);
    if (got < size) {
      full.resize(got);
      return full;
    }
    size = got;  // the current folder changed meanwhile
  }
  return {};
}

bool HoldsOverlongName(std::wstring_view path) {
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find_first_of(kSeparators, start);
    if ((end == std::wstring_view::npos ? path.size() : end) - start >
        kLongestName)
      return true;
    if (end == std::wstring_view::npos) return false;
    start = end + 1;
  }
}

std::wstring Prefixed(std::wstring full) {
  if (IsVerbatim(full) || !IsAbsolute(full) || HoldsOverlongName(full))
    return full;
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The path whose components from `rest` on are exact names: `head` made
// absolute, then each component of `rest` as it is, a stand-in as the name
// it stands for, and the separators all backslashes.
std::wstring ExactBelow(std::wstring_view head, std::wstring_view rest) {
  std::wstring path = FullPath(head.empty() ? L"." : head);
  if (path.empty()) path.assign(head);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = rest.find_first_of(kSeparators, start);
    const std::wstring_view component =
        rest.substr(start, end == std::wstring_view::npos ? end : end - start);
    if (!component.empty() || end == std::wstring_view::npos) {
      if (!path.empty() && !IsSeparator(path.back())) path += L'\\';
      std::wstring exact;
      if (ExactNameOf(component, &exact))
        path += exact;
      else
        path += component;
    }
    if (end == std::wstring_view::npos) return path;
    start = end + 1;
  }
}

struct Resolved {
  std::wstring path;
  bool exact = false;  // holds exact names: prefixed whatever its length
};

Resolved Resolve(std::wstring_view path) {
  if (IsVerbatim(path)) return {std::wstring(path), false};
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find_first_of(kSeparators, start);
    std::wstring exact;
    if (ExactNameOf(
            path.substr(start,
                        end == std::wstring_view::npos ? end : end - start),
            &exact))
      return {ExactBelow(path.substr(0, start), path.substr(start)), true};
    if (end == std::wstring_view::npos) break;
    start = end + 1;
  }
  std::wstring full = FullPath(path);
  if (full.empty()) full.assign(path);
  return {std::move(full), false};
}

}  // namespace

// The ANSI file calls decode their names with ntdll's RtlMultiByteToUnicodeN
// (a lead byte that ends the text is dropped, for one); the same call here
// keeps every name they were given on the file it reached.
std::wstring FromAnsi(std::string_view text) {
  const auto decode = ActiveSystemCalls().RtlMultiByteToUnicodeN;
  if (text.empty()) return {};
  std::wstring wide(text.size(), L'\0');
  ULONG made = 0;
  if (decode != nullptr &&
      decode(wide.data(), static_cast<ULONG>(wide.size() * sizeof(WCHAR)),
             &made, text.data(), static_cast<ULONG>(text.size())) >= 0) {
    wide.resize(made / sizeof(WCHAR));
    return wide;
  }
  const int length = static_cast<int>(text.size());
  const int size = ActiveSystemCalls().MultiByteToWideChar(
      CP_ACP, 0, text.data(), length, wide.data(), length);
  wide.resize(static_cast<std::size_t>(size > 0 ? size : 0));
  return wide;
}

std::wstring LongForm(std::wstring path) {
  return path.size() >= MAX_PATH ? Prefixed(std::move(path)) : path;
}

std::wstring WidePath(const char* path) {
  Resolved resolved = Resolve(FromAnsi(path != nullptr ? path : ""));
  return resolved.exact ? Prefixed(std::move(resolved.path))
                        : LongForm(std::move(resolved.path));
}

std::wstring WidePattern(const char* pattern) {
  const std::wstring wide = FromAnsi(pattern != nullptr ? pattern : "");
  const std::size_t folder_length = FolderPartLength(wide);
  if (folder_length == 0)
    return wide.size() < MAX_PATH ? wide : LongForm(FullPath(wide));
  const Resolved folder =
      Resolve(std::wstring_view(wide).substr(0, folder_length));
  std::wstring combined = folder.path;
  if (!combined.empty() && !IsSeparator(combined.back())) combined += L'\\';
  combined += wide.substr(folder_length);
  if (folder.exact) return Prefixed(std::move(combined));
  // Within MAX_PATH the search takes the pattern as the ANSI call took it.
  return combined.size() < MAX_PATH ? wide : LongForm(std::move(combined));
}

bool NamesNoFile(std::wstring_view path) {
  return path.size() >= MAX_PATH && HoldsOverlongName(path);
}

bool NamesADevice(std::wstring_view path) {
  constexpr std::wstring_view kDevices = L"\\\\.\\";
  return path.size() > kDevices.size() && StartsWith(path, kDevices) &&
         path.find_first_of(kSeparators, kDevices.size()) ==
             std::wstring_view::npos;
}

std::size_t FolderPartLength(std::wstring_view path) {
  const std::size_t last = path.find_last_of(kSeparators);
  return last == std::wstring_view::npos ? 0 : last + 1;
}

std::wstring WideName(const char* name) {
  std::wstring exact;
  if (ExactNameOf(FromAnsi(name), &exact)) return exact;
  return Wide(name, CP_ACP, MB_ERR_INVALID_CHARS);
}

}  // namespace tw::win32
