// The sweep's rule, for both backends: which entries of a folder are the
// temporaries that killed copies left there, and what goes of them. A copy
// names its temporary after its own process (TemporaryName), so a later
// copy into the same folder can tell one whose maker has ended, which
// nothing will ever finish or remove, from one that a running copy is still
// writing. Only what this library certainly made goes: an entry of this
// user's own, itself and not a link, spelled exactly as a temporary is,
// whose maker has ended (MakerHasEnded). A batch's folder of temporaries
// whose maker has ended goes the same way: the temporaries in it of this
// user's, then the folder, which stays when anything else is in it.
//
// Each backend lists a folder and removes its entries with its own calls
// (LeftoverListing); how often a folder is looked at is the rule of
// DueForLeftoverLook.
#pragma once

#include <memory>

namespace tw {

// One folder's entries as a backend lists them, and its calls on them.
// Every call but Next is about the entry that Next gave last, which is one
// component of the listed folder, never a path.
class LeftoverListing {
 public:
  enum class Kind { kFile, kFolder };

  virtual ~LeftoverListing() = default;
  // The next entry's name, null at the end of the listing.
  virtual const char* Next() = 0;
  // Whether the entry is this user's own, of the kind, and not a link.
  virtual bool IsOwn(Kind kind) = 0;
  virtual bool RemoveFile() = 0;
  // The entry's own listing; null when it cannot be listed.
  virtual std::unique_ptr<LeftoverListing> ListFolder() = 0;
  // Removes the entry, a folder, when it is empty.
  virtual bool RemoveFolder() = 0;
};

// Removes what the rule finds in the listing; answers how many entries
// went.
int RemoveTemporaries(LeftoverListing& listing);

}  // namespace tw
