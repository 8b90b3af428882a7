// CopyFileA as a replacement of the target: the refusals CopyFileA makes,
// then the bytes, the source's attributes and its last-write time, into a
// new hidden file of the copy's own beside the target, which takes the
// target's name in one rename once it is whole.
//
// The system's CopyFileA writes into the target itself: a full disk or a
// failed read leaves a target that is neither the old content nor the new,
// a process killed part way leaves a partial target, and a reader opening
// the target while it is written sees half of it. Here the old target stays
// whole until the rename, and a reader sees the old file or the new one.
//
// The rename is made through the temporary's own open handle
// (SetFileInformationByHandle with FileRenameInfo, the call MoveFileExW
// makes once it has opened the file by its name), not by ReplaceFileW:
// - ReplaceFile merges what it keeps of the replaced file into the new one:
//   its attributes (CopyFile gives the source's, so they would have to be
//   undone afterwards, in a second step a kill can separate from the first),
//   creation time and DACL; and it refuses a target that does not exist,
//   so a new target would take a second path, with its own error numbers
//   (1175-1177) to map back onto CopyFileA's;
// - Wine's ReplaceFile keeps none of those, and without a backup name it
//   renames the replaced file away and deletes it before it renames the
//   new one in: for a moment the target's name names nothing, and a kill
//   then leaves no target at all. It also refuses relative names (267). The
//   rename is one rename (2) of the Unix file under Wine, and on NTFS one
//   FileRenameInformation, atomic on both.
// What the replacement loses against the write in place, on Windows: the new
// file takes the folder's inherited security, as a new target CopyFileA
// makes does, rather than the replaced file's DACL; its other hard links
// keep the old content. What the source has beyond its bytes (named
// streams, extended attributes, the encrypted, sparse and compressed
// states) the temporary keeps on Windows, where the system's copy fills it
// (FillWay in win32_copy.h). The data is not flushed first, as CopyFileA
// does not flush it either.
//
// Each call costs: under Wine a file call is a round trip to the wine
// server, a look at a name that does not exist is a pass over the whole
// folder (Windows names are compared without case, the Unix ones are not),
// and GetFileInformationByHandle asks the mount manager, another process,
// for the volume. So the source's attributes and time are read, and the
// temporary's set, through the open handles, the temporary is renamed
// through its own, and the volume is asked for only when a target exists
// and may be the source itself. A copy of a batch looks at its target
// first only when the batch's listing of the folder had the name
// (win32_target_names.h); for a new target the rename's refusal to replace
// stands in for the look. Then a new target costs what CopyFileA costs it.
//
// Every call is the wide one, on the paths win32_wide_path.h makes, so the
// temporary goes beside the target at any depth: the target is never
// written in place for want of room for a name. It is written in place only
// when another program holds it open sharing writing, past what writing the
// temporary took (WriteInPlace), as the system's CopyFileA would write it.
//
// A copy killed before the rename leaves its temporary behind. Its name says
// which machine and process made it, by id and creation time
// (temporary_name.h), so the next copy into the folder removes its own
// machine's temporaries whose process is gone, in this Wine session or a
// later one, and leaves another machine's (another Wine prefix's) alone.
#include "platform/win32/win32_copy.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/durability.h"
#include "platform/leftover_looks.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "platform/win32/win32_earlier_targets.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_target_names.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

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

using Clock = std::chrono::steady_clock;

// When the waits of one rename end: for a holder that shares writing, and
// for one that shares nothing.
struct Patience {
  Clock::time_point reader_until;
  Clock::time_point keeper_until;
};
// TemporaryName's spelling as a FindFirstFileW pattern; every name found
// is parsed again, as Wine also matches the generated short names.
constexpr wchar_t kTemporaryPattern[] = L".tarnwick-*.tmp";

// Windows refuses to replace these (CreateFile with CREATE_ALWAYS on a
// hidden or system file, any write to a read-only one); Wine, and Wine as
// root, would replace them.
constexpr DWORD kRefusedTarget =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// The source's attributes that CopyFileA gives the new file.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

Win32Error LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? Win32Error{error} : win32_error::kGeneralFailure;
}

// The name goes in the call's own buffer; a relative name would be taken
// against a folder handle, so the target is always the whole path
// (absolute, as WidePath makes it).
BOOL WINAPI SystemRename(HANDLE file, LPCWSTR target, BOOL replace) {
  const std::size_t bytes = std::wcslen(target) * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(info->FileName, target, bytes + sizeof(wchar_t));
  return ::SetFileInformationByHandle(file, FileRenameInfo, info,
                                      static_cast<DWORD>(buffer.size()));
}

void Reach(const CopyCalls& calls, CopyStep step) {
  if (calls.reached != nullptr) calls.reached(step);
}

class Handle {
 public:
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  // Answers what closing said: the last chance for a write to fail.
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle == INVALID_HANDLE_VALUE || ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

void RemoveTemporary(const std::wstring& path) {
  // The temporary took the source's attributes before its rename.
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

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

// Removes the temporaries in the folder that killed copies left behind:
// only plain files, never a folder or a link that happens to be so named.
void SweepLeftovers(const std::wstring& folder_part) {
  const std::string looked_at(reinterpret_cast<const char*>(folder_part.data()),
                              folder_part.size() * sizeof(wchar_t));
  if (!DueForLeftoverLook(looked_at, ::GetTickCount64())) return;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(
      LongForm(folder_part + kTemporaryPattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    ProcessIdentity maker;
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        ParseTemporaryName(AsciiName(found.cFileName), &maker) &&
        MakerHasEnded(maker))
      RemoveTemporary(LongForm(folder_part + found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
}

// The same file under another name: CopyFileA refuses it (32) rather than
// truncate the source it reads. Size and time must agree as well, as two
// Unix file systems under one drive letter may share an index.
bool IsSameFile(const std::wstring& target, HANDLE source_file) {
  BY_HANDLE_FILE_INFORMATION source;
  if (!::GetFileInformationByHandle(source_file, &source)) return false;
  const Handle file(::CreateFileW(
      target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION other;
  if (!file.valid() || !::GetFileInformationByHandle(file.get(), &other))
    return false;
  return other.dwVolumeSerialNumber == source.dwVolumeSerialNumber &&
         other.nFileIndexHigh == source.nFileIndexHigh &&
         other.nFileIndexLow == source.nFileIndexLow &&
         other.nFileSizeHigh == source.nFileSizeHigh &&
         other.nFileSizeLow == source.nFileSizeLow &&
         ::CompareFileTime(&other.ftLastWriteTime, &source.ftLastWriteTime) ==
             0;
}

// Whether whatever holds the target open lets another write to it: then
// CopyFileA, and this copy, write it in place.
bool HolderSharesWriting(const std::wstring& target) {
  const Handle look(::CreateFileW(
      target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return look.valid();
}

// What a look at a path finds of the file there: enough to tell, by a
// second look, that it was changed, replaced or removed in between. A copy
// written ahead of its naming compares its source and its target so.
struct PathLook {
  bool found = false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
};

// Leaves the look's error as the thread's last error when nothing is found.
PathLook LookAt(const std::wstring& path) {
  PathLook look;
  look.found = ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard,
                                      &look.data) != 0;
  return look;
}

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return ::CompareFileTime(&a, &b) == 0;
}

bool SameLook(const PathLook& a, const PathLook& b) {
  if (a.found != b.found) return false;
  if (!a.found) return true;
  return a.data.dwFileAttributes == b.data.dwFileAttributes &&
         a.data.nFileSizeHigh == b.data.nFileSizeHigh &&
         a.data.nFileSizeLow == b.data.nFileSizeLow &&
         SameTime(a.data.ftCreationTime, b.data.ftCreationTime) &&
         SameTime(a.data.ftLastWriteTime, b.data.ftLastWriteTime);
}

// Every refusal CopyFileA makes about an existing target, in its order;
// *seen tells what the look found, and whether there is one to replace.
Win32Error CheckTarget(const std::wstring& target, HANDLE source,
                       bool fail_if_exists, PathLook* seen) {
  *seen = LookAt(target);
  if (!seen->found) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return win32_error::kNone;
    return LastError();  // a missing folder (3), a name no file can have
  }
  if (fail_if_exists) return win32_error::kFileExists;
  if (IsSameFile(target, source)) return win32_error::kSharingViolation;
  if ((seen->data.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | kRefusedTarget)) != 0)
    return win32_error::kAccessDenied;
  return win32_error::kNone;
}

// Why a rename did not give the temporary its target's name, beyond an
// error of its own.
enum class Unnamed {
  kNo,
  // Another program holds the target open, sharing writing but not
  // deletion: no rename replaces it while it is held.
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
  ~Temporary() {
    file_.Close();
    if (!path_.empty()) RemoveTemporary(path_);
  }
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
      const DWORD error = ::GetLastError();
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
  // once, passes a look that has ended; then the rename is tried again
  // for as long as `patience` gives, and no longer. A reader that shares
  // writing and stays past that is answered as CopyFileA answers it, which
  // opens the target and writes into it (*unnamed says kHeld); a brief
  // read ends well within it, and the target is replaced whole, never
  // written under a reader. A holder that shares nothing is most often
  // another copy's temporary in the moment between its rename onto this
  // target and its closing; one that stays makes the copy fail as
  // CopyFileA fails on it (32). Nothing of the library's own holds a target
  // of its batch open meanwhile (win32_earlier_targets.h), so no wait is
  // ever for the batch's own handles.
  Win32Error Publish(const CopyCalls& calls, const std::wstring& target,
                     bool fail_if_exists, bool replace, HANDLE source,
                     const Patience& patience, Unnamed* unnamed) {
    bool tried_again = false;
    int tries = 0;
    for (;;) {
      if (calls.rename(file_.get(), target.c_str(), replace)) {
        path_.clear();
        return win32_error::kNone;
      }
      const DWORD error = ::GetLastError();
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
      const DWORD now = ::GetFileAttributesW(target.c_str());
      if (now == INVALID_FILE_ATTRIBUTES ||
          (now & (FILE_ATTRIBUTE_DIRECTORY | kRefusedTarget)) != 0)
        return Win32Error{error};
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
        ::SwitchToThread();
      else
        ::Sleep(1);
    }
  }

 private:
  Handle file_;
  std::wstring path_;
};

// The source's size for progress; 0 when it cannot be told.
std::uint64_t SizeOf(HANDLE file) {
  LARGE_INTEGER size;
  return ::GetFileSizeEx(file, &size)
             ? static_cast<std::uint64_t>(size.QuadPart)
             : 0;
}

FILETIME AsFileTime(const LARGE_INTEGER& time) {
  return {time.LowPart, static_cast<DWORD>(time.HighPart)};
}

// Tells the bytes written, a chunk at a time; the total is the source's
// size when the copy began, or what has been written once that is more.
Win32Error CopyData(const CopyCalls& calls, ChunkBuffer& chunk, HANDLE in,
                    HANDLE out, std::uint64_t total, CopyProgress* progress) {
  char* const buffer = chunk.get();
  if (buffer == nullptr) return win32_error::kNotEnoughMemory;
  std::uint64_t done = 0;
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(in, buffer, ChunkBuffer::kSize, &got, nullptr))
      return LastError();
    if (got == 0) return win32_error::kNone;
    const char* data = buffer;
    done += got;
    while (got > 0) {
      DWORD written = 0;
      if (!calls.write(out, data, got, &written, nullptr)) return LastError();
      if (written == 0) return win32_error::kDiskFull;
      data += written;
      got -= written;
    }
    Reach(calls, CopyStep::kChunkWritten);
    if (progress != nullptr &&
        !progress->BytesCopied(done, total > done ? total : done))
      return win32_error::kRequestAborted;
  }
}

// The target is held open by another program that lets others write to it
// but not rename or delete it (a viewer, an indexer), so no rename can
// replace it while it is held. The system's CopyFileA writes into such a
// target, and so does this, from the whole temporary: the one case where a
// target can be left half-written (by a full disk or a kill meanwhile) and
// a reader sees the new bytes arrive. A holder that does not share writing
// refuses this open too, and the copy fails as CopyFileA fails (32).
// The temporary is read back through its own handle, which stays open, so
// that the copy can still take the target's name by a rename when the open
// of the target is refused after all.
Win32Error WriteInPlace(const CopyCalls& calls, HANDLE temporary,
                        const std::wstring& target, const FILETIME& written,
                        DWORD attributes) {
  Handle out(::CreateFileW(target.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) return LastError();
  const LARGE_INTEGER start{};
  if (!::SetFilePointerEx(temporary, start, nullptr, FILE_BEGIN))
    return LastError();
  ChunkBuffer chunk;
  const Win32Error error =
      CopyData(calls, chunk, temporary, out.get(), 0, nullptr);
  if (error != win32_error::kNone) return error;
  // The old content may have been longer.
  if (!::SetEndOfFile(out.get())) return LastError();
  (void)::SetFileTime(out.get(), nullptr, nullptr, &written);
  if (!out.Close()) return LastError();
  if (!::SetFileAttributesW(target.c_str(), attributes)) return LastError();
  return win32_error::kNone;
}

// What a copy is asked to do beyond CopyFileA's own.
struct CopyRequest {
  bool fail_if_exists = false;
  CopyProgress* progress = nullptr;
  // A source the copy passes over (PassesOver) leaves nothing made and no
  // failure.
  CopyWhen when = CopyWhen::kAlways;
  // The names of the target's folder as a batch listed them; null: the
  // target is checked before anything is written.
  TargetNames* names = nullptr;
  // The batch's buffer; null: one of the copy's own.
  ChunkBuffer* chunk = nullptr;
  // Written ahead of its naming: the source is written ahead only when no
  // earlier copy of the batch reaches it, is closed once read, and is
  // looked at before it is opened, so that the naming can tell it (and an
  // existing target) unchanged since.
  EarlierTargets* earlier = nullptr;
  // The temporary's data put on the disk before its naming (on the thread
  // that writes it), so that a power cut never leaves the target's name
  // on less than the whole content.
  bool flush = false;
};

// FillWay::kLoop: a new hidden file, written from the open source.
Win32Error FillByLoop(const CopyCalls& calls, const CopyRequest& request,
                      HANDLE in, const std::wstring& folder_part,
                      Temporary* made) {
  Win32Error error = made->Make(folder_part, [](const std::wstring& path) {
    return ::CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
        CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  });
  if (error != win32_error::kNone) return error;
  Reach(calls, CopyStep::kTemporaryMade);
  ChunkBuffer own_chunk;
  return CopyData(calls, request.chunk != nullptr ? *request.chunk : own_chunk,
                  in, made->handle(),
                  request.progress != nullptr ? SizeOf(in) : 0,
                  request.progress);
}

// What the system's copy tells its progress routine about.
struct SystemCopyProgress {
  const CopyCalls* calls;
  CopyProgress* progress;
  bool made = false;
};

DWORD CALLBACK ToldBySystemCopy(LARGE_INTEGER total, LARGE_INTEGER done,
                                LARGE_INTEGER, LARGE_INTEGER, DWORD,
                                DWORD reason, HANDLE, HANDLE, LPVOID context) {
  auto& told = *static_cast<SystemCopyProgress*>(context);
  if (!told.made) {
    told.made = true;
    Reach(*told.calls, CopyStep::kTemporaryMade);
  }
  if (reason == CALLBACK_CHUNK_FINISHED) {
    Reach(*told.calls, CopyStep::kChunkWritten);
    if (told.progress != nullptr)
      told.progress->BytesCopied(static_cast<std::uint64_t>(done.QuadPart),
                                 static_cast<std::uint64_t>(total.QuadPart));
  }
  return PROGRESS_CONTINUE;
}

// FillWay::kSystemCopy: the system's copy makes the temporary, which is then
// opened for this copy alone, to take its marks and its name. It has the
// source's attributes rather than the hidden mark while it is written.
Win32Error FillBySystemCopy(const CopyCalls& calls,
                            const std::wstring& existing,
                            const std::wstring& folder_part,
                            CopyProgress* progress, Temporary* made) {
  SystemCopyProgress told{&calls, progress};
  const Win32Error error =
      made->Make(folder_part, [&](const std::wstring& path) {
        if (!calls.system_copy(existing.c_str(), path.c_str(), ToldBySystemCopy,
                               &told, nullptr, COPY_FILE_FAIL_IF_EXISTS))
          return INVALID_HANDLE_VALUE;
        // Writing is for the flush, which asks for it.
        const HANDLE file = ::CreateFileW(
            path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | SYNCHRONIZE,
            0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
          const DWORD refused = ::GetLastError();
          RemoveTemporary(path);
          // Not taken for a name in use: this copy made it.
          ::SetLastError(refused == ERROR_FILE_EXISTS ? ERROR_ACCESS_DENIED
                                                      : refused);
        }
        return file;
      });
  if (error == win32_error::kNone && !told.made)
    Reach(calls, CopyStep::kTemporaryMade);
  return error;
}

// PassesOverLooked by the source's path.
bool PassesOverPath(CopyWhen when, const std::wstring& path) {
  return PassesOverLooked(when, [&](std::uint32_t* attributes) {
    *attributes = ::GetFileAttributesW(path.c_str());
    return *attributes != INVALID_FILE_ATTRIBUTES ? StatusQuery::kFound
                                                  : StatusQuery::kNotFound;
  });
}

// A copy written up to its naming: the temporary whole with the source's
// time and attributes, beside the target, and the source held open unless
// the copy was written ahead. Destroyed unnamed, it removes the temporary.
struct Written final : WrittenCopy {
  Handle in;
  Temporary made;
  std::wstring source;
  std::wstring target;
  bool fail_if_exists = false;
  bool exists = false;  // the target was there when it was checked
  FILE_BASIC_INFO marks{};
  // How long a rename refused by a holder that shares nothing is tried
  // again (Temporary::Publish).
  Clock::duration patience = kLeastPatience;
  // Written ahead: the source as its open handle told it before it was
  // read, and the target as a look found it.
  bool ahead = false;
  FILE_BASIC_INFO source_seen{};
  PathLook target_seen;
};

// How far Write took a copy.
enum class WriteEnd {
  kWritten,     // *written is ready to be named
  kPassedOver,  // a hidden source passed over, or a failure: nothing made
  kAtItsTurn,   // reached by an earlier copy of its batch: not written ahead
};

// The copy up to its naming.
Win32Error Write(const std::wstring& existing, const std::wstring& target,
                 const CopyRequest& request, std::unique_ptr<Written>* written,
                 WriteEnd* end) {
  *end = WriteEnd::kPassedOver;
  const Clock::time_point began = Clock::now();
  auto copy = std::make_unique<Written>();
  copy->source = existing;
  copy->target = target;
  copy->fail_if_exists = request.fail_if_exists;
  copy->ahead = request.earlier != nullptr;
  if (copy->ahead) {
    if (!request.earlier->FolderUnreached(existing)) {
      *end = WriteEnd::kAtItsTurn;
      return win32_error::kNone;
    }
  }
  // Opened as CopyFileA opens it, so that a missing source (2), a missing
  // folder (3) or a folder (5) is refused with CopyFileA's own number.
  copy->in.Reset(::CreateFileW(
      existing.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  const HANDLE in = copy->in.get();
  if (!copy->in.valid()) {
    const Win32Error error = LastError();
    // A source passed over is passed over even when it cannot be opened.
    if (PassesOverPath(request.when, existing)) return win32_error::kNone;
    return error;
  }
  if (copy->ahead && !request.earlier->FileUnreached(in)) {
    *end = WriteEnd::kAtItsTurn;
    return win32_error::kNone;
  }
  FILE_BASIC_INFO source;
  if (!::GetFileInformationByHandleEx(in, FileBasicInfo, &source,
                                      sizeof source))
    return LastError();
  if (PassesOver(request.when, source.FileAttributes))
    return win32_error::kNone;
  copy->source_seen = source;

  const std::size_t folder_length = FolderPartLength(target);
  const std::wstring folder_part = target.substr(0, folder_length);
  const bool was_absent =
      request.names != nullptr &&
      request.names->WasAbsent(folder_part,
                               std::wstring_view(target).substr(folder_length));
  Win32Error error = win32_error::kNone;
  if (!was_absent) {
    error = CheckTarget(target, in, request.fail_if_exists, &copy->target_seen);
    if (error != win32_error::kNone) return error;
    copy->exists = copy->target_seen.found;
  }
  // "folder\": no file has that name, and none is made.
  if (folder_length == target.size()) return win32_error::kInvalidName;
  SweepLeftovers(folder_part);

  const CopyCalls& calls = ActiveCopyCalls();
  error = calls.fill == FillWay::kSystemCopy
              ? FillBySystemCopy(calls, existing, folder_part, request.progress,
                                 &copy->made)
              : FillByLoop(calls, request, in, folder_part, &copy->made);
  if (error != win32_error::kNone) return error;
  Reach(calls, CopyStep::kDataWritten);
  // The time and the attributes in one call through the handle; a time set
  // so is not overwritten when it closes. The hidden mark goes (unless the
  // source has it) only now, a moment before the rename: a target is never
  // left hidden by a kill.
  const DWORD carried = source.FileAttributes & kCarriedAttributes;
  copy->marks.LastWriteTime = source.LastWriteTime;
  copy->marks.FileAttributes = carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(copy->made.handle(), FileBasicInfo,
                                    &copy->marks, sizeof copy->marks))
    return LastError();
  if (request.flush && !calls.flush(copy->made.handle())) return LastError();
  Reach(calls, CopyStep::kAttributesSet);
  // Read whole: another program may now save over it, rename it or delete
  // it, and the naming will tell.
  if (copy->ahead) copy->in.Close();
  copy->patience = std::clamp<Clock::duration>(Clock::now() - began,
                                               kLeastPatience, kMostPatience);
  *end = WriteEnd::kWritten;
  *written = std::move(copy);
  return win32_error::kNone;
}

// Whether a copy written ahead would be made now as it was written: its
// source, and its target when it had one, as the looks before found them.
bool StillAsWritten(const Written& copy) {
  const PathLook source = LookAt(copy.source);
  const FILE_BASIC_INFO& seen = copy.source_seen;
  if (!source.found || source.data.dwFileAttributes != seen.FileAttributes ||
      !SameTime(source.data.ftCreationTime, AsFileTime(seen.CreationTime)) ||
      !SameTime(source.data.ftLastWriteTime, AsFileTime(seen.LastWriteTime)))
    return false;
  return !copy.exists || SameLook(copy.target_seen, LookAt(copy.target));
}

// Gives the written copy its target's name; *unnamed tells a copy written
// ahead that is to be made again.
Win32Error Name(Written& copy, Unnamed* unnamed) {
  if (copy.ahead && !StillAsWritten(copy)) {
    *unnamed = Unnamed::kChanged;
    return win32_error::kNone;
  }
  const CopyCalls& calls = ActiveCopyCalls();
  // The temporary is whole, with its time and marks, and about to become
  // the target: the one point between its writing and its naming, for
  // every copy, alone or in a batch.
  const Clock::time_point first_try = Clock::now();
  const Patience patience{
      first_try + copy.patience,
      first_try +
          std::max<Clock::duration>(copy.patience, kLeastPatienceForKeeper)};
  Win32Error error = win32_error::kNone;
  for (;;) {
    error = copy.made.Publish(calls, copy.target, copy.fail_if_exists,
                              copy.exists && !copy.fail_if_exists,
                              copy.in.get(), patience, unnamed);
    if (*unnamed != Unnamed::kHeld) break;
    *unnamed = Unnamed::kNo;
    error = WriteInPlace(calls, copy.made.handle(), copy.target,
                         AsFileTime(copy.marks.LastWriteTime),
                         copy.marks.FileAttributes);
    // Refused: a holder that shares nothing took the target meanwhile.
    if (error != win32_error::kSharingViolation ||
        Clock::now() >= patience.keeper_until)
      break;
  }
  if (error != win32_error::kNone || *unnamed != Unnamed::kNo) return error;
  // Closing is a handle's end, not a write's: what was written is the
  // target's already, as CopyFileA's own closing tells nothing either.
  (void)copy.made.Close();
  Reach(calls, CopyStep::kReplaced);
  return win32_error::kNone;
}

// A target that the path rules take for a device (NUL, nul.txt, X\AUX) has
// no folder to hold a temporary and nothing to replace: CopyFileA opens the
// device and writes to it, and so does this, through the system's copy, so
// that every device answers as it answers CopyFileA.
Win32Error CopyToDevice(const std::wstring& existing,
                        const std::wstring& device,
                        const CopyRequest& request) {
  if (PassesOverPath(request.when, existing)) return win32_error::kNone;
  return ::CopyFileW(existing.c_str(), device.c_str(), request.fail_if_exists)
             ? win32_error::kNone
             : LastError();
}

Win32Error CopyThroughTemporary(const std::wstring& existing,
                                const std::wstring& target,
                                const CopyRequest& request) {
  if (NamesADevice(target)) return CopyToDevice(existing, target, request);
  std::unique_ptr<Written> written;
  WriteEnd end = WriteEnd::kPassedOver;
  const Win32Error error = Write(existing, target, request, &written, &end);
  if (error != win32_error::kNone || end != WriteEnd::kWritten) return error;
  // With its source open, a copy made at once is never to be made again.
  Unnamed unnamed = Unnamed::kNo;
  return Name(*written, &unnamed);
}

// A batch's request for one copy.
CopyRequest BatchRequest(CopyWhen when, TargetNames& names, ChunkBuffer& chunk,
                         bool flush) {
  CopyRequest request;
  request.when = when;
  request.names = &names;
  request.chunk = &chunk;
  request.flush = flush;
  return request;
}

// The copy's answer left as the thread's last error, as the system's
// CopyFileA leaves it: the temporary's removal ran after the failure.
Win32Error Answered(Win32Error error) {
  if (error != win32_error::kNone) ::SetLastError(ErrorNumber(error));
  return error;
}

}  // namespace

namespace {

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr &&
         ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

const CopyCalls kSystemCopyCalls = {
    ::WriteFile,   SystemRename,
    nullptr,       UnderWine() ? FillWay::kLoop : FillWay::kSystemCopy,
    ::CopyFileExW, ::FlushFileBuffers};

bool FlushesCopies() {
  return tw::FlushesCopies(Environment("TARNWICK_DURABLE"), true);
}

Win32Error FlushFolderOf(const std::wstring& target) {
  // NTFS journals a rename, and writes its journal out on a flush of the
  // folder (Wine: an fsync of it); opened for writing, as a flush asks.
  const std::wstring folder =
      LongForm(target.substr(0, FolderPartLength(target)));
  Handle opened(::CreateFileW(
      folder.c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.valid()) return LastError();
  return ActiveCopyCalls().flush(opened.get()) ? win32_error::kNone
                                               : LastError();
}

CopyCalls& ActiveCopyCalls() {
  static CopyCalls calls = kSystemCopyCalls;
  return calls;
}

Win32Error CopyFileReplacing(const char* existing, const char* target,
                             bool fail_if_exists, CopyProgress* progress) {
  const std::wstring from = WidePath(existing);
  // A source that names no file is refused as the ANSI copy refused it; a
  // target that names none is left to the system, which answers for it as
  // the ANSI copy's did.
  if (NamesNoFile(from)) return Answered(win32_error::kFilenameTooLong);
  CopyRequest request;
  request.fail_if_exists = fail_if_exists;
  request.progress = progress;
  request.flush = FlushesCopies();
  const std::wstring to = WidePath(target);
  Win32Error error = CopyThroughTemporary(from, to, request);
  // Named, the copy is on the disk once its name is; a device has none.
  if (error == win32_error::kNone && request.flush && !NamesADevice(to))
    error = FlushFolderOf(to);
  return Answered(error);
}

Win32Error CopyForBatch(const std::wstring& existing,
                        const std::wstring& target, CopyWhen when,
                        TargetNames& names, ChunkBuffer& chunk, bool flush) {
  if (NamesNoFile(existing)) return Answered(win32_error::kFilenameTooLong);
  return Answered(CopyThroughTemporary(
      existing, target, BatchRequest(when, names, chunk, flush)));
}

Win32Error WriteForBatch(const std::wstring& existing,
                         const std::wstring& target, CopyWhen when,
                         TargetNames& names, ChunkBuffer& chunk, bool flush,
                         EarlierTargets& earlier,
                         std::unique_ptr<WrittenCopy>* written,
                         bool* at_its_turn) {
  // A device is written at its turn, by the system's copy.
  *at_its_turn = NamesADevice(target);
  if (*at_its_turn) return win32_error::kNone;
  if (NamesNoFile(existing)) return win32_error::kFilenameTooLong;
  CopyRequest request = BatchRequest(when, names, chunk, flush);
  request.earlier = &earlier;
  std::unique_ptr<Written> copy;
  WriteEnd end = WriteEnd::kPassedOver;
  const Win32Error error = Write(existing, target, request, &copy, &end);
  *at_its_turn = end == WriteEnd::kAtItsTurn;
  *written = std::move(copy);
  return error;
}

bool NameWritten(WrittenCopy& written, Win32Error* answer) {
  Unnamed unnamed = Unnamed::kNo;
  *answer = Answered(Name(static_cast<Written&>(written), &unnamed));
  return unnamed == Unnamed::kNo;
}

}  // namespace tw::win32
