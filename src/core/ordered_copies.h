// The copies of one batch operation, given to the file system in the order
// they are added and named in that order. The file system may make several
// ahead of their naming; the first one that fails stops the batch, and
// nothing of a later copy appears. A host watching progress is told of
// every copy on its own thread, so then each is made alone, as CopyOneFile
// makes it.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tw {

class OrderedCopies {
 public:
  OrderedCopies();
  ~OrderedCopies();
  OrderedCopies(const OrderedCopies&) = delete;
  OrderedCopies& operator=(const OrderedCopies&) = delete;

  // Adds the next copy; false once a copy has failed (its failure recorded
  // and its notice shown), after which nothing more may be added.
  bool Add(const std::string& source, const std::string& target, CopyWhen when);
  // Names every copy still waiting and ends the batch; false as Add, and
  // false too once a copy has failed before.
  bool Finish();

 private:
  bool NameOldest();
  // Ends the batch on the failure of the copy it named last.
  bool Fail(const Win32Result& named);

  std::unique_ptr<CopyBatch> batch_;
  bool failed_ = false;
};

}  // namespace tw
