// The names a batch of copies found in a target folder when it first copied
// into it, so that a copy onto a name that was not there needs no look at
// the target before it is written.
//
// Under Wine a look at a name that does not exist is a pass over the whole
// folder: the file system is case-sensitive and Windows names are not, so
// Wine compares every entry before it answers "not found". The system's
// CopyFileA pays that for the name it creates; a copy that looks first, and
// then creates a temporary and renames it, pays it once more for each. One
// listing of the folder for the whole batch answers the look instead.
//
// The listing only decides when the target is looked at, never what the
// copy answers: a name made after the listing is found by the rename, which
// refuses to replace it, and the copy then makes CopyFileA's refusals before
// it replaces anything. A name taken for another's (the names are kept as
// hashes of their upper-case spelling) costs only the look it saves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::win32 {

class TargetNames {
 public:
  // True when `name` was not in the folder when the batch listed it, the
  // first time it was asked about that folder (or the first time since it
  // was asked about another). `folder_part` is the folder's wide path with
  // its trailing separator, as FolderPartLength cuts it. False whenever the
  // folder could not be listed.
  bool WasAbsent(const std::wstring& folder_part, std::wstring_view name);

 private:
  void List(const std::wstring& folder_part);

  std::wstring listed_;  // the folder whose names these are
  bool listed_whole_ = false;
  std::vector<std::uint64_t> hashes_;  // sorted
};

}  // namespace tw::win32
