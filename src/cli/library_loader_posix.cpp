// Natively the tool is linked with libtarnwick.so: there is no legacy host
// to imitate here, and the dynamic linker already finds the library through
// the tool's run path and reports a missing one by name.
#include "cli/library_loader.h"

namespace tarnwick_cli {

bool LoadExports(Exports* exports, std::string* /*error*/) {
  *exports = Exports{&DoCheckFile, &DoMoveFile, &DoMoveMultiFile,
                     &DoCreateFolder, &DoCopyMultiFile};
  return true;
}

}  // namespace tarnwick_cli
