// The POSIX backend's process: which process and machine it is, whether
// another process is gone, and the process role as the backend plays it
// (the locale's text and the thread's error slot here, the rest through
// the files of their jobs).
#include "platform/posix/posix_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_charset_conversion.h"
#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_environment.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_log.h"
#include "platform/posix/posix_standard_error.h"
#include "platform/posix/posix_text.h"
#include "platform/process_identity.h"
#include "platform/thread_state.h"

namespace tw::posix {

ProcessIdentity IdentityOf(pid_t pid) {
  ProcessIdentity identity{static_cast<std::uint32_t>(pid), 0};
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
  const SystemCalls& calls = ActiveSystemCalls();
  const Descriptor file(calls.open(path, O_RDONLY | O_CLOEXEC, 0));
  if (file.get() < 0) return identity;
  char text[1024];
  const ssize_t size = calls.read(file.get(), text, sizeof text - 1);
  if (size <= 0) return identity;
  text[size] = '\0';
  // The command's name, in parentheses, may hold spaces and parentheses of
  // its own: the fields are counted from the last ')'. The start time, in
  // clock ticks since boot, is field 22; field 3 follows the ')'.
  const char* field = std::strrchr(text, ')');
  for (int number = 2; field != nullptr && number < 22; ++number)
    field = std::strchr(field + 1, ' ');
  if (field == nullptr) return identity;
  char* end = nullptr;
  const unsigned long long start = std::strtoull(field + 1, &end, 10);
  if (end != field + 1 && (*end == ' ' || *end == '\n')) identity.start = start;
  return identity;
}

}  // namespace tw::posix

namespace tw {
namespace {

// The first line of a small file the system keeps; empty when unread.
std::string FirstLineOf(const char* path) {
  const posix::SystemCalls& calls = posix::ActiveSystemCalls();
  const posix::Descriptor file(calls.open(path, O_RDONLY | O_CLOEXEC, 0));
  if (file.get() < 0) return {};
  char text[256];
  const ssize_t size = calls.read(file.get(), text, sizeof text);
  if (size <= 0) return {};
  const std::string line(text, static_cast<std::size_t>(size));
  return line.substr(0, line.find('\n'));
}

}  // namespace

// The machine id systemd and D-Bus keep (the host's name where there is
// none), and the boot id the kernel draws at each boot: a process's start
// is counted in clock ticks since its boot.
MachineIdentity ThisMachine() {
  static const MachineIdentity self = [] {
    std::string machine = FirstLineOf("/etc/machine-id");
    if (machine.empty()) machine = FirstLineOf("/var/lib/dbus/machine-id");
    if (machine.empty()) {
      char host[256] = {};
      if (posix::ActiveSystemCalls().gethostname(host, sizeof host - 1) == 0)
        machine = host;
    }
    return MachineIdentity{
        NumberOfText(machine),
        NumberOfText(FirstLineOf("/proc/sys/kernel/random/boot_id"))};
  }();
  return self;
}

ProcessIdentity ThisProcess() {
  // Asked again in a forked child, which is a process of its own.
  thread_local ProcessIdentity self;
  const pid_t pid = ::getpid();
  if (self.id != static_cast<std::uint32_t>(pid)) self = posix::IdentityOf(pid);
  return self;
}

bool ProcessIsGone(const ProcessIdentity& maker) {
  if (maker.id > static_cast<std::uint32_t>(INT_MAX)) return false;
  const pid_t pid = static_cast<pid_t>(maker.id);
  // No process to signal: gone. Refused the signal (another user's
  // process): one is there, and may be the maker.
  if (posix::ActiveSystemCalls().kill(pid, 0) != 0 && errno != EPERM)
    return errno == ESRCH;
  // A process has the id: the maker, unless it started at another time.
  // Without a start to compare (no /proc, or a hidden one) it is the maker.
  const ProcessIdentity holder = posix::IdentityOf(pid);
  return maker.start != 0 && holder.start != 0 && holder.start != maker.start;
}

// The C library runs a thread_local's destructor as its thread ends.
void ArrangeThreadEnd() {
  struct AtThreadEnd {
    ~AtThreadEnd() { EndThreadState(); }
  };
  thread_local AtThreadEnd at_end;
  (void)at_end;
}

}  // namespace tw

namespace tw {
namespace posix {
namespace {

class PosixProcess final : public Process {
 public:
  std::string Environment(const char* name) override {
    return posix::Environment(name);
  }
  std::string LocaleText(const char* gbk) override {
    return ConvertFromGbk(gbk != nullptr ? gbk : "", ProcessCharset());
  }
  bool LocaleShows(const char* gbk) override {
    bool whole = true;
    (void)ConvertFromGbk(gbk != nullptr ? gbk : "", ProcessCharset(), &whole);
    return whole;
  }
  std::string SystemMessage(int native) override {
    return posix::SystemMessage(native);
  }
  void WriteStandardError(const std::string& text) override {
    posix::WriteStandardError(text);
  }
  LogAppend AppendLine(const std::string& path,
                       const std::string& line) override {
    return posix::AppendLine(path, line);
  }
  std::string Stamp() override { return posix::Stamp(); }
  int ReadErrorSlot() override { return errno; }
  void SetErrorSlot(bool failed, const SystemError& cause, int found) override {
    errno = failed ? cause.native : found;
  }
};

}  // namespace
}  // namespace posix

Process& NativeProcess() {
  static posix::PosixProcess process;
  return process;
}

}  // namespace tw
