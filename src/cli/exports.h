// The library's operations as the tool reaches them: one pointer per export,
// with the export's own calling convention, however they were found.
#pragma once

#include <cstdint>

#include "tarnwick.h"

namespace tarnwick_cli {

struct Exports {
  std::int32_t(TARNWICK_CALL* check_file)(const char* pattern);
  std::int32_t(TARNWICK_CALL* move_file)(const char* destination_file,
                                         const char* source_file,
                                         intptr_t unused);
  std::int32_t(TARNWICK_CALL* move_multi_file)(const char* destination_folder,
                                               intptr_t unused1,
                                               const TarnwickPathArray* sources,
                                               intptr_t unused2);
  std::int32_t(TARNWICK_CALL* create_folder)(const char* folder);
  std::int32_t(TARNWICK_CALL* copy_multi_file)(const char* destination_folder,
                                               const char* source_folder);
};

}  // namespace tarnwick_cli
