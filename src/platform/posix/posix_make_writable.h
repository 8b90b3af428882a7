// The write permission _chmod(_S_IWRITE) gives back: the owner's write bit.
#pragma once

#include <string>

#include "platform/posix/posix_located.h"
#include "platform/system_error.h"

namespace tw::posix {

// _chmod(_S_IWRITE) on a path, following a link, and on a located entry,
// which is held while its mode changes and refused when it is a link.
RuntimeResult MakeWritablePath(const std::string& posix_path);
RuntimeResult MakeWritableAt(const Located& at);

}  // namespace tw::posix
