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
// keep the old content; and named streams are not carried (Wine's CopyFile
// carries none either). The data is not flushed first, as CopyFileA does
// not flush it either.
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
// when another program holds it open, sharing writing but not deletion
// (WriteInPlace), as the system's CopyFileA would write it.
//
// A copy killed before the rename leaves its temporary behind. Its name says
// which process made it, by id and creation time (temporary_name.h), so the
// next copy into the folder removes the temporaries whose process is gone,
// in this Wine session or a later one.
#include "platform/win32/win32_copy.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/leftover_looks.h"
#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_target_names.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

constexpr int kNameAttempts = 32;
// How long, and at least how many times, a rename refused because the
// target is open is tried again, and the longest pause between two tries.
// The count is for a loaded machine, where a thread may be descheduled for
// most of the time and get only a few tries in it.
constexpr DWORD kRetryTime = 500;  // ms
constexpr int kRetryAttempts = 20;
constexpr DWORD kRetryPauseMax = 10;  // ms
// How long the rename is tried while everything that holds the target
// shares its deletion: those are short looks (another copy's, this one's
// own kind), not a holder that keeps it.
constexpr DWORD kPassingHolderTime = 10000;  // ms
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

std::uint32_t LastError() {
  const DWORD error = ::GetLastError();
  return error != 0 ? error : win32_error::kGeneralFailure;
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
        ProcessIsGone(maker))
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

// Whether whatever holds the target open shares its deletion, and this
// copy may delete it: then the holders are looks like the ones copies take
// (this library's, in this process or another), which end in a moment.
// Under Wine, and on Windows without POSIX renames, any open handle refuses
// a rename over the target while it is open, whatever it shares.
bool HoldersShareDeletion(const std::wstring& target) {
  const Handle look(::CreateFileW(
      target.c_str(), DELETE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return look.valid();
}

// Every refusal CopyFileA makes about an existing target, in its order;
// *exists tells whether there is one to replace.
std::uint32_t CheckTarget(const std::wstring& target, HANDLE source,
                          bool fail_if_exists, bool* exists) {
  *exists = false;
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return win32_error::kNone;
    return LastError();  // a missing folder (3), a name no file can have
  }
  *exists = true;
  if (fail_if_exists) return win32_error::kFileExists;
  if (IsSameFile(target, source)) return win32_error::kSharingViolation;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | kRefusedTarget)) != 0)
    return win32_error::kAccessDenied;
  return win32_error::kNone;
}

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

  std::uint32_t Make(const std::wstring& folder_part) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::string name = FreshTemporaryName(ThisProcess());
      std::wstring path =
          LongForm(folder_part + std::wstring(name.begin(), name.end()));
      file_.Reset(::CreateFileW(
          path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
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

  std::uint32_t Close() {
    return file_.Close() ? win32_error::kNone : LastError();
  }

  // Gives the file the target's name; answers 0 or the error. `replace`
  // says that the target was there when it was checked and may be
  // replaced. Without it the rename refuses a target that is there (made
  // since the check, or not checked for), which is then checked before it
  // is replaced. *held tells a target held open by another program that
  // shares writing but not deletion: the rename is refused for as long as
  // it is held.
  std::uint32_t Publish(const CopyCalls& calls, const std::wstring& target,
                        bool fail_if_exists, bool replace, HANDLE source,
                        bool* held) {
    const DWORD started = ::GetTickCount();
    int attempts = 0;
    for (DWORD pause = 0;; pause = pause < kRetryPauseMax ? pause + 1 : pause) {
      ++attempts;
      if (calls.rename(file_.get(), target.c_str(), replace)) {
        path_.clear();
        return win32_error::kNone;
      }
      const DWORD error = ::GetLastError();
      if (!replace &&
          (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) {
        // CopyFileA's CREATE_NEW would say 80.
        if (fail_if_exists) return win32_error::kFileExists;
        bool exists = false;
        const std::uint32_t refused =
            CheckTarget(target, source, fail_if_exists, &exists);
        if (refused != win32_error::kNone) return refused;
        replace = true;
        continue;
      }
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
        return LastError();
      // A file that is open cannot be replaced (Windows without POSIX
      // semantics, and Wine): another copy's look at the target, a reader.
      // Those looks are short; a holder that stays is answered as CopyFileA
      // answers a target in use, unless the target now refuses any copy.
      // Holders that all share deletion are waited for longer: another
      // copy into the same target is one, and writing in place then would
      // keep the target from every other copy's rename in turn.
      const DWORD waited = ::GetTickCount() - started;
      if (waited >= kRetryTime && attempts >= kRetryAttempts) {
        const DWORD now = ::GetFileAttributesW(target.c_str());
        if (now == INVALID_FILE_ATTRIBUTES ||
            (now & (FILE_ATTRIBUTE_DIRECTORY | kRefusedTarget)) != 0)
          return error;
        if (fail_if_exists) return win32_error::kSharingViolation;
        if (waited >= kPassingHolderTime || !HoldersShareDeletion(target)) {
          *held = true;
          return win32_error::kSharingViolation;
        }
      }
      ::Sleep(pause);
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
std::uint32_t CopyData(const CopyCalls& calls, ChunkBuffer& chunk, HANDLE in,
                       HANDLE out, std::uint64_t total,
                       CopyProgress* progress) {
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
std::uint32_t WriteInPlace(const CopyCalls& calls,
                           const std::wstring& temporary,
                           const std::wstring& target, const FILETIME& written,
                           DWORD attributes) {
  Handle out(::CreateFileW(target.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!out.valid()) return LastError();
  const Handle in(::CreateFileW(temporary.c_str(), GENERIC_READ,
                                FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) return LastError();
  ChunkBuffer chunk;
  const std::uint32_t error =
      CopyData(calls, chunk, in.get(), out.get(), 0, nullptr);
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
};

// PassesOverLooked by the source's path.
bool PassesOverPath(CopyWhen when, const std::wstring& path) {
  return PassesOverLooked(when, [&](std::uint32_t* attributes) {
    *attributes = ::GetFileAttributesW(path.c_str());
    return *attributes != INVALID_FILE_ATTRIBUTES ? StatusQuery::kFound
                                                  : StatusQuery::kNotFound;
  });
}

// A copy written up to its naming: the source held open, the temporary
// whole with the source's time and attributes, beside the target.
// Destroyed unnamed, it removes the temporary.
struct Written final : WrittenCopy {
  Handle in;
  Temporary made;
  std::wstring target;
  bool fail_if_exists = false;
  bool exists = false;  // the target was there when it was checked
  FILE_BASIC_INFO marks{};
};

// The copy up to its naming; *written stays null for a source passed over.
std::uint32_t Write(const std::wstring& existing, const std::wstring& target,
                    const CopyRequest& request,
                    std::unique_ptr<Written>* written) {
  auto copy = std::make_unique<Written>();
  copy->target = target;
  copy->fail_if_exists = request.fail_if_exists;
  // Opened as CopyFileA opens it, so that a missing source (2), a missing
  // folder (3) or a folder (5) is refused with CopyFileA's own number.
  copy->in.Reset(::CreateFileW(
      existing.c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  const HANDLE in = copy->in.get();
  if (!copy->in.valid()) {
    const std::uint32_t error = LastError();
    // A source passed over is passed over even when it cannot be opened.
    if (PassesOverPath(request.when, existing)) return win32_error::kNone;
    return error;
  }
  FILE_BASIC_INFO source;
  if (!::GetFileInformationByHandleEx(in, FileBasicInfo, &source,
                                      sizeof source))
    return LastError();
  if (PassesOver(request.when, source.FileAttributes))
    return win32_error::kNone;

  const std::size_t folder_length = FolderPartLength(target);
  const std::wstring folder_part = target.substr(0, folder_length);
  const bool was_absent =
      request.names != nullptr &&
      request.names->WasAbsent(folder_part,
                               std::wstring_view(target).substr(folder_length));
  std::uint32_t error = win32_error::kNone;
  if (!was_absent) {
    error = CheckTarget(target, in, request.fail_if_exists, &copy->exists);
    if (error != win32_error::kNone) return error;
  }
  // "folder\": no file has that name, and none is made.
  if (folder_length == target.size()) return win32_error::kInvalidName;
  SweepLeftovers(folder_part);

  const CopyCalls& calls = ActiveCopyCalls();
  error = copy->made.Make(folder_part);
  if (error != win32_error::kNone) return error;
  Reach(calls, CopyStep::kTemporaryMade);
  ChunkBuffer own_chunk;
  error =
      CopyData(calls, request.chunk != nullptr ? *request.chunk : own_chunk, in,
               copy->made.handle(),
               request.progress != nullptr ? SizeOf(in) : 0, request.progress);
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
  Reach(calls, CopyStep::kAttributesSet);
  *written = std::move(copy);
  return win32_error::kNone;
}

// Gives the written copy its target's name.
std::uint32_t Name(Written& copy) {
  const CopyCalls& calls = ActiveCopyCalls();
  bool held = false;
  std::uint32_t error = copy.made.Publish(
      calls, copy.target, copy.fail_if_exists,
      copy.exists && !copy.fail_if_exists, copy.in.get(), &held);
  if (held) {
    // Read back by its name: the handle wrote it and shared nothing.
    error = copy.made.Close();
    if (error == win32_error::kNone)
      error = WriteInPlace(calls, copy.made.path(), copy.target,
                           AsFileTime(copy.marks.LastWriteTime),
                           copy.marks.FileAttributes);
  }
  if (error != win32_error::kNone) return error;
  // Closing is a handle's end, not a write's: what was written is the
  // target's already, as CopyFileA's own closing tells nothing either.
  (void)copy.made.Close();
  Reach(calls, CopyStep::kReplaced);
  return win32_error::kNone;
}

std::uint32_t CopyThroughTemporary(const std::wstring& existing,
                                   const std::wstring& target,
                                   const CopyRequest& request) {
  std::unique_ptr<Written> written;
  const std::uint32_t error = Write(existing, target, request, &written);
  if (error != win32_error::kNone || written == nullptr) return error;
  return Name(*written);
}

// A batch's request for one copy.
CopyRequest BatchRequest(CopyWhen when, TargetNames& names,
                         ChunkBuffer& chunk) {
  CopyRequest request;
  request.when = when;
  request.names = &names;
  request.chunk = &chunk;
  return request;
}

// The copy's answer left as the thread's last error, as the system's
// CopyFileA leaves it: the temporary's removal ran after the failure.
std::uint32_t Answered(std::uint32_t error) {
  if (error != win32_error::kNone) ::SetLastError(error);
  return error;
}

}  // namespace

const CopyCalls kSystemCopyCalls = {::WriteFile, SystemRename, nullptr};

CopyCalls& ActiveCopyCalls() {
  static CopyCalls calls = kSystemCopyCalls;
  return calls;
}

std::uint32_t CopyFileReplacing(const char* existing, const char* target,
                                bool fail_if_exists, CopyProgress* progress) {
  const std::wstring from = WidePath(existing);
  // A source that names no file is refused as the ANSI copy refused it; a
  // target that names none is left to the system, which answers for it as
  // the ANSI copy's did.
  if (NamesNoFile(from)) return Answered(win32_error::kFilenameTooLong);
  CopyRequest request;
  request.fail_if_exists = fail_if_exists;
  request.progress = progress;
  return Answered(CopyThroughTemporary(from, WidePath(target), request));
}

std::uint32_t CopyForBatch(const std::wstring& existing,
                           const std::wstring& target, CopyWhen when,
                           TargetNames& names, ChunkBuffer& chunk) {
  if (NamesNoFile(existing)) return Answered(win32_error::kFilenameTooLong);
  return Answered(
      CopyThroughTemporary(existing, target, BatchRequest(when, names, chunk)));
}

std::uint32_t WriteForBatch(const std::wstring& existing,
                            const std::wstring& target, CopyWhen when,
                            TargetNames& names, ChunkBuffer& chunk,
                            std::unique_ptr<WrittenCopy>* written) {
  if (NamesNoFile(existing)) return win32_error::kFilenameTooLong;
  std::unique_ptr<Written> copy;
  const std::uint32_t error =
      Write(existing, target, BatchRequest(when, names, chunk), &copy);
  *written = std::move(copy);
  return error;
}

std::uint32_t NameWritten(WrittenCopy& written) {
  return Answered(Name(static_cast<Written&>(written)));
}

}  // namespace tw::win32
