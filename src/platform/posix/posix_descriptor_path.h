// Descriptors by name: the entry that reaches the very file a descriptor
// holds.
#pragma once

#include <string>

namespace tw::posix {

// The folder in /proc whose entries name this process's open descriptors:
// each reaches the very file its descriptor holds, even one opened for its
// path alone or made without a name.
inline constexpr char kProcessFds[] = "/proc/self/fd";

// The entry in kProcessFds of descriptor fd.
inline std::string DescriptorPath(int fd) {
  return std::string(kProcessFds) + "/" + std::to_string(fd);
}

}  // namespace tw::posix
