// The one walk over the entries directly in a folder. Every operation that
// joins an entry's name to a folder (the folder copy, the tree deletion, the
// subfolder move) lists through it, so that a name read from the disk is
// checked here, once, before anything is joined to it. (The listed copy
// walks no folder: its elements are the host's own paths, and what follows
// an element's last separator is joined as the host spelled it.)
//
// A listed name is outside input: on Linux it may hold a backslash, which the
// backend reads as a separator, so "\..\..\victim.txt" joined to a folder
// would name a file two levels above it, and "lnk\victim" a file through the
// link lnk. A name that is not one path component (IsOneComponent) is never
// handed to the operation: the walk stops at it or passes over it, and says
// so in its outcome.
//
// The threat model of the tree deletion, for both backends.
// - Against whom: another local program running with the rights of the user
//   that runs the deletion (or fewer), which renames, replaces or swaps for
//   a link (a symbolic link, a junction) any folder or file of the tree
//   while the walk runs, and which may also put names holding separators
//   on the disk. Programs with more rights (administrators, root), the
//   kernel and the file system are trusted.
// - Guaranteed: nothing outside the folder the walk was given is deleted
//   or made writable. Every deletion, removal and permission change acts on
//   an entry of a folder the walk itself holds open (the seam's calls on a
//   listed entry take the open search, never a path), named by a checked
//   one-component name. A folder is opened without following a link, from
//   the folder above it as held, and entered only when it is no link or
//   reparse point and is the very folder its parent listed (the same file
//   id), so a folder swapped for a link, or for another folder renamed into
//   its place, is not entered; a link is removed as a link.
// - Not guaranteed: that the tree is gone afterwards (entries renamed into,
//   out of or within an open folder are missed, met late, or left, and the
//   deletion then answers false or tells of a missing source); that an
//   entry moved into an open folder of the tree from outside meanwhile is
//   spared (it is inside by then); that a file that took a listed file's
//   name is spared (natively the name is unlinked in the held folder, with
//   no way to unlink by descriptor); anything about the folder given
//   itself, whose path is taken as the caller spelled it and only refused
//   when it is a link; and other names of a hard-linked file.
// How the backends keep it: natively openat/fstatat/unlinkat on the
// search's folder descriptor, O_NOFOLLOW, and the inode the listing gave.
// On Win32 each folder is held by a handle opened with
// FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS and without
// FILE_SHARE_DELETE, so no Windows program can rename or replace it while
// it is walked, and it is listed and acted on through ntdll's
// handle-relative calls, checking file ids (win32/win32_held_folder.h says why
// the hold alone is not enough).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/walk_rules.h"
#include "platform/platform.h"

namespace tw {

// What the walk does at a name that is not one path component.
enum class AtBadName { kStop, kPassOver };

// One entry the walk hands to the operation; its name is one component.
struct WalkEntry {
  const std::string& name;
  // The searched folder, a backslash and the name.
  const std::string& path;
  std::uint32_t attributes;
  // The same entry as the open search listed it, for the calls that act on
  // it in the folder that search holds open.
  ListedEntry listed;
  // Listed with SearchDetail::kKinds, and only the kind and a hiding name
  // known (see FoundEntry).
  bool marks_unread;

  bool IsFolder() const { return (attributes & attribute::kDirectory) != 0; }
  bool IsLink() const { return (attributes & attribute::kReparsePoint) != 0; }
};

enum class Visit { kGoOn, kStop };

struct WalkPlan {
  // The folder as the caller spells it; the search is folder + "\*.*".
  std::string folder;
  WalkTakes takes = WalkTakes::kEverything;
  AtBadName at_bad_name = AtBadName::kStop;
  LinkPolicy links = LinkPolicy::kFollow;
  SearchDetail detail = SearchDetail::kFull;
  // When set, the folder is this entry of an open search (a subfolder met by
  // an outer walk), searched through that search and never as a link.
  const ListedEntry* listed = nullptr;
};

struct WalkOutcome {
  bool stopped = false;   // a visit answered kStop, or a bad name stopped it
  bool bad_name = false;  // at least one name was not one component
  std::string first_bad_name;
  // The folder could not be listed, for a cause other than its absence: the
  // walk visited nothing, and the cause says why. A missing folder, or a
  // name no folder can have (ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE),
  // lists nothing and is no failure.
  bool listing_failed = false;
  SystemError listing_cause;
};

// Visits the entries of the plan's folder that it takes, in the order the
// file system lists them; a folder that cannot be searched has none.
WalkOutcome WalkFolder(const WalkPlan& plan,
                       const std::function<Visit(const WalkEntry&)>& visit);

}  // namespace tw
