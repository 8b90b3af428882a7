/*
 * Keeps one process-wide choice, loaded anew at each question, so a change affects only later
 * answers.
 */
#include "platform/durability.h"

#include <atomic>

namespace tw {
namespace {

// Relaxed order is enough for it: no other data is published through this value.
std::atomic<Durability> chosen{Durability::kByDefault};

}  // namespace

void ChooseDurability(Durability choice) {
  chosen.store(choice, std::memory_order_relaxed);
}

bool FlushesCopies(const std::string& setting, bool keeps_a_disk) {
  switch (chosen.load(std::memory_order_relaxed)) {
    case Durability::kOff:
      return false;
    case Durability::kOn:
      return true;
    case Durability::kByDefault:
      break;
  }
  if (setting == "0") return false;
  if (setting == "1") return true;
  return keeps_a_disk;
}

}  // namespace tw
