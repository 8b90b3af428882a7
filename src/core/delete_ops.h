// Deleting a file, a folder, and a folder with everything below it. These
// operations are the library's own and are not exported.
#pragma once

#include <string>

namespace tw {

// Deletes one file; a read-only file only after the user said Yes.
bool DeleteOneFile(const std::string& path);

// Removes one folder; one that is not empty, or whose removal is refused,
// goes to DeleteFolderTree.
bool RemoveFolder(const std::string& path);

// Deletes the folder with every file and folder below it, hidden ones
// included, asking before it forces a read-only file or folder. A link
// inside the tree is removed as a link: what it points to is never entered.
// True only when the folder went at the first attempt.
bool DeleteFolderTree(const std::string& path);

}  // namespace tw
