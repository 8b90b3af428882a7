// The folder test and the creation of a folder with all of its missing
// parents.
#pragma once

#include <string>

namespace tw {

// True when the path names an existing folder, whatever its other
// attributes; false for a file, a missing entry and a failed query.
bool FolderExists(const std::string& path);

// Creates the folder and every missing folder above it, top down. True when
// the folder was made or an entry of that name exists already.
bool CreateFolder(const std::string& path);

}  // namespace tw
