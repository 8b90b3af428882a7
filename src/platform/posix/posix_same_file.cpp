/*
 * Compares device and inode together, since inode numbers repeat across devices.
 */
#include "platform/posix/posix_same_file.h"

namespace tw::posix {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace tw::posix
