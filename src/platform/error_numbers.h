// The Win32 number that stands for a runtime-library errno value, as the
// Windows calls behind _mkdir, _unlink and _rmdir report it. Both backends
// name the cause of a failed runtime call with it.
#pragma once

#include <cstdint>

namespace tw {

std::uint32_t Win32FromRuntime(int runtime_error);

}  // namespace tw
