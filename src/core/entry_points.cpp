// The six exported operations. Each hands its arguments to the core as they
// come; a null pointer where a text or an array is expected answers 0, and
// no exception (exhausted memory, say) leaves the library.
//
// Each runs in an ExportCall, which logs it when TARNWICK_LOG asks and
// completes the failure record after a 0; the thread's error slot is set
// last of all, once nothing else of the call can touch it.
#include <string>

#include "core/batch_copy.h"
#include "core/export_call.h"
#include "core/failure.h"
#include "core/file_copy.h"
#include "core/folder_ops.h"
#include "core/log_line.h"
#include "core/path_enumerator.h"
#include "tarnwick.h"

namespace tw {
namespace {

constexpr std::int64_t kFilesUnknown = -1;

template <typename Describe, typename Operation>
int32_t Answer(const char* export_name, std::int64_t files_total,
               Describe describe, Operation operation) {
  Process& process = ActiveProcess();
  const int found = process.ReadErrorSlot();
  int32_t answer = 0;
  SystemError cause;
  try {
    ExportCall call(export_name, files_total);
    call.DescribeArguments(describe);
    bool succeeded = false;
    try {
      succeeded = operation();
    } catch (...) {
      RecordException();
    }
    answer = call.Finish(succeeded, &cause);
  } catch (...) {
    answer = 0;
    cause =
        ActiveFileSystem().Win32Refusal(win32_error::kNotEnoughMemory).Cause();
  }
  process.SetErrorSlot(answer == 0, cause, found);
  return answer;
}

std::string Number(intptr_t value) { return std::to_string(value); }

// The list as the log shows it: its count and its first texts.
std::string DescribeList(const TarnwickPathArray* sources) {
  if (sources == nullptr) return "NULL";
  constexpr intptr_t kShown = 8;
  const intptr_t count = sources->count;
  std::string text = "[" + Number(count) + ":";
  for (intptr_t i = 0; i < count && i < kShown; ++i)
    text += std::string(i == 0 ? " " : ", ") +
            (sources->elements != nullptr ? LogText(sources->elements[i].text)
                                          : "NULL");
  if (count > kShown) text += ", ...";
  return text + "]";
}

}  // namespace

// The unexported twin of DoCheckFile, for callers that hold a string.
bool CheckFileExists(std::string pattern) {
  PathEnumerator search;
  const bool found = search.EnumStart(pattern);
  if (!found) RecordSearchFailure(pattern, search.StartCause());
  return found;
}

}  // namespace tw

extern "C" {

TARNWICK_API int32_t TARNWICK_CALL DoCheckFile(const char* pattern) {
  return tw::Answer(
      "DoCheckFile", tw::kFilesUnknown, [&] { return tw::LogText(pattern); },
      [&] {
        return pattern != nullptr ? tw::CheckFileExists(pattern)
                                  : tw::RecordNullArgument("pattern");
      });
}

TARNWICK_API int32_t TARNWICK_CALL DoCheckPath(intptr_t unused) {
  return tw::Answer(
      "DoCheckPath", tw::kFilesUnknown, [&] { return tw::Number(unused); },
      [] { return true; });
}

TARNWICK_API int32_t TARNWICK_CALL DoMoveFile(const char* destination_file,
                                              const char* source_file,
                                              intptr_t unused) {
  return tw::Answer(
      "DoMoveFile", 1,
      [&] {
        return tw::LogText(destination_file) + ", " + tw::LogText(source_file) +
               ", " + tw::Number(unused);
      },
      [&] {
        if (destination_file == nullptr)
          return tw::RecordNullArgument("destination_file");
        if (source_file == nullptr)
          return tw::RecordNullArgument("source_file");
        return tw::CopyOneFile(source_file, destination_file, false);
      });
}

TARNWICK_API int32_t TARNWICK_CALL
DoMoveMultiFile(const char* destination_folder, intptr_t unused1,
                const TarnwickPathArray* sources, intptr_t unused2) {
  return tw::Answer(
      "DoMoveMultiFile",
      sources != nullptr && sources->count >= 0 ? sources->count
                                                : tw::kFilesUnknown,
      [&] {
        return tw::LogText(destination_folder) + ", " + tw::Number(unused1) +
               ", " + tw::DescribeList(sources) + ", " + tw::Number(unused2);
      },
      [&] {
        if (destination_folder == nullptr)
          return tw::RecordNullArgument("destination_folder");
        if (sources == nullptr) return tw::RecordNullArgument("sources");
        return tw::CopyListedFiles(destination_folder, *sources);
      });
}

TARNWICK_API int32_t TARNWICK_CALL DoCreateFolder(const char* folder) {
  return tw::Answer(
      "DoCreateFolder", 0, [&] { return tw::LogText(folder); },
      [&] {
        return folder != nullptr ? tw::CreateFolder(folder)
                                 : tw::RecordNullArgument("folder");
      });
}

TARNWICK_API int32_t TARNWICK_CALL
DoCopyMultiFile(const char* destination_folder, const char* source_folder) {
  return tw::Answer(
      "DoCopyMultiFile", tw::kFilesUnknown,
      [&] {
        return tw::LogText(destination_folder) + ", " +
               tw::LogText(source_folder);
      },
      [&] {
        if (destination_folder == nullptr)
          return tw::RecordNullArgument("destination_folder");
        if (source_folder == nullptr)
          return tw::RecordNullArgument("source_folder");
        return tw::CopyFolderFiles(destination_folder, source_folder);
      });
}

}  // extern "C"
