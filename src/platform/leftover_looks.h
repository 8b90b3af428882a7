// How often a copy lists its target's folder for the temporaries that killed
// copies left there (see TemporaryName). A listing costs a pass over every
// name in the folder, which a batch of copies into one folder must not pay
// once a file: a thread looks at one folder at most once a second, and
// remembers the last few folders it looked at, so that a batch into one
// folder, or one that alternates between two, still looks once a second. A
// temporary left meanwhile waits for the next look, by this process or
// another. Both backends keep this one rule.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

// True when this thread has not looked at `folder` within the last second
// by `now_ms` (a monotonic clock in milliseconds); the folder then counts as
// looked at now.
bool DueForLeftoverLook(const std::string& folder, std::uint64_t now_ms);

// Makes every folder due again, for tests that count what one look removes.
void ForgetLeftoverLooks();

}  // namespace tw
