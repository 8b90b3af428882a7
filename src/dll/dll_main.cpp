// The module's start and stop. The library prepares nothing for its entry
// points; what it keeps for a thread between calls (platform/thread_state.h)
// is freed here when the thread ends.
#include <windows.h>

#include "platform/thread_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_THREAD_DETACH:
      tw::EndThreadState();
      break;
    case DLL_PROCESS_DETACH:
      // Unloaded by FreeLibrary, the calling thread's objects go with the
      // module. At the process's exit (reserved set) nothing is freed: the
      // other threads are gone, and may have held the heap's lock.
      if (reserved == nullptr) tw::EndThreadState();
      break;
    default:
      break;
  }
  return TRUE;
}
