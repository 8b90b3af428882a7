// One script that the POSIX backend's table of system calls follows in the
// tests of a copy and of a batch: the kinds of call a test swaps count
// every call from any thread; a call fails on cue (the nth of its kind, or
// the nth of all the kinds swapped, or every copy from one source), the
// file system refuses what some refuse (unnamed files, renames that must
// not replace), and a test acts at a point of a copy (before its naming,
// while it writes) or has the process killed there.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/posix_system_calls.h"

namespace tw_test::calls {

enum Call {
  kOpen,
  kOpenSource,
  kClone,
  kCopyRange,
  kRead,
  kWrite,
  kLink,
  kRename,
  kWriteOut,
  kUnlink,
  kFstat,
  kCalls
};

// The nth call (from 1) of one kind answers error, or 0 when error is 0, or
// goes through for half of what it was asked when half is set.
struct Fault {
  Call call;
  int nth;
  int error;
  bool half = false;
};

// Set before a call of the backend and read during it, on any thread; the
// counts are the script's own.
struct Script {
  std::vector<Fault> faults;
  std::array<std::atomic<int>, kCalls> counts{};
  // The nth call (from 1) of every kind swapped, counted together, fails
  // once with what its kind fails with when a disk or the process is short
  // of something (EMFILE, EIO, ENOSPC, EDQUOT); failed tells that it came.
  std::atomic<int> all_calls{0};
  std::atomic<int> fail_at{0};
  std::atomic<bool> failed{false};
  // Every kernel copy from a source whose path ends so fails (ENOSPC).
  std::string failing_source;
  bool refuse_clone = false;      // clones unsupported, as on most disks
  bool refuse_unnamed = false;    // O_TMPFILE unknown to the file system
  bool refuse_noreplace = false;  // RENAME_NOREPLACE unknown to it
  // How often each was refused.
  std::atomic<int> unnamed_refused{0};
  std::atomic<int> noreplace_refused{0};
  std::size_t range_limit = 0;          // the most one copy_range call copies
  std::function<void()> before_naming;  // once, before a link or rename
  std::function<void(int)> while_writing;  // with the new file's descriptor
  // The process kills itself at the nth call of this kind (from 1), before
  // the call or, with kill_after, once the call is made.
  Call kill_call = kCalls;
  int kill_nth = 0;
  bool kill_after = false;

  // As it is before any test sets it.
  void Reset();
};

extern Script script;

// Every kind of call the script knows.
extern const std::vector<Call> kEveryCall;

// Swaps the backend's entries of these kinds for the script's; the others
// stay as they are. ActiveSystemCalls() = kSystemCalls puts them back.
void FollowScript(const std::vector<Call>& kinds);

// The script's own entries, for a test that watches a call and then makes
// it as the script does.
const tw::posix::SystemCalls& ScriptedCalls();

}  // namespace tw_test::calls
