#include "platform/leftover_looks.h"

#include <array>

namespace tw {
namespace {

constexpr std::uint64_t kLookIntervalMs = 1000;

struct LookedAt {
  std::string folder;
  std::uint64_t when_ms = 0;
  bool valid = false;
};

// The oldest is replaced when a new folder comes.
thread_local std::array<LookedAt, 8> looked_at;
thread_local std::size_t next_slot = 0;

}  // namespace

bool DueForLeftoverLook(const std::string& folder, std::uint64_t now_ms) {
  for (LookedAt& seen : looked_at) {
    if (!seen.valid || seen.folder != folder) continue;
    if (now_ms - seen.when_ms < kLookIntervalMs) return false;
    seen.when_ms = now_ms;
    return true;
  }
  looked_at[next_slot] = LookedAt{folder, now_ms, true};
  next_slot = (next_slot + 1) % looked_at.size();
  return true;
}

void ForgetLeftoverLooks() {
  for (LookedAt& seen : looked_at) seen = LookedAt{};
}

}  // namespace tw
