// The six exported operations. Each hands its arguments to the core as they
// come; a null pointer where a text or an array is expected answers 0, and
// no exception (exhausted memory, say) leaves the library.
#include <string>

#include "core/batch_copy.h"
#include "core/file_copy.h"
#include "core/folder_ops.h"
#include "core/path_enumerator.h"
#include "tarnwick.h"

namespace tw {
namespace {

template <typename Operation>
int32_t Answer(Operation operation) {
  try {
    return operation() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// The unexported twin of DoCheckFile, for callers that hold a string.
bool CheckFileExists(std::string pattern) {
  PathEnumerator search;
  const bool found = search.EnumStart(pattern);
  search.EnumClose();
  return found;
}

}  // namespace tw

extern "C" {

TARNWICK_API int32_t TARNWICK_CALL DoCheckFile(const char* pattern) {
  return tw::Answer(
      [&] { return pattern != nullptr && tw::CheckFileExists(pattern); });
}

TARNWICK_API int32_t TARNWICK_CALL DoCheckPath(intptr_t /*unused*/) {
  return 1;
}

TARNWICK_API int32_t TARNWICK_CALL DoMoveFile(const char* destination_file,
                                              const char* source_file,
                                              intptr_t /*unused*/) {
  return tw::Answer([&] {
    return destination_file != nullptr && source_file != nullptr &&
           tw::CopyOneFile(source_file, destination_file, false);
  });
}

TARNWICK_API int32_t TARNWICK_CALL
DoMoveMultiFile(const char* destination_folder, intptr_t /*unused1*/,
                const TarnwickPathArray* sources, intptr_t /*unused2*/) {
  return tw::Answer([&] {
    return destination_folder != nullptr && sources != nullptr &&
           tw::CopyListedFiles(destination_folder, *sources);
  });
}

TARNWICK_API int32_t TARNWICK_CALL DoCreateFolder(const char* folder) {
  return tw::Answer(
      [&] { return folder != nullptr && tw::CreateFolder(folder); });
}

TARNWICK_API int32_t TARNWICK_CALL
DoCopyMultiFile(const char* destination_folder, const char* source_folder) {
  return tw::Answer([&] {
    return destination_folder != nullptr && source_folder != nullptr &&
           tw::CopyFolderFiles(destination_folder, source_folder);
  });
}

}  // extern "C"
