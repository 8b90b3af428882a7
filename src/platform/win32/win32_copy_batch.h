// The batch of copies the backend makes (copy_batch.h's CopyBatch), written
// ahead on a thread of its own and named in order.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace tw::win32 {

std::unique_ptr<CopyBatch> BeginCopyBatch();

}  // namespace tw::win32
