// A host that knows the library only by its file name, as a legacy Windows
// host does: it loads Tarnwick.dll (libtarnwick.so natively) at run time,
// finds each function by its plain name, and builds the string array by
// hand, field by field.
//
//   load_by_name [WORK_FOLDER]
#include <cstdio>
#include <string>
#include <vector>

#include "tour.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
using Library = HMODULE;
Library Open() { return LoadLibraryA("Tarnwick.dll"); }
void* Find(Library library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(library, name));
}
#else
using Library = void*;
Library Open() { return dlopen("libtarnwick.so", RTLD_NOW); }
void* Find(Library library, const char* name) { return dlsym(library, name); }
#endif

// Casts the found address to the member's own pointer type; false when the
// name is not exported.
template <typename Function>
bool Bind(Library library, const char* name, Function* function) {
  void* found = Find(library, name);
  if (found == nullptr) std::fprintf(stderr, "no export %s\n", name);
  *function = reinterpret_cast<Function>(found);
  return found != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const Library library = Open();
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load the Tarnwick library\n");
    return 2;
  }
  example::Functions tarnwick{};
  const bool bound =
      Bind(library, "DoCheckFile", &tarnwick.check_file) &&
      Bind(library, "DoCheckPath", &tarnwick.check_path) &&
      Bind(library, "DoMoveFile", &tarnwick.move_file) &&
      Bind(library, "DoMoveMultiFile", &tarnwick.move_multi_file) &&
      Bind(library, "DoCreateFolder", &tarnwick.create_folder) &&
      Bind(library, "DoCopyMultiFile", &tarnwick.copy_multi_file);
  if (!bound) return 2;

  // The paths, the elements and the array must all outlive the call that
  // reads them.
  std::vector<std::string> kept;
  std::vector<TarnwickString> elements;
  TarnwickPathArray array{};
  return example::RunTour(
      tarnwick, argc > 1 ? argv[1] : "tarnwick-example",
      [&](const std::vector<std::string>& paths) {
        kept = paths;
        elements.clear();
        // Each element is one pointer to a NUL-terminated string.
        for (const std::string& path : kept)
          elements.push_back(TarnwickString{path.c_str()});
        const auto count = static_cast<intptr_t>(elements.size());
        // The vtable pointer (unused: null), the elements, their count, the
        // capacity and the grow-by step, as MFC lays out a string array.
        array = TarnwickPathArray{nullptr, elements.data(), count, count, 0};
        return &array;
      });
}
