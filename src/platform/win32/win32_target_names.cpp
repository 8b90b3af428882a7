#include "platform/win32/win32_target_names.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

// FNV-1a over the name's upper-case spelling, as Windows compares names.
std::uint64_t HashOf(std::wstring_view name) {
  std::wstring upper(name);
  if (!upper.empty())
    ActiveSystemCalls().CharUpperBuffW(upper.data(),
                                       static_cast<DWORD>(upper.size()));
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const wchar_t c : upper) {
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001b3u;
  }
  return hash;
}

bool IsDots(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

}  // namespace

bool TargetNames::WasAbsent(const std::wstring& folder_part,
                            std::wstring_view name) {
  if (name.empty()) return false;
  if (folder_part != listed_) List(folder_part);
  return listed_whole_ &&
         !std::binary_search(hashes_.begin(), hashes_.end(), HashOf(name));
}

void TargetNames::List(const std::wstring& folder_part) {
  listed_ = folder_part;
  listed_whole_ = false;
  hashes_.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search = ActiveSystemCalls().FindFirstFileW(
      LongForm(folder_part + L"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (IsDots(found.cFileName)) continue;
    hashes_.push_back(HashOf(found.cFileName));
    // Wine and Windows also find a file by its generated short name.
    if (found.cAlternateFileName[0] != L'\0')
      hashes_.push_back(HashOf(found.cAlternateFileName));
  } while (ActiveSystemCalls().FindNextFileW(search, &found));
  listed_whole_ = ActiveSystemCalls().GetLastError() == ERROR_NO_MORE_FILES;
  ActiveSystemCalls().EndSearch(search);
  std::sort(hashes_.begin(), hashes_.end());
}

}  // namespace tw::win32
