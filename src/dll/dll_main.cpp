// The module's start and stop. The library keeps no state and prepares
// nothing for its entry points, so loading and unloading only run the
// runtime's own start-up and shut-down code.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  // No thread notifications are needed: nothing is kept per thread.
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
