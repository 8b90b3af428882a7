#include "platform/win32/win32_target_holder.h"

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {

// Sharing deletion, the look admits HolderOf's looks of other copies onto
// the same target, which are no holder to wait for.
bool HolderSharesWriting(const std::wstring& target) {
  const Handle look(ActiveSystemCalls().CreateFileW(
      target.c_str(), GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return look.valid();
}

Holder HolderOf(const std::wstring& target, Handle* writable) {
  constexpr DWORD kShareAll =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // Opened, this admits only openers that share writing and deletion, so
  // that the second look finds such a reader, or none, at one instant.
  Handle sharers_only(ActiveSystemCalls().CreateFileW(
      target.c_str(), GENERIC_WRITE | DELETE, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!sharers_only.valid())
    return HolderSharesWriting(target) ? Holder::kReader : Holder::kKeeper;
  // Reading nothing itself, neither open is taken for a reader by the same
  // look of another copy onto the same target.
  const Handle alone(ActiveSystemCalls().CreateFileW(
      target.c_str(), DELETE, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (alone.valid() ||
      ActiveSystemCalls().GetLastError() != ERROR_SHARING_VIOLATION)
    return Holder::kReader;
  if (writable != nullptr) writable->Reset(sharers_only.Release());
  return Holder::kStanding;
}

bool StandingReaders::LookedFor(const std::wstring& target) {
  if (!last_found_.load(std::memory_order_relaxed)) return false;
  const bool found = HolderOf(target) == Holder::kStanding;
  if (!found) Found(false);
  return found;
}

}  // namespace tw::win32
