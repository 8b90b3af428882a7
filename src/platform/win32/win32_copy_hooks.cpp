/*
 * Keeps one process-wide set of copy hooks. The defaults are settled at first use, and the active
 * set starts as a changeable copy of them, which Reach reads anew at each step.
 */
#include "platform/win32/win32_copy_hooks.h"

#include "platform/win32/win32_system_calls.h"

namespace tw::win32 {
namespace {

// Wine's ntdll exports wine_get_version; Windows' own does not.
bool UnderWine() {
  const HMODULE ntdll = ActiveSystemCalls().GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ActiveSystemCalls().GetProcAddress(
                                 ntdll, "wine_get_version") != nullptr;
}

}  // namespace

const CopyHooks& DefaultCopyHooks() {
  static const CopyHooks hooks = {
      nullptr, UnderWine() ? FillWay::kLoop : FillWay::kSystemCopy};
  return hooks;
}

CopyHooks& ActiveCopyHooks() {
  static CopyHooks hooks = DefaultCopyHooks();
  return hooks;
}

void Reach(CopyStep step) {
  const CopyHooks& hooks = ActiveCopyHooks();
  if (hooks.reached != nullptr) hooks.reached(step);
}

}  // namespace tw::win32
