// Moving a file or folder, and the visible subfolders of one folder into
// another. These operations are the library's own and are not exported.
#pragma once

#include <string>

namespace tw {

// Moves source to target. A missing target folder is created and an
// existing target file replaced (a read-only one after Yes), each at most
// once per call; the old target is kept whenever the move does not happen.
bool MoveOneFile(const std::string& source, const std::string& target);

// Moves every visible subfolder directly in source_folder into
// destination_folder; files and hidden subfolders stay. False when a
// subfolder could not be moved (the others are moved all the same).
bool MoveSubfolders(std::string source_folder, std::string destination_folder);

}  // namespace tw
