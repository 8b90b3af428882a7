// What a copy flushes, and how (posix_flush.h).
#include "platform/posix/posix_flush.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include "platform/durability.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_environment.h"

namespace tw::posix {
namespace {

constexpr long kFlushableFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool KeepsADisk(long type) {
  return type != TMPFS_MAGIC && type != RAMFS_MAGIC;
}

// Each answers 0 or the errno value.
int SyncThrough(const std::string& folder, int (*flush)(int)) {
  const SystemCalls& calls = ActiveSystemCalls();
  Descriptor opened(
      calls.openat(AT_FDCWD, folder.c_str(), kFlushableFolder, 0));
  if (opened.get() < 0) {
    // A folder that may be written but not read cannot be opened to be
    // flushed: the whole machine is, rather than nothing.
    if (errno != EACCES) return errno;
    calls.sync();
    return 0;
  }
  return flush(opened.get()) == 0 ? 0 : errno;
}

}  // namespace

DataFlush DataFlushFor(long type) {
  if (!FlushesCopies(Environment("TARNWICK_DURABLE"), KeepsADisk(type)))
    return DataFlush::kNone;
  return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC ||
                 type == BTRFS_SUPER_MAGIC
             ? DataFlush::kByRun
             : DataFlush::kEachFile;
}

long FileSystemTypeOf(const std::string& folder) {
  struct statfs file_system;
  return ActiveSystemCalls().statfs(folder.c_str(), &file_system) == 0
             ? file_system.f_type
             : 0;
}

DataFlush DataFlushInto(const std::string& folder) {
  // Unknown (0), each file is flushed unless the setting says otherwise.
  return DataFlushFor(FileSystemTypeOf(folder));
}

bool MayFlushCopies() {
  return FlushesCopies(Environment("TARNWICK_DURABLE"), true);
}

int FlushNames(const std::string& folder, bool its_own_name) {
  const SystemCalls& calls = ActiveSystemCalls();
  int error = SyncThrough(folder, calls.fsync);
  if (error == 0 && its_own_name)
    error = SyncThrough(folder + "/..", calls.fsync);
  return error;
}

int FlushFileSystemOf(const std::string& folder) {
  return SyncThrough(folder, ActiveSystemCalls().syncfs);
}

}  // namespace tw::posix
