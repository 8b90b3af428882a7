// The temporaries that a killed copy left beside its targets. A copy names
// its temporary after its own process (TemporaryName), so any later copy
// into the same folder can tell one whose owner is gone, which nothing will
// ever finish or remove, from one that a running copy is still writing.
// How often a folder is looked at is the rule of DueForLeftoverLook.
//
// What is not guaranteed: a process id that the system has given again to
// a live process keeps its leftover in place until that process ends too;
// a copy running in another process-id namespace (a container sharing the
// folder) looks gone, and losing its temporary makes that copy fail, never
// a target half-written.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/leftover_looks.h"
#include "platform/posix/posix_internal.h"
#include "platform/temporary_name.h"

namespace tw::posix {
namespace {

std::uint64_t MonotonicMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

// Gone for certain: no process of that id exists for this one to signal.
// Being refused the signal (EPERM) means it exists.
bool OwnerIsGone(std::uint32_t owner) {
  if (owner > static_cast<std::uint32_t>(INT_MAX)) return false;
  const pid_t pid = static_cast<pid_t>(owner);
  if (pid == ::getpid()) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

int RemoveLeftovers(const std::string& folder) {
  const int descriptor =
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  DIR* listing = ::fdopendir(descriptor);
  if (listing == nullptr) {
    ::close(descriptor);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::uint32_t owner = 0;
    if (!ParseTemporaryName(entry->d_name, &owner) || !OwnerIsGone(owner))
      continue;
    // Only what a copy makes, a plain file; the name is one component of
    // this folder, looked at and removed through the folder itself.
    struct stat own;
    if (::fstatat(descriptor, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(own.st_mode))
      continue;
    if (::unlinkat(descriptor, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(listing);
  return removed;
}

void LookForLeftovers(const std::string& folder) {
  if (DueForLeftoverLook(folder, MonotonicMs())) RemoveLeftovers(folder);
}

}  // namespace tw::posix
