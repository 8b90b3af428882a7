// A host linked with the library: on Windows through the import library
// Tarnwick.lib (its decorated stdcall symbols bind to the DLL's plain
// names when the program starts), natively with libtarnwick.so. The header
// declares everything, and tarnwick::PathList builds the string array.
//
//   linked_host [WORK_FOLDER]
#include <string>
#include <vector>

#include "tarnwick.h"
#include "tour.h"

int main(int argc, char** argv) {
  const example::Functions tarnwick{&DoCheckFile,    &DoCheckPath,
                                    &DoMoveFile,     &DoMoveMultiFile,
                                    &DoCreateFolder, &DoCopyMultiFile};
  tarnwick::PathList list;
  return example::RunTour(tarnwick, argc > 1 ? argv[1] : "tarnwick-example",
                          [&](const std::vector<std::string>& paths) {
                            list = tarnwick::PathList(paths);
                            return list.Array();
                          });
}
