// Loads the library the way a host that knows only its file name does, and
// asks DoCheckFile about each path on the command line.
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
using CheckFile = std::int32_t(__stdcall*)(const char*);
#else
#include <dlfcn.h>
using CheckFile = std::int32_t (*)(const char*);
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
  HMODULE library = LoadLibraryA("Tarnwick.dll");
  auto check = library == nullptr
                   ? nullptr
                   : reinterpret_cast<CheckFile>(reinterpret_cast<void*>(
                         GetProcAddress(library, "DoCheckFile")));
#else
  void* library = dlopen("libtarnwick.so", RTLD_NOW);
  auto check = library == nullptr
                   ? nullptr
                   : reinterpret_cast<CheckFile>(dlsym(library, "DoCheckFile"));
#endif
  if (check == nullptr) {
    std::fprintf(stderr, "cannot load the library or find DoCheckFile\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    std::printf("DoCheckFile(\"%s\") = %d\n", argv[i],
                static_cast<int>(check(argv[i])));
  return 0;
}
