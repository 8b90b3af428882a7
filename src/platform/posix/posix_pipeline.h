// The batches whose copies are made ahead; how many threads they take is
// posix_batch_workers.h.
#pragma once

#include <memory>
#include <string>

#include "platform/copy_batch.h"
#include "platform/posix/posix_text.h"

namespace tw::posix {

// A batch whose copies are made ahead on threads of its own, as many as the
// setting and the machine allow; with none, each is made at its naming.
std::unique_ptr<CopyBatch> BeginAheadBatch(const ByteRules& rules);

}  // namespace tw::posix
