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
// A batch's own folder of temporaries (posix_batch_folders.cpp) is removed
// the same way when its maker has ended: the temporaries in it of this
// user's, then the folder, which stays when anything else is in it.
//
// What is not guaranteed: a copy running in another process-id namespace
// (a container sharing the folder) looks gone, and losing its temporary
// makes that copy fail, never a target half-written.
#include "platform/posix/posix_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/leftover_looks.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/temporary_name.h"

namespace tw::posix {
namespace {

std::uint64_t MonotonicMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

// Whether the entry of folder named name is this user's own of the kind
// given (S_IFREG, S_IFDIR), itself and not a link to one.
bool IsOwn(int folder, const char* name, mode_t kind, uid_t user) {
  struct stat own;
  return ActiveSystemCalls().fstatat(folder, name, &own, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         (own.st_mode & S_IFMT) == kind && own.st_uid == user;
}

// The temporaries of this user's in the folder listed whose maker has
// ended, or every one in a batch's folder whose maker has ended
// (of_ended_batch). Each name is one component of the folder, looked at
// and removed through the folder itself. Answers how many went.
int RemoveTemporaries(FolderListing& listing, bool of_ended_batch, uid_t user) {
  int removed = 0;
  while (const dirent* entry = listing.Next()) {
    const char* name = entry->d_name;
    ProcessIdentity maker;
    if (ParseTemporaryName(name, &maker)) {
      if (IsOwn(listing.fd(), name, S_IFREG, user) &&
          (of_ended_batch || MakerHasEnded(maker)) &&
          ActiveSystemCalls().unlinkat(listing.fd(), name, 0) == 0)
        ++removed;
      continue;
    }
    // A batch's folder holds none of its own.
    if (of_ended_batch || !ParseTemporaryFolderName(name, &maker) ||
        !IsOwn(listing.fd(), name, S_IFDIR, user) || !MakerHasEnded(maker))
      continue;
    FolderListing inside(Descriptor(ActiveSystemCalls().openat(
        listing.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
        0)));
    if (!inside.Listed()) continue;
    removed += RemoveTemporaries(inside, true, user);
    if (ActiveSystemCalls().unlinkat(listing.fd(), name, AT_REMOVEDIR) == 0)
      ++removed;
  }
  return removed;
}

}  // namespace

int RemoveLeftovers(const std::string& folder) {
  FolderListing listing(Descriptor(ActiveSystemCalls().openat(
      AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)));
  if (!listing.Listed()) return 0;
  return RemoveTemporaries(listing, false, ::geteuid());
}

void LookForLeftovers(const std::string& folder) {
  if (DueForLeftoverLook(folder, MonotonicMs())) RemoveLeftovers(folder);
}

}  // namespace tw::posix
