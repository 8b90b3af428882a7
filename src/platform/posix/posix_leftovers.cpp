// The POSIX side of the sweep of the temporaries that killed copies left
// beside their targets: the folder's listing and the calls on its entries.
// The rule of what goes is leftover_sweep.h's; "this user's own" is the
// entry's owner, so another user's file never goes, even when this process
// may remove it, as root may.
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

#include <memory>
#include <string>
#include <utility>

#include "platform/leftover_looks.h"
#include "platform/leftover_sweep.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_path_text.h"
#include "platform/temporary_name.h"

namespace tw::posix {
namespace {

std::uint64_t MonotonicMs() {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

// A folder's entries for the sweep (leftover_sweep.h), each looked at and
// removed through the folder itself.
class PosixLeftovers final : public LeftoverListing {
 public:
  PosixLeftovers(FolderListing listing, uid_t user)
      : listing_(std::move(listing)), user_(user) {}

  bool Listed() const { return listing_.Listed(); }

  const char* Next() override {
    const dirent* entry = listing_.Next();
    name_ = entry != nullptr ? entry->d_name : nullptr;
    return name_;
  }
  // Itself (S_IFREG, S_IFDIR), not a link to one.
  bool IsOwn(Kind kind) override {
    struct stat own;
    return ActiveSystemCalls().fstatat(listing_.fd(), name_, &own,
                                       AT_SYMLINK_NOFOLLOW) == 0 &&
           (own.st_mode & S_IFMT) ==
               (kind == Kind::kFile ? S_IFREG : S_IFDIR) &&
           own.st_uid == user_;
  }
  bool RemoveFile() override {
    return ActiveSystemCalls().unlinkat(listing_.fd(), name_, 0) == 0;
  }
  std::unique_ptr<LeftoverListing> ListFolder() override {
    auto inside = std::make_unique<PosixLeftovers>(
        FolderListing(Descriptor(ActiveSystemCalls().openat(
            listing_.fd(), name_,
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0))),
        user_);
    if (!inside->Listed()) return nullptr;
    return inside;
  }
  bool RemoveFolder() override {
    return ActiveSystemCalls().unlinkat(listing_.fd(), name_, AT_REMOVEDIR) ==
           0;
  }

 private:
  FolderListing listing_;
  uid_t user_;
  const char* name_ = nullptr;
};

}  // namespace

int RemoveLeftovers(const std::string& folder) {
  PosixLeftovers listing(
      FolderListing(Descriptor(ActiveSystemCalls().openat(
          AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0))),
      ::geteuid());
  if (!listing.Listed()) return 0;
  return RemoveTemporaries(listing);
}

void LookForLeftovers(const std::string& folder) {
  if (DueForLeftoverLook(folder, MonotonicMs())) RemoveLeftovers(folder);
}

void LookForLeftoversBeside(const std::string& target) {
  LookForLeftovers(FolderOf(target));
}

}  // namespace tw::posix
