// Which side a failed CopyFileA failed on.
#pragma once

#include "platform/copy_options.h"
#include "platform/system_error.h"

namespace tw::win32 {

// The side a CopyFileA(source, target) that answered `cause` failed on.
CopySide SideOfCopyFailure(const char* source, const char* target,
                           Win32Error cause);

}  // namespace tw::win32
