/*
 * Wraps the backend's system calls so that a test can fail, shorten, refuse or watch a chosen
 * call, or end the process at it. FollowScript puts the wrappers into the active table; each one
 * consults the shared script, counts itself through Tick, and then either fails with an errno or
 * forwards to kSystemCalls. Forwarding to that table rather than the active one keeps a wrapper
 * from calling itself. A test fills in the script before the calls it is to steer, and Reset
 * clears it.
 */
#include "support/scripted_system_calls.h"

#include "support/new_file_opens.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

namespace tw_test::calls {
namespace {

using tw::posix::kSystemCalls;

// What each kind fails with where the nth of all calls fails.
constexpr std::array<int, kCalls> kShortOf = {
    EMFILE,  // open
    EMFILE,  // open_source
    EIO,     // clone
    ENOSPC,  // copy_range
    EIO,     // read
    ENOSPC,  // write
    EDQUOT,  // link
    EIO,     // rename
    EIO,     // write_out
    EIO,     // unlink
    EIO,     // fstat
};

// SIGKILL cannot be caught, so no destructor or exit handler tidies up and the disk stays as the
// calls left it. Tick asks with after false, before the system call is made; link, rename and
// write-out ask again with after true, once it has returned.
void KillIfDue(Call call, bool after) {
  if (call == script.kill_call && script.counts[call] == script.kill_nth &&
      after == script.kill_after)
    ::raise(SIGKILL);
}

// Counts the call; answers the fault for it, if there is one.
const Fault* Tick(Call call) {
  // Numbers start at 1 and run separately for each kind: a fault with nth 3 on kWrite lets two
  // writes pass, however many reads come between.
  const int nth = ++script.counts[call];
  KillIfDue(call, false);
  // This count runs across all kinds. fetch_add answers the old value, so with fail_at 5 the call
  // that finds 4 fails; the first call compares 1, so 0 leaves this off.
  if (script.all_calls.fetch_add(1) + 1 == script.fail_at.load()) {
    script.failed = true;
    // The caller gets a pointer, so the fault must outlive this function, and each thread needs
    // its own. It is assigned separately because the initialiser runs only once per thread.
    thread_local Fault short_of{kOpen, 0, 0};
    short_of = {call, nth, kShortOf[call]};
    return &short_of;
  }
  for (const Fault& fault : script.faults)
    if (fault.call == call && fault.nth == nth) return &fault;
  return nullptr;
}

template <typename Result>
Result Fail(const Fault& fault) {
  errno = fault.error;
  // An error of 0 stands for a call that answers 0 rather than failing: on a read, that looks like
  // the end of the file.
  return fault.error == 0 ? Result{0} : Result{-1};
}

void BeforeNaming() {
  if (!script.before_naming) return;
  // The action is moved out and cleared before it runs, so it happens once, even if it reaches a
  // wrapped link or rename itself.
  const std::function<void()> action = std::move(script.before_naming);
  script.before_naming = nullptr;
  action();
}

// Whether fd reads the source whose every copy fails.
bool ReadsFailingSource(int fd) {
  if (script.failing_source.empty()) return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink adds no terminating zero, so its answer gives the length of the name.
  const ssize_t size = ::readlink(link, path, sizeof path - 1);
  if (size <= 0) return false;
  const std::string name(path, static_cast<std::size_t>(size));
  const std::string& failing = script.failing_source;
  // Only the endings are compared: a failing source of b.txt matches /tmp/b.txt and also
  // /tmp/ab.txt.
  return name.size() >= failing.size() &&
         name.compare(name.size() - failing.size(), std::string::npos,
                      failing) == 0;
}

int ScriptedOpen(int folder, const char* name, int flags, mode_t mode) {
  // Opens of existing files pass uncounted, so the numbers for kOpen refer to new files alone.
  if (!tw_test::OpensANewFile(flags))
    return kSystemCalls.openat(folder, name, flags, mode);
  if (const Fault* fault = Tick(kOpen)) return Fail<int>(*fault);
  // Standing after Tick, a refused open still uses up a number. O_TMPFILE consists of several
  // bits, one of them shared with O_DIRECTORY, so the whole mask is compared.
  if (script.refuse_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    ++script.unnamed_refused;
    errno = EOPNOTSUPP;
    return -1;
  }
  return kSystemCalls.openat(folder, name, flags, mode);
}

int ScriptedOpenSource(const char* path, int flags, mode_t mode) {
  if (const Fault* fault = Tick(kOpenSource)) return Fail<int>(*fault);
  return kSystemCalls.open(path, flags, mode);
}

int ScriptedClone(int out, int in) {
  if (const Fault* fault = Tick(kClone)) return Fail<int>(*fault);
  if (script.refuse_clone) return errno = EOPNOTSUPP, -1;
  return kSystemCalls.ioctl_ficlone(out, in);
}

ssize_t ScriptedCopyRange(int in, int out, std::size_t size) {
  // The hook runs before Tick, so it sees the output descriptor even when this call is about to
  // fail.
  if (script.while_writing) script.while_writing(out);
  const Fault* fault = Tick(kCopyRange);
  // A fault marked half is not an error but a short copy, made for real with a smaller size: 65536
  // bytes under a range_limit of 4096 become 4096, then 2048.
  if (fault != nullptr && !fault->half) return Fail<ssize_t>(*fault);
  if (fault == nullptr && ReadsFailingSource(in)) return errno = ENOSPC, -1;
  if (script.range_limit != 0) size = std::min(size, script.range_limit);
  if (fault != nullptr) size /= 2;
  return kSystemCalls.copy_file_range(in, out, size);
}

ssize_t ScriptedRead(int fd, void* buffer, std::size_t size) {
  if (const Fault* fault = Tick(kRead)) return Fail<ssize_t>(*fault);
  return kSystemCalls.read(fd, buffer, size);
}

ssize_t ScriptedWrite(int fd, const void* data, std::size_t size) {
  if (script.while_writing) script.while_writing(fd);
  const Fault* fault = Tick(kWrite);
  if (fault != nullptr && !fault->half) return Fail<ssize_t>(*fault);
  // Half of the data is really written and the shorter count returned, so the caller has to carry
  // on with the rest.
  return kSystemCalls.write(fd, data, fault != nullptr ? size / 2 : size);
}

int ScriptedLink(int fd, int from_folder, const char* existing, int to_folder,
                 const char* name) {
  // The action comes ahead of the count and the system call, so it can change the target folder
  // just before the name is taken.
  BeforeNaming();
  if (const Fault* fault = Tick(kLink)) return Fail<int>(*fault);
  const int answer =
      kSystemCalls.linkat(fd, from_folder, existing, to_folder, name);
  KillIfDue(kLink, true);
  return answer;
}

int ScriptedRename(int from_folder, const char* from, int to_folder,
                   const char* to, unsigned flags) {
  BeforeNaming();
  if (const Fault* fault = Tick(kRename)) return Fail<int>(*fault);
  // EINVAL is what renameat2 answers where a file system does not support the flag. Renames
  // without the flag still go through.
  if (script.refuse_noreplace && (flags & RENAME_NOREPLACE) != 0) {
    ++script.noreplace_refused;
    errno = EINVAL;
    return -1;
  }
  const int answer =
      kSystemCalls.renameat2(from_folder, from, to_folder, to, flags);
  KillIfDue(kRename, true);
  return answer;
}

int ScriptedWriteOut(int fd) {
  if (const Fault* fault = Tick(kWriteOut)) return Fail<int>(*fault);
  const int answer = kSystemCalls.sync_file_range(fd);
  KillIfDue(kWriteOut, true);
  return answer;
}

int ScriptedUnlink(const char* path) {
  if (const Fault* fault = Tick(kUnlink)) return Fail<int>(*fault);
  return kSystemCalls.unlink(path);
}

int ScriptedFstat(int fd, struct stat* status) {
  if (const Fault* fault = Tick(kFstat)) return Fail<int>(*fault);
  return kSystemCalls.fstat(fd, status);
}

tw::posix::SystemCalls MakeScriptedCalls() {
  // Starting from a copy of the native table keeps the entries that have no wrapper working.
  tw::posix::SystemCalls calls = kSystemCalls;
  calls.openat = ScriptedOpen;
  calls.open = ScriptedOpenSource;
  calls.ioctl_ficlone = ScriptedClone;
  calls.copy_file_range = ScriptedCopyRange;
  calls.read = ScriptedRead;
  calls.write = ScriptedWrite;
  calls.linkat = ScriptedLink;
  calls.renameat2 = ScriptedRename;
  calls.sync_file_range = ScriptedWriteOut;
  calls.unlink = ScriptedUnlink;
  calls.fstat = ScriptedFstat;
  return calls;
}

}  // namespace

Script script;

const std::vector<Call> kEveryCall = {
    kOpen, kOpenSource, kClone,    kCopyRange, kRead,  kWrite,
    kLink, kRename,     kWriteOut, kUnlink,    kFstat,
};

void Script::Reset() {
  faults.clear();
  for (std::atomic<int>& count : counts) count = 0;
  all_calls = 0;
  fail_at = 0;
  failed = false;
  failing_source.clear();
  refuse_clone = false;
  refuse_unnamed = false;
  refuse_noreplace = false;
  unnamed_refused = 0;
  noreplace_refused = 0;
  range_limit = 0;
  before_naming = nullptr;
  while_writing = nullptr;
  // kCalls is the count of kinds, not a kind itself, so no call matches it and no kill is due.
  kill_call = kCalls;
  kill_nth = 0;
  kill_after = false;
}

const tw::posix::SystemCalls& ScriptedCalls() {
  // The table is built on first use and shared from then on.
  static const tw::posix::SystemCalls calls = MakeScriptedCalls();
  return calls;
}

void FollowScript(const std::vector<Call>& kinds) {
  tw::posix::SystemCalls& active = tw::posix::ActiveSystemCalls();
  const tw::posix::SystemCalls& scripted = ScriptedCalls();
  // Kinds not listed keep the entry they have, so successive calls add up; this function does not
  // put a native entry back.
  for (const Call kind : kinds) {
    switch (kind) {
      case kOpen:
        active.openat = scripted.openat;
        break;
      case kOpenSource:
        active.open = scripted.open;
        break;
      case kClone:
        active.ioctl_ficlone = scripted.ioctl_ficlone;
        break;
      case kCopyRange:
        active.copy_file_range = scripted.copy_file_range;
        break;
      case kRead:
        active.read = scripted.read;
        break;
      case kWrite:
        active.write = scripted.write;
        break;
      case kLink:
        active.linkat = scripted.linkat;
        break;
      case kRename:
        active.renameat2 = scripted.renameat2;
        break;
      case kWriteOut:
        active.sync_file_range = scripted.sync_file_range;
        break;
      case kUnlink:
        active.unlink = scripted.unlink;
        break;
      case kFstat:
        active.fstat = scripted.fstat;
        break;
      case kCalls:
        break;
    }
  }
}

}  // namespace tw_test::calls
