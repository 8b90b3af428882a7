// The copy of one file on POSIX paths, whole or made but for its name.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/copy_options.h"
#include "platform/posix/posix_target_refusals.h"
#include "platform/system_error.h"

namespace tw::posix {

// How a copy is made: made by the named constructors below, each for one
// kind of caller, so that no caller spells the options out by position.
// The folders of a batch's own for its new files (posix_batch_folders.h).
class BatchFolders;

struct PrepareOptions {
  // A copy of its own, as CopyFileA makes it.
  static PrepareOptions Alone(bool fail_if_exists,
                              CopyProgress* progress = nullptr);
  // A copy of a batch, made at its naming on the calling thread; the batch
  // never fails on an existing target.
  static PrepareOptions InBatch(CopyWhen when, TargetRefusals* refusals,
                                BatchFolders* folders = nullptr);
  // The same copy made ahead of its naming instead.
  PrepareOptions MadeAhead() const;
  // The same copy with its target looked at first or not.
  PrepareOptions LookingAtTarget(bool look) const;

  bool fail_if_exists = false;
  CopyProgress* progress = nullptr;
  // Made on a thread of its own ahead of its naming: the leftovers beside
  // the target are the naming thread's to look for, an existing target is
  // held open from its check to the naming, and a replacing copy's data is
  // sent on its way at once.
  bool ahead = false;
  // Whether the target is looked at (and, existing, checked; ahead, held)
  // before the content is made. Else the link that names the copy tells
  // whether it exists, and NameAhead checks it then: a look by another
  // thread than the naming one waits on the same folder's lock as the
  // naming, and the look at an absent target is a call of its own.
  bool look_at_target = true;
  // Only if visible, a source that is hidden is passed over (PassesOver):
  // its marks are read from the open source, and a source that cannot be
  // copied is passed over all the same when it turns out hidden.
  CopyWhen when = CopyWhen::kAlways;
  // The batch's memory of what the targets' file systems refused; without
  // one, each copy asks again.
  TargetRefusals* refusals = nullptr;
  // The batch's own folders for new files; without them, a new file is
  // made unnamed where the file system allows.
  BatchFolders* folders = nullptr;
  // What is put on the disk so that the copy survives a power cut
  // (posix_flush.h): the new file's data before its naming and, for a copy
  // of its own, the target's folder after it; by default, whatever the
  // target's file system and the durability setting ask for a copy of its
  // own. A batch gives the folder's flush, once for all its copies, and
  // may give the data's, for a run of copies made ahead at once.
  enum class Flush { kAsAlone, kNothing, kData, kDataAndFolder };
  Flush flush = Flush::kAsAlone;
  // The same copy with this flush.
  PrepareOptions Flushing(Flush what) const;
};

// CopyFileA on POSIX paths; with progress, the data goes in pieces, each
// told to it. When made is given and the copy succeeds, it holds the status
// of the file made, for a caller that may have to remove it again (a move
// whose source cannot be removed).
Win32Result CopyPath(const std::string& source, const std::string& target,
                     bool fail_if_exists, CopyProgress* progress = nullptr,
                     struct stat* made = nullptr);
// The same with options of a copy made at its turn that looks at its
// target first (Alone or InBatch, as they are made).
Win32Result CopyPath(const std::string& source, const std::string& target,
                     const PrepareOptions& options,
                     struct stat* made = nullptr);

// A copy made but for its name: the new file whole, with the source's
// mode, last-write time and user attributes, and what the look at the
// target found. Discarded unnamed, it leaves nothing behind.
class PreparedCopy {
 public:
  PreparedCopy();
  ~PreparedCopy();
  PreparedCopy(PreparedCopy&&) noexcept;
  PreparedCopy& operator=(PreparedCopy&&) noexcept;

  struct Parts;

  // Made ahead, nothing was made: the source is to be read at its turn,
  // after the copies before it are named (see PrepareCopy).
  bool WaitsForItsTurn() const { return waits_for_its_turn_; }

 private:
  friend Win32Result PrepareCopy(const std::string&, const std::string&,
                                 const PrepareOptions&, PreparedCopy*);
  friend bool NameAhead(PreparedCopy&, const std::string&, bool*);
  friend Win32Result CopyPath(const std::string&, const std::string&,
                              const PrepareOptions&, struct stat*);
  // What was made and not named goes when the copy ends or is replaced:
  // a discarded copy leaves nothing behind.
  void DiscardUnnamed();

  std::unique_ptr<Parts> parts_;
  bool passed_over_ = false;  // a hidden source, asked for if visible
  bool waits_for_its_turn_ = false;
};

// CopyFile up to the naming; answers as CopyFile answers, kNone for a
// source passed over (then nothing is made and NameAhead names nothing).
// Made ahead, a source whose name is in the target's folder or that is
// reached through a link is not read at all: it answers kNone and the copy
// waits for its turn, since a copy before it in the batch may replace what
// its path leads to.
Win32Result PrepareCopy(const std::string& source, const std::string& target,
                        const PrepareOptions& options, PreparedCopy* copy);

// Names a prepared copy, when what decides still holds at the naming: the
// target absent, or an existing file that nothing refuses (the same one,
// when it was held). False, with nothing named, when the copy has to be
// made again from the start; true, naming nothing, for one passed over.
// found_existing is set when the target turned out to exist though it was not
// looked at, or absent, ahead.
bool NameAhead(PreparedCopy& copy, const std::string& target,
               bool* found_existing);

}  // namespace tw::posix
