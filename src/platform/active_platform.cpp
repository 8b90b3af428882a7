/*
 * Gives each of the three roles a slot that is read afresh on every Active call, so a replacement
 * takes effect from the next call on. A slot does not own its object: the replacement must outlive
 * its use.
 */
#include <atomic>

#include "platform/platform.h"

namespace tw {
namespace {

// The replacement a test set for one role, null for the native one.
template <typename Role>
class Replaceable {
 public:
  Role& Active(Role& native) const {
    // Acquire pairs with the exchange in Set, so a thread that sees the pointer sees the object
    // built.
    Role* replacement = replacement_.load(std::memory_order_acquire);
    return replacement != nullptr ? *replacement : native;
  }
  Role* Set(Role* replacement) {
    // Returns the earlier replacement, or null, which the caller can set again to restore it.
    return replacement_.exchange(replacement, std::memory_order_acq_rel);
  }

 private:
  std::atomic<Role*> replacement_{nullptr};
};

Replaceable<FileSystem> file_system;
Replaceable<User> user;
Replaceable<Process> process;

}  // namespace

FileSystem& ActiveFileSystem() { return file_system.Active(NativeFileSystem()); }
User& ActiveUser() { return user.Active(NativeUser()); }
Process& ActiveProcess() { return process.Active(NativeProcess()); }

FileSystem* SetActiveFileSystem(FileSystem* replacement) {
  return file_system.Set(replacement);
}
User* SetActiveUser(User* replacement) { return user.Set(replacement); }
Process* SetActiveProcess(Process* replacement) {
  return process.Set(replacement);
}

}  // namespace tw
