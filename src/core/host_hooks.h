// The functions a native host hands the library: one that answers notices
// in place of the box, and one told of each copy's progress. One of each for
// the process; none is set unless a host sets it. Each hook is the library's
// adapter, given the host's own function (as a generic function pointer, to
// be cast back) and the host's context.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tw {

struct NoticeQuestion {
  const char* caption;  // GBK
  const char* text;     // GBK
  const char* caption_locale;
  const char* text_locale;
  unsigned style;
};
using HostFunction = void (*)();
using NoticeHook = int (*)(HostFunction host, void* context,
                           const NoticeQuestion& question);
void SetNoticeHook(NoticeHook hook, HostFunction host, void* context);
// Asks the hook; false when none is set.
bool AskNoticeHook(const NoticeQuestion& question, int* answer);

struct ProgressReport {
  const char* source;  // as the OS is given it
  const char* target;
  std::uint64_t file_bytes_done;
  std::uint64_t file_bytes_total;
  std::uint64_t files_done;
  std::int64_t files_total;  // -1 when not known
  bool file_finished;
};
using ProgressHook = void (*)(HostFunction host, void* context,
                              const ProgressReport& report);
void SetProgressHook(ProgressHook hook, HostFunction host, void* context);

// Whether a host has asked to be told of progress.
bool ProgressWatched();

// Starts the count of the calling thread's export: files_total files, or -1
// when the call cannot tell beforehand.
void BeginFileCount(std::int64_t files_total);

// CopyFileA, told to the progress hook when one is set; without one it is
// the platform's CopyFileA and nothing else.
Win32Result CopyFileTold(Platform& platform, const std::string& source,
                         const std::string& target, bool fail_if_exists);

}  // namespace tw
