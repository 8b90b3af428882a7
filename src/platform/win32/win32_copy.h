// The Win32 backend's file copy, and the seam its tests reach it through:
// none of this is seen by the core, which knows only platform.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "platform/platform.h"

namespace tw::win32 {

// CopyFileA's answers, with a target that is never half-written: the new
// content is written beside the target and takes its name only when whole.
// `progress`, when given, is told of the bytes as they are written.
Win32Error CopyFileReplacing(const char* existing, const char* target,
                             bool fail_if_exists,
                             CopyProgress* progress = nullptr);

class TargetNames;
class EarlierTargets;

// The buffer a copy reads and writes its chunks through, made at its first
// use. A batch keeps one for all of its copies: made for each copy, it
// cost a fresh mapping of 256 KiB, its pages faulted in and unmapped again,
// more than a small file's whole copy.
class ChunkBuffer {
 public:
  static constexpr DWORD kSize = 256 * 1024;
  // Null when there is no memory for it.
  char* get() {
    if (bytes_ == nullptr) bytes_.reset(new (std::nothrow) char[kSize]);
    return bytes_.get();
  }

 private:
  std::unique_ptr<char[]> bytes_;
};

// One copy of a batch, as CopyFileA(existing, target, false) makes it, on
// the wide paths WidePath made of the host's texts when the copy was told
// (a listed name's stand-in lasts only as long as its search): a hidden
// source is passed over (kNone, nothing made) when `when` says so, told by
// the source opened for the copy; and the target is not looked at before
// it is written when `names` tells it was not in its folder. The bytes go
// through the batch's `chunk`. With `flush`, the temporary's data is on the
// disk before its rename; the folder is the batch's to flush.
Win32Error CopyForBatch(const std::wstring& existing,
                        const std::wstring& target, CopyWhen when,
                        TargetNames& names, ChunkBuffer& chunk, bool flush);

// Whether copies are to survive a power cut (platform/durability.h): each
// temporary flushed before its rename, the target's folder after the last.
bool FlushesCopies();

// Puts the names of the folder that holds target on the disk, so that the
// renames made in it survive a power cut; answers 0 or the error.
Win32Error FlushFolderOf(const std::wstring& target);

// A copy of a batch written ahead of its naming, on another thread: its
// temporary whole beside the target, with the source's time and
// attributes. Destroyed unnamed, it removes its temporary.
class WrittenCopy {
 public:
  virtual ~WrittenCopy() = default;
};

// CopyForBatch in two halves, for a copy written ahead of its naming on
// another thread: WriteForBatch up to the rename (*written stays null for a
// source passed over, or on failure), NameWritten the rename. A copy that an
// earlier copy of the batch may reach (`earlier`, fed the targets told so
// far) is not written (*at_its_turn). The source is closed once read; at the
// naming, a source or an existing target found changed since it was written
// makes NameWritten answer false: the copy is then made again at its turn,
// as CopyForBatch makes it. Otherwise *answer is CopyForBatch's.
Win32Error WriteForBatch(const std::wstring& existing,
                         const std::wstring& target, CopyWhen when,
                         TargetNames& names, ChunkBuffer& chunk, bool flush,
                         EarlierTargets& earlier,
                         std::unique_ptr<WrittenCopy>* written,
                         bool* at_its_turn);
bool NameWritten(WrittenCopy& written, Win32Error* answer);

// The batch of copies the backend makes (platform.h's CopyBatch), written
// ahead on a thread of its own and named in order (win32_copy_batch.cpp).
std::unique_ptr<CopyBatch> BeginCopyBatch();

// The points a copy passes, in this order; a test stops or kills a copy at
// one of them. kChunkWritten comes after every chunk of data written.
enum class CopyStep {
  kTemporaryMade,
  kChunkWritten,
  kDataWritten,
  kAttributesSet,
  kReplaced,
};

// How a temporary gets the source's content.
enum class FillWay {
  // The system's own copy makes the temporary from the source
  // (CopyFileExW, failing if the name is taken): it keeps what CopyFileA
  // keeps of a file on Windows (named streams, Zone.Identifier among them,
  // extended attributes, the encrypted state, sparse and compressed files)
  // and lets a file system or a server copy the data itself (block
  // cloning, a copy within one network share).
  kSystemCopy,
  // A new file of the copy's own, written from the source chunk by chunk
  // through `write`. Wine keeps none of the above, and there the loop
  // costs less than its CopyFileExW, which asks the mount manager, another
  // process, for the volume of each file.
  kLoop,
};

// The calls a copy makes that tests replace to fail them, and the point
// it tells as it passes each step (null: nobody listens). `rename` gives
// the open file the target's name (SetFileInformationByHandle with
// FileRenameInfo), replacing an existing target only when told to. `fill`
// says how the temporary is filled, `system_copy` is the system's copy
// that kSystemCopy calls. `flush` puts a file's data, or a folder's
// names, on the disk (FlushFileBuffers).
struct CopyCalls {
  BOOL(WINAPI* write)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
  BOOL(WINAPI* rename)(HANDLE file, LPCWSTR target, BOOL replace);
  void (*reached)(CopyStep);
  FillWay fill;
  BOOL(WINAPI* system_copy)
  (LPCWSTR source, LPCWSTR target, LPPROGRESS_ROUTINE progress, LPVOID context,
   LPBOOL cancel, DWORD flags);
  BOOL(WINAPI* flush)(HANDLE file);
};

// The calls the system makes, and the ones copies use now. The system's
// fill is kSystemCopy on Windows and kLoop under Wine.
extern const CopyCalls kSystemCopyCalls;
CopyCalls& ActiveCopyCalls();

}  // namespace tw::win32
