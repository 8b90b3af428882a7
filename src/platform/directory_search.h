// A directory search as the file system seam hands it out: what it lists
// of each entry, and how the calls on a listed entry name it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system_error.h"

namespace tw {

// Whether a search may enter a folder that is itself a link. The tree
// deletion refuses, so that it never walks out of the tree it deletes.
enum class LinkPolicy { kFollow, kRefuseLink };

// How much of each entry a search reads. kFull gives every attribute, as
// FindFirstFileA does. With kKinds a backend that would pay a call per entry
// for the marks a file keeps beside its kind (the read-only bit, the hidden
// and system marks) may leave them unread for plain files and folders,
// saying so in the entry; a name that hides the entry still shows. The
// folder copy lists this way: each copy checks its source's marks when it
// opens the source (CopyWhen::kIfVisible).
enum class SearchDetail { kFull, kKinds };

// One entry of a directory search, as the backend found it.
struct FoundEntry {
  // The bytes of the entry's name; the enumerator copies them at once.
  const char* name = nullptr;
  std::size_t name_length = 0;
  std::uint32_t attributes = 0;
  // The entry's file id where the backend knows one (0 where not): handed
  // back with the entry, it tells the entry from another that took its name
  // since it was listed.
  std::uint64_t id = 0;
  // Listed with SearchDetail::kKinds and its marks left unread: of the
  // attributes only the kind (kDirectory) and a hiding name are known, and
  // the id is 0.
  bool marks_unread = false;
};

// An open directory search; only the backend that opened it looks inside.
// A search that refuses links holds its folder open for as long as it runs.
class SearchHandle {
 public:
  virtual ~SearchHandle() = default;
};

// An entry that an open search listed, named the way the calls on it take
// it: the search, which holds the searched folder open, and the entry's name
// in that folder, one path component that the caller has checked. `path`
// spells the same entry as the searched folder, a backslash and the name;
// backends work out their answers' errors from it, and the test seam records
// it, but no backend reaches the entry through it.
struct ListedEntry {
  SearchHandle* search;
  const char* name;
  const char* path;
  std::uint64_t id;  // as FoundEntry gave it
};

// How a directory search began: the open search, or null with the cause of
// its finding nothing (ERROR_FILE_NOT_FOUND for a folder that holds no
// match, as FindFirstFileA has it).
struct SearchStart {
  SearchHandle* search = nullptr;
  SystemError cause;
};

}  // namespace tw
