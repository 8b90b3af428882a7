// The library's operations as the tool reaches them: one pointer per export,
// with the export's own calling convention, however they were found.
#pragma once

#include "tarnwick.h"

namespace tarnwick_cli {

// The types come from the header's own declarations, calling convention
// included; decltype names them without binding to the functions.
struct Exports {
  decltype(&DoCheckFile) check_file;
  decltype(&DoMoveFile) move_file;
  decltype(&DoMoveMultiFile) move_multi_file;
  decltype(&DoCreateFolder) create_folder;
  decltype(&DoCopyMultiFile) copy_multi_file;
};

}  // namespace tarnwick_cli
