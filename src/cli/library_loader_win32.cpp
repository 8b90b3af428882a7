// The DLL is found the way a legacy host finds it: LoadLibraryA by its file
// name (the program's folder first, then the system's search order) and each
// function by its plain exported name. Nothing is bound at link time, so the
// tool also starts, and answers --help, where the DLL is missing.
#include <windows.h>

#include "cli/library_loader.h"

// The runtime would otherwise expand wildcards on the command line before
// main sees it, and a pattern for `check` must reach the library as typed.
extern "C" {
int _dowildcard = 0;
}

namespace tarnwick_cli {
namespace {

constexpr char kDllName[] = "Tarnwick.dll";

template <typename Function>
bool Find(HMODULE module, const char* name, Function* function,
          std::string* error) {
  const FARPROC found = GetProcAddress(module, name);
  if (found == nullptr) {
    *error = std::string(kDllName) + " has no export " + name;
    return false;
  }
  // FARPROC is a pointer to a function of another type; the export's true
  // type is the one declared in Exports.
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(found));
  return true;
}

}  // namespace

bool LoadExports(Exports* exports, std::string* error) {
  const HMODULE module = LoadLibraryA(kDllName);
  if (module == nullptr) {
    const DWORD code = GetLastError();
    *error = std::string("cannot load ") + kDllName + " (error " +
             std::to_string(code) + ")";
    return false;
  }
  return Find(module, "DoCheckFile", &exports->check_file, error) &&
         Find(module, "DoMoveFile", &exports->move_file, error) &&
         Find(module, "DoMoveMultiFile", &exports->move_multi_file, error) &&
         Find(module, "DoCreateFolder", &exports->create_folder, error) &&
         Find(module, "DoCopyMultiFile", &exports->copy_multi_file, error);
}

}  // namespace tarnwick_cli
