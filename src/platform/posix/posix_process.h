// Which process the POSIX backend runs in, and when a process began.
#pragma once

#include <sys/types.h>

#include "platform/process_identity.h"

namespace tw::posix {

// Process pid as temporary names tell it (temporary_name.h): its start is
// the start time /proc gives, in clock ticks since boot, or 0 unknown.
ProcessIdentity IdentityOf(pid_t pid);

}  // namespace tw::posix
