// The refusals Windows makes about a copy's target before anything is
// written: a read-only or hidden file, a folder, the source itself.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/posix/posix_descriptor.h"
#include "platform/system_error.h"

namespace tw::posix {

// The answer for a failed open or link of the new file or the target.
Win32Result OpenFailure(int error, bool fail_if_exists);

struct TargetCheck {
  Win32Result refusal;
  bool exists = false;
};

// Every refusal Windows makes about the target, before anything is written.
// own is what the target's name held, a link itself. With held, the target
// is opened and kept open, so that what was looked at stays the same file
// until the copy is named.
TargetCheck CheckTarget(const std::string& target, const struct stat& source,
                        bool fail_if_exists, Descriptor* held,
                        struct stat* own);

}  // namespace tw::posix
