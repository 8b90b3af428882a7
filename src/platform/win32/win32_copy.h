// The Win32 backend's file copy, alone and as a batch makes it: none of this
// is seen by the core, which knows only platform.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/win32/win32_copy_data.h"

namespace tw::win32 {

// CopyFileA's answers, with a target that is never half-written: the new
// content is written beside the target and takes its name only when whole.
// `progress`, when given, is told of the bytes as they are written.
Win32Error CopyFileReplacing(const char* existing, const char* target,
                             bool fail_if_exists,
                             CopyProgress* progress = nullptr);

class TargetNames;
class EarlierTargets;
class StandingReaders;

// What the process's copies made alone (CopyFileReplacing) last found of a
// standing reader on their targets; a test sets it back between cases.
StandingReaders& SingleCopiesStandingReaders();

// What the copies of a batch that one thread makes share: the names each
// target folder held as the batch listed them (a target not among them is
// not looked at before it is written), the buffer for the bytes, whether
// temporaries are flushed before their renames (the folders are the
// batch's to flush), and what the batch found of standing readers.
struct BatchThread {
  TargetNames& names;
  ChunkBuffer& chunk;
  bool flush;
  StandingReaders& standing;
};

// One copy of a batch, as CopyFileA(existing, target, false) makes it, on
// the wide paths WidePath made of the host's texts when the copy was told
// (a listed name's stand-in lasts only as long as its search): a hidden
// source is passed over (kNone, nothing made) when `when` says so, told by
// the source opened for the copy. `standing_seen` tells that a look made
// ahead found a standing reader on the target.
Win32Error CopyForBatch(const std::wstring& existing,
                        const std::wstring& target, CopyWhen when,
                        const BatchThread& thread, bool standing_seen);

// A copy of a batch written ahead of its naming, on another thread: its
// temporary whole beside the target, with the source's time and
// attributes. Destroyed unnamed, it removes its temporary.
class WrittenCopy {
 public:
  virtual ~WrittenCopy() = default;
};

// Why a copy was not written ahead, to be made at its turn.
enum class AtItsTurn {
  kNo,
  // An earlier copy of the batch may reach it.
  kReached,
  // A standing reader holds its target (StandingReaders).
  kStandingSeen,
};

// CopyForBatch in two halves, for a copy written ahead of its naming on
// another thread: WriteForBatch up to the rename (*written stays null for a
// source passed over, or on failure), NameWritten the rename. With the
// thread's `flush`, FlushWritten puts the temporary on the disk between
// the two, on whichever thread the batch likes. A copy that an
// earlier copy of the batch may reach (`earlier`, fed the targets told so
// far) is not written (*at_its_turn). The source is closed once read; at the
// naming, a source or an existing target found changed since it was written
// makes NameWritten answer false: the copy is then made again at its turn,
// as CopyForBatch makes it. Otherwise *answer is CopyForBatch's.
Win32Error WriteForBatch(const std::wstring& existing,
                         const std::wstring& target, CopyWhen when,
                         const BatchThread& thread, EarlierTargets& earlier,
                         std::unique_ptr<WrittenCopy>* written,
                         AtItsTurn* at_its_turn);
Win32Error FlushWritten(WrittenCopy& written);
bool NameWritten(WrittenCopy& written, Win32Error* answer);

}  // namespace tw::win32
