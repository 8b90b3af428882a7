// Which side of a failed copy its cause is about.
#pragma once

#include <string>

#include "platform/copy_options.h"

namespace tw::posix {

// The side a copy of source onto target (POSIX paths) that failed with the
// errno value `cause` failed on.
CopySide SideOfCopyFailure(const std::string& source, const std::string& target,
                           int cause);

}  // namespace tw::posix
