// A test's own rename in place of the one a copy makes through
// SetFileInformationByHandle (FileRenameInfo): every other class of that
// call still goes to the system.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_temporary.h"

namespace tw_test {

using RenameCall = BOOL(WINAPI*)(HANDLE file, LPCWSTR target, BOOL replace);

inline RenameCall& SwappedRename() {
  static RenameCall rename = nullptr;
  return rename;
}

inline BOOL WINAPI
SetInformationWithSwappedRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind,
                                LPVOID information, DWORD size) {
  if (kind != FileRenameInfo || SwappedRename() == nullptr)
    return tw::win32::DefaultSystemCalls().SetFileInformationByHandle(
        file, kind, information, size);
  const auto* rename = static_cast<const FILE_RENAME_INFO*>(information);
  const std::wstring target(rename->FileName,
                            rename->FileNameLength / sizeof(wchar_t));
  return SwappedRename()(file, target.c_str(), rename->ReplaceIfExists);
}

// Until the table's defaults are put back.
inline void SwapRename(RenameCall rename) {
  SwappedRename() = rename;
  tw::win32::ActiveSystemCalls().SetFileInformationByHandle =
      SetInformationWithSwappedRename;
}

// The system's rename, for a swapped one that passes the call on.
inline BOOL WINAPI SystemRename(HANDLE file, LPCWSTR target, BOOL replace) {
  return tw::win32::RenameByHandle(
      file, target, replace,
      tw::win32::DefaultSystemCalls().SetFileInformationByHandle);
}

// The table's and the copy's defaults, after a test swapped rows.
inline void PutSystemCallsBack() {
  tw::win32::ActiveSystemCalls() = tw::win32::DefaultSystemCalls();
  tw::win32::ActiveCopyHooks() = tw::win32::DefaultCopyHooks();
}

}  // namespace tw_test
