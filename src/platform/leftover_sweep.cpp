#include "platform/leftover_sweep.h"

#include "platform/process_identity.h"
#include "platform/temporary_name.h"

namespace tw {
namespace {

// In a batch's folder whose maker has ended (of_ended_batch), every
// temporary of this user's goes; a batch's folder holds none of its own.
int Sweep(LeftoverListing& listing, bool of_ended_batch) {
  int removed = 0;
  while (const char* name = listing.Next()) {
    ProcessIdentity maker;
    if (ParseTemporaryName(name, &maker)) {
      if (listing.IsOwn(LeftoverListing::Kind::kFile) &&
          (of_ended_batch || MakerHasEnded(maker)) && listing.RemoveFile())
        ++removed;
      continue;
    }
    if (of_ended_batch || !ParseTemporaryFolderName(name, &maker) ||
        !listing.IsOwn(LeftoverListing::Kind::kFolder) || !MakerHasEnded(maker))
      continue;
    const std::unique_ptr<LeftoverListing> inside = listing.ListFolder();
    if (inside == nullptr) continue;
    removed += Sweep(*inside, true);
    if (listing.RemoveFolder()) ++removed;
  }
  return removed;
}

}  // namespace

int RemoveTemporaries(LeftoverListing& listing) {
  return Sweep(listing, false);
}

}  // namespace tw
