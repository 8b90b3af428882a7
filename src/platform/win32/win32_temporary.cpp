#include "platform/win32/win32_temporary.h"

#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/win32/win32_target_refusals.h"

namespace tw::win32 {
namespace {

// Whether whatever holds the target open lets another write to it: then
// CopyFileA, and this copy, write it in place.
bool HolderSharesWriting(const std::wstring& target) {
  const Handle look(ActiveSystemCalls().CreateFileW(
      target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return look.valid();
}

}  // namespace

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
  file_.Close();
  if (!path_.empty()) RemoveTemporary(path_);
}

std::uint32_t Temporary::Publish(const std::wstring& target,
                                 bool fail_if_exists, bool replace,
                                 HANDLE source, const Patience& patience,
                                 Unnamed* unnamed) {
  bool tried_again = false;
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
      const std::uint32_t refused =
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
      return error;
    if (fail_if_exists) return win32_error::kSharingViolation;
    if (!tried_again) {
      tried_again = true;
      continue;
    }
    const bool reader = HolderSharesWriting(target);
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
