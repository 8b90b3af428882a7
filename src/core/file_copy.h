// The one place where the library copies file content.
#pragma once

#include <string>

namespace tw {

// Copies source onto destination, replacing an existing destination unless
// fail_if_exists. Texts equal byte for byte answer true without a copy.
bool CopyOneFile(const std::string& source, const std::string& destination,
                 bool fail_if_exists);

}  // namespace tw
