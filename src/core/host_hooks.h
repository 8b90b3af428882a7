// The functions a native host hands the library: one that answers notices
// in place of the box, and one told of each copy's progress. One of each for
// the process; none is set unless a host sets it. Each hook is the library's
// adapter, given the host's own function (as a generic function pointer, to
// be cast back) and the host's context.
//
// A call holds the hook it read for as long as it may call it, and a hook
// replaced while calls hold it lives on until the last of them ends: then,
// and only then, the host's release function (when it gave one) is called
// with its context, so that a host knows when its handler may go.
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
using HostRelease = void (*)(void* context);
using NoticeHook = int (*)(HostFunction host, void* context,
                           const NoticeQuestion& question);
void SetNoticeHook(NoticeHook hook, HostFunction host, void* context,
                   HostRelease release);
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
// Answers false when the host asks the call to stop.
using ProgressHook = bool (*)(HostFunction host, void* context,
                              const ProgressReport& report);
void SetProgressHook(ProgressHook hook, HostFunction host, void* context,
                     HostRelease release);

// Whether a host has asked to be told of progress.
bool ProgressWatched();

// The host's stop for the calling thread's calls: a flag it sets from
// anywhere (another thread, a signal handler), or null for none.
void SetStopFlag(const volatile int* flag);
// Whether the calling thread's export has been asked to stop, by its
// progress hook or by the host's flag; once asked, it stays asked until
// the thread's next export begins.
bool StopAsked();

// Starts the count of the calling thread's export: files_total files, or -1
// when the call cannot tell beforehand.
void BeginFileCount(std::int64_t files_total);

// CopyFileA, told to the progress hook when one is set; without one it is
// the file system's Copy and nothing else. Once the hook has asked the
// calling thread's export to stop, the copy it stopped is removed (or was
// finished, when the stop came with its end) and every later copy of the
// export fails at once, as CopyFileEx fails: ERROR_REQUEST_ABORTED.
Win32Result CopyFileTold(FileSystem& files, const std::string& source,
                         const std::string& target, bool fail_if_exists);

}  // namespace tw
