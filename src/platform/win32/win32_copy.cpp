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
// (FillWay in win32_copy_hooks.h). The data is not flushed first, as CopyFileA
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
// when another program holds it open sharing writing (WriteInPlace), as the
// system's CopyFileA would write it: at once when the holder shares
// deletion as well (Holder), past what writing the temporary took when it
// does not. A batch that has met the first kind looks for it ahead, and
// writes such a target from the source at its turn, with no temporary
// (StandingReaders).
//
// A copy killed before the rename leaves its temporary behind. Its name says
// which machine and process made it, by id and creation time
// (temporary_name.h), so the next copy into the folder removes its own
// machine's temporaries whose process is gone, in this Wine session or a
// later one, and leaves another machine's (another Wine prefix's) alone.
#include "platform/win32/win32_copy.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/system_error.h"
#include "platform/win32/win32_copy_hooks.h"
#include "platform/win32/win32_earlier_targets.h"
#include "platform/win32/win32_fill.h"
#include "platform/win32/win32_flush.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_last_error.h"
#include "platform/win32/win32_leftovers.h"
#include "platform/win32/win32_path_look.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_target_holder.h"
#include "platform/win32/win32_target_names.h"
#include "platform/win32/win32_target_refusals.h"
#include "platform/win32/win32_temporary.h"
#include "platform/win32/win32_wide_path.h"
#include "platform/win32/win32_write_in_place.h"

namespace tw::win32 {
namespace {

// The source's attributes that CopyFileA gives the new file.
constexpr DWORD kCarriedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
    FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Opened as CopyFileA opens it, so that a missing source (2), a missing
// folder (3) or a folder (5) is refused with CopyFileA's own number. Another
// copy's look at its target, which shares no reading for an instant while
// it tells a reader that stays (win32_temporary.cpp), may be what refuses
// it (32): the open is tried again for as long as such a look lasts, so
// that no copy fails for another's look, and no longer.
HANDLE OpenSource(const std::wstring& existing) {
  const Clock::time_point until = Clock::now() + kLookAtTarget;
  for (int tries = 0;; ++tries) {
    const HANDLE in = ActiveSystemCalls().CreateFileW(
        existing.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in != INVALID_HANDLE_VALUE ||
        ActiveSystemCalls().GetLastError() != ERROR_SHARING_VIOLATION ||
        (tries >= kLeastTries && Clock::now() >= until))
      return in;
    ActiveSystemCalls().SwitchToThread();
  }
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
  // Written ahead, the temporary is flushed by the batch (FlushWritten),
  // which flushes several at once, rather than here.
  bool batch_flushes_temporary = false;
  // The batch's word on standing readers; null: not a batch's copy.
  StandingReaders* standing = nullptr;
  // A look ahead found a standing reader on the target.
  bool standing_seen = false;
  // Made alone: `standing` is the process's, and the copy looks for a
  // standing reader on an existing target itself before it writes.
  bool looks_for_standing = false;
};

// PassesOverLooked by the source's path.
bool PassesOverPath(CopyWhen when, const std::wstring& path) {
  return PassesOverLooked(when, [&](std::uint32_t* attributes) {
    *attributes = ActiveSystemCalls().GetFileAttributesW(path.c_str());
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
  bool flush = false;
  StandingReaders* standing = nullptr;
  bool written_in_place = false;  // named, it was written into its target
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
  kWritten,       // *written is ready to be named
  kPassedOver,    // a hidden source passed over, or a failure: nothing made
  kAtItsTurn,     // reached by an earlier copy of its batch: not written ahead
  kStandingSeen,  // ahead, its target held by a standing reader: not written
  kMadeInPlace,   // written into its target: nothing is left to name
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
  copy->flush = request.flush;
  copy->standing = request.standing;
  copy->ahead = request.earlier != nullptr;
  const std::size_t folder_length = FolderPartLength(target);
  const std::wstring folder_part = target.substr(0, folder_length);
  const bool was_absent =
      request.names != nullptr &&
      request.names->WasAbsent(folder_part,
                               std::wstring_view(target).substr(folder_length));
  if (copy->ahead) {
    if (!request.earlier->FolderUnreached(existing)) {
      *end = WriteEnd::kAtItsTurn;
      return win32_error::kNone;
    }
    if (!was_absent && folder_length < target.size() &&
        request.standing != nullptr && request.standing->LookedFor(target)) {
      *end = WriteEnd::kStandingSeen;
      return win32_error::kNone;
    }
  }
  copy->in.Reset(OpenSource(existing));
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
  if (!ActiveSystemCalls().GetFileInformationByHandleEx(in, FileBasicInfo,
                                                        &source, sizeof source))
    return LastError();
  if (PassesOver(request.when, source.FileAttributes))
    return win32_error::kNone;
  copy->source_seen = source;
  // The time and the attributes, given in one call through the handle; a
  // time set so is not overwritten when it closes.
  const DWORD carried = source.FileAttributes & kCarriedAttributes;
  copy->marks.LastWriteTime = source.LastWriteTime;
  copy->marks.FileAttributes = carried != 0 ? carried : FILE_ATTRIBUTE_NORMAL;

  Win32Error error = win32_error::kNone;
  if (!was_absent) {
    error = CheckTarget(target, in, request.fail_if_exists, &copy->target_seen);
    if (error != win32_error::kNone) return error;
    copy->exists = copy->target_seen.found;
  }
  // "folder\": no file has that name, and none is made.
  if (folder_length == target.size()) return win32_error::kInvalidName;
  SweepLeftovers(folder_part);
  if (copy->exists && request.progress == nullptr &&
      (request.standing_seen ||
       (request.looks_for_standing && request.standing->LookedFor(target)))) {
    bool made = false;
    ChunkBuffer own_chunk;
    error = WriteToStandingReader(
        target, in, request.chunk != nullptr ? *request.chunk : own_chunk,
        copy->marks, request.flush, *request.standing, &made);
    if (made) {
      if (error == win32_error::kNone) Reach(CopyStep::kReplaced);
      *end = WriteEnd::kMadeInPlace;
    }
    if (made || error != win32_error::kNone) return error;
  }

  error = ActiveCopyHooks().fill == FillWay::kSystemCopy
              ? FillBySystemCopy(existing, folder_part, request.progress,
                                 &copy->made)
              : FillByLoop(request.chunk, request.progress, in, folder_part,
                           &copy->made);
  if (error != win32_error::kNone) return error;
  Reach(CopyStep::kDataWritten);
  // The hidden mark goes (unless the source has it) only now, a moment
  // before the rename: a target is never left hidden by a kill.
  if (!ActiveSystemCalls().SetFileInformationByHandle(
          copy->made.handle(), FileBasicInfo, &copy->marks, sizeof copy->marks))
    return LastError();
  if (request.flush && !request.batch_flushes_temporary &&
      !ActiveSystemCalls().FlushFileBuffers(copy->made.handle()))
    return LastError();
  Reach(CopyStep::kAttributesSet);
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
    error = copy.made.Publish(copy.target, copy.fail_if_exists,
                              copy.exists && !copy.fail_if_exists,
                              copy.in.get(), patience, unnamed);
    if (*unnamed != Unnamed::kHeld) break;
    *unnamed = Unnamed::kNo;
    error =
        WriteInPlace(copy.made.handle(), copy.target, copy.marks, copy.flush);
    copy.written_in_place = error == win32_error::kNone;
    if (copy.written_in_place && copy.standing != nullptr)
      copy.standing->Found(true);
    // Refused: a holder that shares nothing took the target meanwhile.
    if (error != win32_error::kSharingViolation ||
        Clock::now() >= patience.keeper_until)
      break;
  }
  if (error != win32_error::kNone || *unnamed != Unnamed::kNo) return error;
  // Closing is a handle's end, not a write's: what was written is the
  // target's already, as CopyFileA's own closing tells nothing either.
  (void)copy.made.Close();
  Reach(CopyStep::kReplaced);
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
  return ActiveSystemCalls().CopyFileW(existing.c_str(), device.c_str(),
                                       request.fail_if_exists)
             ? win32_error::kNone
             : LastError();
}

// *renamed tells a copy that gave its target a new file by a rename, and
// so changed the target's folder.
Win32Error CopyThroughTemporary(const std::wstring& existing,
                                const std::wstring& target,
                                const CopyRequest& request, bool* renamed) {
  *renamed = false;
  if (NamesADevice(target)) return CopyToDevice(existing, target, request);
  std::unique_ptr<Written> written;
  WriteEnd end = WriteEnd::kPassedOver;
  Win32Error error = Write(existing, target, request, &written, &end);
  if (error != win32_error::kNone || end != WriteEnd::kWritten) return error;
  // With its source open, a copy made at once is never to be made again.
  Unnamed unnamed = Unnamed::kNo;
  error = Name(*written, &unnamed);
  *renamed = error == win32_error::kNone && !written->written_in_place;
  return error;
}

// A batch's request for one copy.
CopyRequest BatchRequest(CopyWhen when, const BatchThread& thread) {
  CopyRequest request;
  request.when = when;
  request.names = &thread.names;
  request.chunk = &thread.chunk;
  request.flush = thread.flush;
  request.standing = &thread.standing;
  return request;
}

// The copy's answer left as the thread's last error, as the system's
// CopyFileA leaves it: the temporary's removal ran after the failure.
Win32Error Answered(Win32Error error) {
  if (error != win32_error::kNone)
    ActiveSystemCalls().SetLastError(ErrorNumber(error));
  return error;
}

}  // namespace

StandingReaders& SingleCopiesStandingReaders() {
  static StandingReaders found(false);
  return found;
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
  request.standing = &SingleCopiesStandingReaders();
  request.looks_for_standing = true;
  const std::wstring to = WidePath(target);
  bool renamed = false;
  Win32Error error = CopyThroughTemporary(from, to, request, &renamed);
  // Renamed, the copy is on the disk once its name is; a target written in
  // place kept its name, and a device has none.
  if (error == win32_error::kNone && request.flush && renamed)
    error = FlushFolderOf(to);
  return Answered(error);
}

Win32Error CopyForBatch(const std::wstring& existing,
                        const std::wstring& target, CopyWhen when,
                        const BatchThread& thread, bool standing_seen) {
  if (NamesNoFile(existing)) return Answered(win32_error::kFilenameTooLong);
  CopyRequest request = BatchRequest(when, thread);
  request.standing_seen = standing_seen;
  // The batch flushes the folders of all its copies at its end.
  bool renamed = false;
  return Answered(CopyThroughTemporary(existing, target, request, &renamed));
}

Win32Error WriteForBatch(const std::wstring& existing,
                         const std::wstring& target, CopyWhen when,
                         const BatchThread& thread, EarlierTargets& earlier,
                         std::unique_ptr<WrittenCopy>* written,
                         AtItsTurn* at_its_turn) {
  // A device is written at its turn, by the system's copy.
  *at_its_turn = NamesADevice(target) ? AtItsTurn::kReached : AtItsTurn::kNo;
  if (*at_its_turn != AtItsTurn::kNo) return win32_error::kNone;
  if (NamesNoFile(existing)) return win32_error::kFilenameTooLong;
  CopyRequest request = BatchRequest(when, thread);
  request.earlier = &earlier;
  request.batch_flushes_temporary = true;
  std::unique_ptr<Written> copy;
  WriteEnd end = WriteEnd::kPassedOver;
  const Win32Error error = Write(existing, target, request, &copy, &end);
  if (end == WriteEnd::kAtItsTurn) *at_its_turn = AtItsTurn::kReached;
  if (end == WriteEnd::kStandingSeen) *at_its_turn = AtItsTurn::kStandingSeen;
  *written = std::move(copy);
  return error;
}

Win32Error FlushWritten(WrittenCopy& written) {
  return ActiveSystemCalls().FlushFileBuffers(
             static_cast<Written&>(written).made.handle())
             ? win32_error::kNone
             : LastError();
}

bool NameWritten(WrittenCopy& written, Win32Error* answer) {
  Unnamed unnamed = Unnamed::kNo;
  *answer = Answered(Name(static_cast<Written&>(written), &unnamed));
  return unnamed == Unnamed::kNo;
}

}  // namespace tw::win32
