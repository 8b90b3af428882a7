// The temporaries that a killed copy left beside its targets. A copy names
// its temporary after its own process (TemporaryName), so any later copy
// into the same folder can tell one whose maker is gone, which nothing will
// ever finish or remove, from one that a running copy is still writing.
// How often a folder is looked at is the rule of DueForLeftoverLook.
//
// Only what this library certainly made is removed: a plain file of this
// process's own user (never another user's file, even when this process
// may remove it, as root may), under a name that carries its maker's start
// time and a 64-bit unique part, whose maker has ended.
//
// What is not guaranteed: a copy running in another process-id namespace
// (a container sharing the folder) looks gone, and losing its temporary
// makes that copy fail, never a target half-written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/leftover_looks.h"
#include "platform/posix/posix_descriptor.h"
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

}  // namespace

int RemoveLeftovers(const std::string& folder) {
  FolderListing listing(Descriptor(ActiveSystemCalls().openat(
      AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)));
  if (!listing.Listed()) return 0;
  const uid_t user = ::geteuid();
  int removed = 0;
  while (const dirent* entry = listing.Next()) {
    ProcessIdentity maker;
    if (!ParseTemporaryName(entry->d_name, &maker)) continue;
    // The name is one component of this folder, looked at and removed
    // through the folder itself.
    struct stat own;
    if (ActiveSystemCalls().fstatat(listing.fd(), entry->d_name, &own,
                                    AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(own.st_mode) || own.st_uid != user || !ProcessIsGone(maker))
      continue;
    if (ActiveSystemCalls().unlinkat(listing.fd(), entry->d_name, 0) == 0)
      ++removed;
  }
  return removed;
}

void LookForLeftovers(const std::string& folder) {
  if (DueForLeftoverLook(folder, MonotonicMs())) RemoveLeftovers(folder);
}

}  // namespace tw::posix
