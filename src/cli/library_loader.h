// Where the tool finds the library: on Windows the DLL by its file name, as
// a legacy host loads it; natively the shared object it was linked with.
#pragma once

#include <string>

#include "cli/exports.h"

namespace tarnwick_cli {

// Fills every pointer and answers true, or answers false with a one-line
// reason in `error`.
bool LoadExports(Exports* exports, std::string* error);

}  // namespace tarnwick_cli
