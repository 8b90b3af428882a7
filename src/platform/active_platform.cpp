#include <atomic>

#include "platform/platform.h"

namespace tw {
namespace {
std::atomic<Platform*> replacement_platform{nullptr};
}  // namespace

Platform& ActivePlatform() {
  Platform* replacement = replacement_platform.load(std::memory_order_acquire);
  return replacement != nullptr ? *replacement : NativePlatform();
}

Platform* SetActivePlatform(Platform* replacement) {
  return replacement_platform.exchange(replacement, std::memory_order_acq_rel);
}

}  // namespace tw
