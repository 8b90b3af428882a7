#include "platform/win32/win32_flush.h"

#include "platform/durability.h"
#include "platform/system_error.h"
#include "platform/win32/win32_environment.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_last_error.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {

bool FlushesCopies() {
  return tw::FlushesCopies(Environment("TARNWICK_DURABLE"), true);
}

Win32Error FlushFolderOf(const std::wstring& target) {
  // NTFS journals a rename, and writes its journal out on a flush of the
  // folder (Wine: an fsync of it); opened for writing, as a flush asks.
  const std::wstring folder =
      LongForm(target.substr(0, FolderPartLength(target)));
  Handle opened(ActiveSystemCalls().CreateFileW(
      folder.c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.valid()) return LastError();
  return ActiveSystemCalls().FlushFileBuffers(opened.get()) ? win32_error::kNone
                                                            : LastError();
}

}  // namespace tw::win32
