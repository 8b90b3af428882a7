// The two batch copies: a host's list of files into one folder, and the
// visible files directly in one folder into another. Both create a missing
// destination first and stop at the first copy that fails, keeping the
// copies made before it.
#pragma once

#include <string>

#include "tarnwick.h"

namespace tw {

bool CopyListedFiles(const std::string& destination_folder,
                     const TarnwickPathArray& sources);

bool CopyFolderFiles(const std::string& destination_folder,
                     const std::string& source_folder);

}  // namespace tw
