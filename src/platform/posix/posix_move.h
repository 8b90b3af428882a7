// The move of the POSIX backend.
#pragma once

#include <string>

#include "platform/system_error.h"

namespace tw::posix {

// FileSystem::Move (MoveFileA) on POSIX paths.
Win32Result MovePath(const std::string& from, const std::string& to);

}  // namespace tw::posix
