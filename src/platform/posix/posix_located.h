// Where a call lands: a folder descriptor and a name in it.
#pragma once

#include <string>

#include "platform/directory_search.h"

namespace tw::posix {

// A folder descriptor and a name in it. A call on a path goes through the
// current folder; a call on an entry of an open search goes through the
// folder that search opened, never through the path again, so that a folder
// swapped for a link in the meantime cannot redirect the deletions of a
// tree walk out of the tree.
struct Located {
  int folder;  // AT_FDCWD for a path
  std::string name;
};

// A path, through the current folder.
Located AtPath(std::string posix_path);

// An entry of an open search, in the folder that search opened.
Located InSearch(const ListedEntry& entry);

}  // namespace tw::posix
