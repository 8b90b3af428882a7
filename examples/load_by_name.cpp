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

// The array as the library reads it: a vtable pointer (unused, null here),
// the element pointer, the count, the capacity and the grow-by step; each
// element is one pointer to a NUL-terminated string.
struct HandBuiltArray {
  std::vector<TarnwickString> elements;
  TarnwickPathArray array{};

  const TarnwickPathArray* Fill(const std::vector<std::string>& paths) {
    elements.clear();
    for (const std::string& path : paths)
      elements.push_back(TarnwickString{path.c_str()});
    array.vtable = nullptr;
    array.elements = elements.data();
    array.count = static_cast<intptr_t>(elements.size());
    array.capacity = array.count;
    array.grow_by = 0;
    return &array;
  }
};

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

  // The paths the array points at must outlive the call that reads it.
  std::vector<std::string> kept;
  HandBuiltArray hand_built;
  return example::RunTour(tarnwick, argc > 1 ? argv[1] : "tarnwick-example",
                          [&](const std::vector<std::string>& paths) {
                            kept = paths;
                            return hand_built.Fill(kept);
                          });
}
