#include "platform/win32/win32_temporary.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/win32/win32_target_holder.h"
#include "platform/win32/win32_target_refusals.h"

namespace tw::win32 {

// The name goes in the call's own buffer.
BOOL RenameByHandle(HANDLE file, LPCWSTR target, BOOL replace,
                    decltype(SystemCalls::SetFileInformationByHandle) set) {
  const std::size_t bytes = std::wcslen(target) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, target, bytes + sizeof(wchar_t));
  return set(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

bool RemoveTemporary(const std::wstring& path) {
  // The temporary took the source's attributes before its rename.
  ActiveSystemCalls().SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return ActiveSystemCalls().DeleteFileW(path.c_str()) != 0;
}

Temporary::~Temporary() {
  // Unnamed, it goes as its handle closes: one call on the handle where
  // a removal by its name would open it twice more. A read-only one (a
  // read-only source's marks) refuses that, and is removed by its name.
  const bool goes_on_close = !path_.empty() && DeleteOnClose();
  file_.Close();
  if (!path_.empty() && !goes_on_close) RemoveTemporary(path_);
}

bool Temporary::DeleteOnClose() {
  if (!file_.valid()) return false;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ActiveSystemCalls().SetFileInformationByHandle(
             file_.get(), FileDispositionInfo, &disposition,
             sizeof disposition) != 0;
}

Win32Error Temporary::Publish(const std::wstring& target, bool fail_if_exists,
                              bool replace, HANDLE source,
                              const Patience& patience, Unnamed* unnamed) {
  bool tried_again = false;
  bool standing = false;  // the last look found a standing holder
  int tries = 0;
  for (;;) {
    if (RenameByHandle(file_.get(), target.c_str(), replace)) {
      path_.clear();
      return win32_error::kNone;
    }
    const DWORD error = ActiveSystemCalls().GetLastError();
    if (!replace &&
        (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
      // CopyFileA's CREATE_NEW would say 80.
      if (fail_if_exists) return win32_error::kFileExists;
      if (source == INVALID_HANDLE_VALUE) {
        *unnamed = Unnamed::kChanged;
        return win32_error::kNone;
      }
      PathLook seen;
      const Win32Error refused =
          CheckTarget(target, source, fail_if_exists, &seen);
      if (refused != win32_error::kNone) return refused;
      replace = true;
      continue;
    }
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
      return LastError();
    const DWORD now = ActiveSystemCalls().GetFileAttributesW(target.c_str());
    if (now == INVALID_FILE_ATTRIBUTES ||
        (now & (FILE_ATTRIBUTE_DIRECTORY | kRefusedTarget)) != 0)
      return Win32Error{error};
    if (fail_if_exists) return win32_error::kSharingViolation;
    // Standing at two looks with a refused rename between them, so that
    // a brief look that shares everything has ended by the second.
    // Only these looks ask for deletion, which refuses a write in place
    // by another copy onto the same target while it lasts; the looks of
    // the wait below do not.
    const bool looks_for_standing = !tried_again || standing;
    const Holder holder = looks_for_standing            ? HolderOf(target)
                          : HolderSharesWriting(target) ? Holder::kReader
                                                        : Holder::kKeeper;
    if (holder == Holder::kStanding && standing) {
      *unnamed = Unnamed::kHeld;
      return win32_error::kSharingViolation;
    }
    standing = holder == Holder::kStanding;
    if (!tried_again || standing) {
      tried_again = true;
      continue;
    }
    const bool reader = holder == Holder::kReader;
    // The count is for a loaded machine, where a thread may get only a
    // few turns in the time.
    if (Clock::now() >=
            (reader ? patience.reader_until : patience.keeper_until) &&
        tries >= kLeastTries) {
      if (reader) *unnamed = Unnamed::kHeld;
      return win32_error::kSharingViolation;
    }
    ++tries;
    if (reader)
      ActiveSystemCalls().SwitchToThread();
    else
      ActiveSystemCalls().Sleep(1);
  }
}

}  // namespace tw::win32
