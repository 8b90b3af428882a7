// The Win32 number that stands for a runtime-library errno value, as the
// Windows calls behind _mkdir, _unlink and _rmdir report it. Both backends
// name the cause of a failed runtime call with it.
#pragma once

#include "platform/system_error.h"

namespace tw {

Win32Error Win32FromRuntime(RuntimeError error);

// The runtime number that msvcrt answers for a Win32 number met by a
// deletion or an attribute change (_unlink, _chmod): what a backend that
// does those jobs with other calls answers in the runtime family.
RuntimeError RuntimeFromWin32OfDeletion(Win32Error error);

}  // namespace tw
