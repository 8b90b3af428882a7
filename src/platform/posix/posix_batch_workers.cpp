// How many threads a batch makes its copies ahead on: what TARNWICK_THREADS
// asks for, or else what suits the file system of its targets, never more
// than the process's CPUs allow.
#include "platform/posix/posix_batch_workers.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/posix/posix_standard_error.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {

unsigned AllowedCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

namespace {

// Told once for the process: every batch would otherwise repeat it.
std::atomic<bool> unread_threads_told{false};

}  // namespace

void TellUnreadThreads(const std::string& setting) {
  if (unread_threads_told.exchange(true)) return;
  WriteStandardError("tarnwick: TARNWICK_THREADS \"" + setting +
                     "\" is not a count of threads (0 or more): the file "
                     "system's default is used\n");
}

int DefaultWorkersFor(const std::string& first_target, long type) {
  struct stat status;
  const bool replacing = ActiveSystemCalls().fstatat(
                             AT_FDCWD, first_target.c_str(), &status, 0) == 0;
  return BatchWorkers("", AllowedCores(),
                      WorkersForFileSystem(type, replacing));
}

int WorkersForFileSystem(long type, bool replacing) {
  // A file system in memory names a file in a few microseconds, so the
  // naming thread keeps up with four threads filling the files. On a disk
  // (ext4, xfs, btrfs here) the naming, which waits on the folder's
  // journal, and the flush of each run of copies bound the batch from two
  // threads on, and more only contend for the journal: 20,000 small files
  // on xfs took 0.58 s on two threads, 0.66 s on four. Replacing on ext4
  // is the exception: each thread's truncation of the old file's blocks
  // waits on the journal while the others go on, 1.71 s on eight threads
  // against 2.55 s on two. On a FUSE mount every call is a round trip: a
  // thread waits for about seven of them for each file it makes in its own
  // folder (the creation, the data, the time, the status, the flush, the
  // removal of its temporary name), the naming thread for two (the look-up
  // and the link), so four keep the naming busy.
  if (type == TMPFS_MAGIC || type == RAMFS_MAGIC || type == FUSE_SUPER_MAGIC)
    return 4;
  if (type == EXT4_SUPER_MAGIC && replacing) return 8;
  return 2;
}

bool ThreadsSettingIsACount(const std::string& setting) {
  if (setting.empty()) return false;
  char* end = nullptr;
  const long asked = std::strtol(setting.c_str(), &end, 10);
  return end != setting.c_str() && *end == '\0' && asked >= 0;
}

int BatchWorkers(const std::string& setting, unsigned cores, int by_default) {
  int wanted = by_default;
  if (ThreadsSettingIsACount(setting)) {
    const long asked = std::strtol(setting.c_str(), nullptr, 10);
    wanted = asked > 1024 ? 1024 : static_cast<int>(asked);
  }
  // 0 and 1 both ask for the copies one at a time.
  if (wanted <= 1) return 0;
  const int spare = cores > 1 ? static_cast<int>(cores - 1) : 0;
  return wanted < spare ? wanted : spare;
}

}  // namespace tw::posix
