// A file system of a given type mounted for a test: tmpfs, or xfs and btrfs
// on a small sparse loop file, each in a scratch folder of its own and
// unmounted and removed with it. Mounting takes root, and the loop file
// systems take their mkfs tools; where either is missing, Why() says so
// and the test skips with that line.
#pragma once

#include <string>

#include "support/scratch.h"

namespace tw_test {

class MountedFileSystem {
 public:
  // type is "tmpfs", "xfs" or "btrfs".
  explicit MountedFileSystem(const std::string& type);
  ~MountedFileSystem();
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  bool Mounted() const { return mounted_; }
  // Why it is not mounted.
  const std::string& Why() const { return why_; }
  // The mounted folder.
  const std::string& path() const { return mount_point_; }

 private:
  bool MakeOnLoopFile(const std::string& type);

  ScratchFolder scratch_;
  std::string mount_point_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace tw_test
