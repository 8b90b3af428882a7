#include "platform/posix/posix_new_file_way.h"

#include <linux/magic.h>

namespace tw::posix {
namespace {

NewFileWay forced_way = NewFileWay::kBySystem;

}  // namespace

NewFileWay NewFileWayFor(long file_system_type, bool replacing) {
  if (forced_way != NewFileWay::kBySystem) return forced_way;
  // xfs: an unnamed file and its link cost more than a named file made in
  // a folder of the thread's own and renamed into place, new or replacing.
  // btrfs: the link of an unnamed file is the fastest new name, while a
  // rename over an old target costs less from a folder of the thread's own
  // than from the target's folder, whose lock the naming holds.
  // FUSE: every call is a round trip, and the target folder's lock is
  // held for the whole of each one that makes, links or removes a name in
  // it, so a file made in the target's folder keeps the naming waiting for
  // three round trips; made in a folder of the thread's own, for none.
  if (file_system_type == XFS_SUPER_MAGIC ||
      file_system_type == FUSE_SUPER_MAGIC)
    return NewFileWay::kInBatchFolder;
  if (file_system_type == BTRFS_SUPER_MAGIC && replacing)
    return NewFileWay::kInBatchFolder;
  return NewFileWay::kUnnamed;
}

void ForceNewFileWay(NewFileWay way) { forced_way = way; }

}  // namespace tw::posix
