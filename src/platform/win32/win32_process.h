// Which process the Win32 backend runs in, and when a process began.
#pragma once

#include <cstdint>

namespace tw::win32 {

// When process was created (GetProcessTimes), 0 when it cannot be asked:
// the start that temporary names carry (temporary_name.h).
std::uint64_t StartOf(void* process);

}  // namespace tw::win32
