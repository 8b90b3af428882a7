#include "platform/win32/win32_leftovers.h"

#include <windows.h>

#include <memory>

#include "platform/leftover_looks.h"
#include "platform/leftover_sweep.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_temporary.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

// TemporaryName's spelling as a FindFirstFileW pattern; every name found
// is parsed again, as Wine also matches the generated short names.
constexpr wchar_t kTemporaryPattern[] = L".tarnwick-*.tmp";

// A temporary's name as TemporaryName spells it (ASCII); empty for any
// other name.
std::string AsciiName(const wchar_t* name) {
  std::string text;
  for (; *name != L'\0'; ++name) {
    if (*name >= 0x80) return {};
    text += static_cast<char>(*name);
  }
  return text;
}

// The folder's names that look like temporaries, by one search. Any plain
// file is this user's own to Windows; a folder is never a temporary here,
// as no copy of this backend makes a folder of temporaries.
class Win32Leftovers final : public LeftoverListing {
 public:
  explicit Win32Leftovers(const std::wstring& folder_part)
      : folder_part_(folder_part),
        search_(ActiveSystemCalls().FindFirstFileW(
            LongForm(folder_part + kTemporaryPattern).c_str(), &found_)) {}
  ~Win32Leftovers() override {
    if (search_ != INVALID_HANDLE_VALUE) ActiveSystemCalls().EndSearch(search_);
  }
  Win32Leftovers(const Win32Leftovers&) = delete;
  Win32Leftovers& operator=(const Win32Leftovers&) = delete;

  const char* Next() override {
    if (search_ == INVALID_HANDLE_VALUE) return nullptr;
    if (started_ && !ActiveSystemCalls().FindNextFileW(search_, &found_))
      return nullptr;
    started_ = true;
    name_ = AsciiName(found_.cFileName);
    return name_.c_str();
  }
  // Only plain files, never a folder or a link that happens to be so named.
  bool IsOwn(Kind kind) override {
    return kind == Kind::kFile &&
           (found_.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  }
  bool RemoveFile() override {
    return RemoveTemporary(LongForm(folder_part_ + found_.cFileName));
  }
  std::unique_ptr<LeftoverListing> ListFolder() override { return nullptr; }
  bool RemoveFolder() override { return false; }

 private:
  const std::wstring& folder_part_;
  WIN32_FIND_DATAW found_{};
  HANDLE search_;
  bool started_ = false;
  std::string name_;
};

}  // namespace

void SweepLeftovers(const std::wstring& folder_part) {
  const std::string looked_at(reinterpret_cast<const char*>(folder_part.data()),
                              folder_part.size() * sizeof(wchar_t));
  if (!DueForLeftoverLook(looked_at, ActiveSystemCalls().GetTickCount64()))
    return;
  Win32Leftovers listing(folder_part);
  RemoveTemporaries(listing);
}

}  // namespace tw::win32
