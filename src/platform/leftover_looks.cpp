#include "platform/leftover_looks.h"

#include <array>

#include "platform/thread_state.h"

namespace tw {
namespace {

constexpr std::uint64_t kLookIntervalMs = 1000;

struct LookedAt {
  std::string folder;
  std::uint64_t when_ms = 0;
  bool valid = false;
};

// The oldest is replaced when a new folder comes.
struct LookedAtLately {
  std::array<LookedAt, 8> folders;
  std::size_t next_slot = 0;
};

}  // namespace

bool DueForLeftoverLook(const std::string& folder, std::uint64_t now_ms) {
  LookedAtLately& lately = ThreadOwn<LookedAtLately>();
  for (LookedAt& seen : lately.folders) {
    if (!seen.valid || seen.folder != folder) continue;
    if (now_ms - seen.when_ms < kLookIntervalMs) return false;
    seen.when_ms = now_ms;
    return true;
  }
  lately.folders[lately.next_slot] = LookedAt{folder, now_ms, true};
  lately.next_slot = (lately.next_slot + 1) % lately.folders.size();
  return true;
}

void ForgetLeftoverLooks() { ThreadOwn<LookedAtLately>() = LookedAtLately{}; }

}  // namespace tw
