// A write that goes on until all of its data is written.
#pragma once

#include <cstddef>

namespace tw::posix {

// Writes all of data, going on after short writes and interruptions;
// answers 0 or the errno value.
int WriteAll(int fd, const char* data, std::size_t size);

}  // namespace tw::posix
