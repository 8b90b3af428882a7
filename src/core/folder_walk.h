// The one walk over the entries directly in a folder. Every operation that
// joins an entry's name to a folder (the folder copy, the tree deletion, the
// subfolder move) lists through it, so that a name read from the disk is
// checked here, once, before anything is joined to it.
//
// A listed name is outside input: on Linux it may hold a backslash, which the
// backend reads as a separator, so "\..\..\victim.txt" joined to a folder
// would name a file two levels above it, and "lnk\victim" a file through the
// link lnk. A name that is not one path component (IsOneComponent) is never
// handed to the operation: the walk stops at it or passes over it, and says
// so in its outcome.
//
// What the tree deletion may rely on, on both backends, and against whom:
// the adversary is another local program, with the rights of the user that
// runs the walk, that renames, replaces or swaps for a link (a symbolic
// link, a junction) any folder of the tree while the walk runs.
// - Guaranteed: every deletion, removal and permission change acts on an
//   entry of a folder the walk itself opened, named by that open search and
//   a checked one-component name, never through the path text again; a
//   folder is opened without following a link, and one that is a link or
//   reparse point is not entered (the link itself is removed as a link).
//   So nothing outside the folder the walk was given is deleted or made
//   writable, however the tree is rearranged meanwhile.
// - Not guaranteed: that the tree is gone afterwards (entries renamed away,
//   into or out of an open folder, are missed or met late), that an entry
//   moved into the tree from outside meanwhile is spared (it is inside by
//   then), and anything about the folder given itself: its own path is taken
//   as the caller spelled it, and is only refused when it is a link.
//   Programs with more rights than the user (administrators, root) are out
//   of scope, and so are hard links, whose other names the walk cannot see.
// The backends keep this with handle-relative calls: openat/unlinkat on the
// search's folder descriptor natively, and on Win32 a folder handle opened
// with FILE_FLAG_OPEN_REPARSE_POINT and no FILE_SHARE_DELETE, listed and
// acted on through ntdll's handle-relative calls (win32.cpp says why).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace tw {

// The entries an operation takes. The walk passes over the others (and "."
// and "..") without looking at their names: an entry never taken is never
// joined either.
enum class WalkTakes { kEverything, kVisibleFiles, kVisibleFolders };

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
  // When set, the folder is this entry of an open search (a subfolder met by
  // an outer walk), searched through that search and never as a link.
  const ListedEntry* listed = nullptr;
};

struct WalkOutcome {
  bool stopped = false;   // a visit answered kStop, or a bad name stopped it
  bool bad_name = false;  // at least one name was not one component
  std::string first_bad_name;
};

// Visits the entries of the plan's folder that it takes, in the order the
// platform lists them; a folder that cannot be searched has none.
WalkOutcome WalkFolder(const WalkPlan& plan,
                       const std::function<Visit(const WalkEntry&)>& visit);

}  // namespace tw
