// What the earlier copies of a batch may have written, so that a copy is
// written ahead of its naming only when none of them can change what it
// reads or where it writes.
//
// One copy at a time, a copy reads its source after every earlier copy has
// replaced its target: a source that is an earlier target (named by another
// spelling, or reached through a link or a folder that is a link) reads the
// new content. A copy written ahead would read the old one. So a copy is
// written ahead only when its source is no file of any earlier copy's target
// folder and lies in no such folder, both compared by the file's identity
// (its file id), not its spelling; and when its target is no earlier copy's
// target. Anything else is made at its turn, as one copy at a time makes it.
//
// The identities are taken from one listing of each target folder, made
// when the folder's first copy is told, before any copy into it is named.
// An id shared by two volumes only costs a copy made at its turn.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tw::win32 {

// The threads that write a batch ahead share one.
class EarlierTargets {
 public:
  // Records the target of the copy told next, and answers whether it may
  // be written ahead as far as its target goes: false when an earlier copy
  // has the same target, or its folder could not be listed.
  bool Add(const std::wstring& target);
  // Whether the source's folder, at the wide path `source`, is none of the
  // earlier copies' target folders: asked before the source is opened, so
  // that no source in a target folder is ever held open by the batch.
  bool FolderUnreached(const std::wstring& source);
  // Whether the source, opened for reading, is none of the files that were
  // in the earlier copies' target folders (a link to one, under Wine a
  // symbolic link opened as the file it names). The open is a moment long;
  // a rename it refuses meanwhile is tried again at once.
  bool FileUnreached(HANDLE source) const;

 private:
  void List(const std::wstring& folder_part);
  bool FolderIsATarget(const std::wstring& folder_part);

  mutable std::mutex mutex_;
  std::unordered_set<std::wstring> targets_;  // upper-case spellings
  std::unordered_set<std::wstring> listed_;   // target folders listed
  std::unordered_set<std::uint64_t> ids_;     // their entries, themselves
  bool unknown_ = false;  // a target folder could not be listed whole
  // Source folders already compared, and what the comparison found.
  std::wstring source_folder_;
  bool source_folder_is_target_ = true;
};

}  // namespace tw::win32
