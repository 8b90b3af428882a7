// The new file a copy writes beside its target, under a name that says whose
// it is (temporary_name.h), and its rename onto the target once it is whole.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/system_error.h"
#include "platform/temporary_name.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_last_error.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {

constexpr int kNameAttempts = 32;
// How long a rename refused by a holder that shares nothing is tried
// again: as long as writing the temporary took, within these bounds, and
// at least so many times.
// A holder that shares writing (a reader) is waited for as long as this
// copy's writing of its temporary took, what one CopyFileA of it would cost,
// and at least kLeastPatience; one that shares nothing at least
// kLeastPatienceForKeeper, as CopyFileA fails on it anyway. Never longer
// than kMostPatience, and tried at least kLeastTries times.
constexpr std::chrono::microseconds kLeastPatience{1000};
constexpr std::chrono::microseconds kLeastPatienceForKeeper{500000};
constexpr std::chrono::microseconds kMostPatience{500000};
constexpr int kLeastTries = 2;
// The longest that a copy's look at a target that a reader holds (Holder in
// win32_temporary.cpp) keeps others from opening it to read: a few opens.
constexpr std::chrono::microseconds kLookAtTarget{2000};

using Clock = std::chrono::steady_clock;

// When the waits of one rename end: for a holder that shares writing, and
// for one that shares nothing.
struct Patience {
  Clock::time_point reader_until;
  Clock::time_point keeper_until;
};

// Gives the open file the target's name through its own handle
// (SetFileInformationByHandle with FileRenameInfo, by `set`), replacing an
// existing target only when told to. The target is the whole path
// (absolute, as WidePath makes it): a relative name would be taken against
// a folder handle.
BOOL RenameByHandle(HANDLE file, LPCWSTR target, BOOL replace,
                    decltype(SystemCalls::SetFileInformationByHandle) set =
                        ActiveSystemCalls().SetFileInformationByHandle);

// Removes a temporary by its path, whatever attributes it took; answers
// whether it went.
bool RemoveTemporary(const std::wstring& path);

// Why a rename did not give the temporary its target's name, beyond an
// error of its own.
enum class Unnamed {
  kNo,
  // Another program holds the target open sharing writing: no rename
  // replaces it while it is held (on Wine, whatever else it shares).
  kHeld,
  // For a copy written ahead, whose source is closed: its source, or its
  // target, is no longer as the copy found it (a target appeared since the
  // look, a source saved over): the copy is to be made again, as one made
  // at its turn would find them.
  kChanged,
};

// The new file while it is written: hidden, under a name that says whose it
// is, removed when this ends unless it has taken the target's name.
class Temporary {
 public:
  Temporary() = default;
  ~Temporary();
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  HANDLE handle() const { return file_.get(); }
  const std::wstring& path() const { return path_; }

  // Makes the temporary under a fresh name in the folder: `create` makes
  // the file at the path it is given, refusing a name that is taken (80 or
  // 183), and answers it open for this copy alone, or INVALID_HANDLE_VALUE
  // with the thread's last error.
  template <typename Create>
  Win32Error Make(const std::wstring& folder_part, const Create& create) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::string name = FreshTemporaryName(ThisProcess());
      std::wstring path =
          LongForm(folder_part + std::wstring(name.begin(), name.end()));
      file_.Reset(create(path));
      if (file_.valid()) {
        path_ = std::move(path);
        return win32_error::kNone;
      }
      const DWORD error = ActiveSystemCalls().GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return LastError();
    }
    return win32_error::kFileExists;
  }

  Win32Error Close() {
    return file_.Close() ? win32_error::kNone : LastError();
  }

  // Gives the file the target's name; answers 0 or the error. `replace`
  // says that the target was there when it was checked and may be
  // replaced. Without it the rename refuses a target that is there (made
  // since the check, or not checked for), which is then checked before it
  // is replaced, through the open `source`; with no source open the copy
  // leaves it to *unnamed.
  //
  // A rename over a file that is open is refused (Wine, and Windows
  // without POSIX renames), whatever the holder shares: another program
  // holds the target, or has looked at it a moment ago. One try more, at
  // once, passes a look that has ended. A holder that shares writing and
  // deletion, found at two looks with a refused rename between them, is
  // answered at once as CopyFileA answers it, which opens the target and
  // writes into it (*unnamed says kHeld). Otherwise the rename is tried
  // again for as long as `patience` gives, and no longer. A reader that
  // shares writing and stays past that is answered so too; a brief read
  // ends well within it, and the target is replaced whole, never written
  // under a reader. A holder that shares nothing is most often
  // another copy's temporary in the moment between its rename onto this
  // target and its closing; one that stays makes the copy fail as
  // CopyFileA fails on it (32). Nothing of the library's own holds a target
  // of its batch open meanwhile (win32_earlier_targets.h), so no wait is
  // ever for the batch's own handles.
  Win32Error Publish(const std::wstring& target, bool fail_if_exists,
                     bool replace, HANDLE source, const Patience& patience,
                     Unnamed* unnamed);

 private:
  // Marks the unnamed temporary to go when its handle closes; answers
  // whether it will.
  bool DeleteOnClose();

  Handle file_;
  std::wstring path_;
};

}  // namespace tw::win32
