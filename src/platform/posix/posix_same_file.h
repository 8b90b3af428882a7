// Whether two statuses are of one file.
#pragma once

#include <sys/stat.h>

namespace tw::posix {

// Whether two statuses are of one file: the same device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

}  // namespace tw::posix
