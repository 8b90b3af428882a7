// What the POSIX backend tells of the process around the calls: its
// environment, its standard error, a log file to append to, and when and
// where a line is written.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix/posix_internal.h"
#include "platform/thread_state.h"

namespace tw::posix {

std::string Environment(const char* name) {
  const char* value = ::getenv(name);
  return value != nullptr ? value : "";
}

void WriteStandardError(const std::string& text) {
  (void)WriteAll(STDERR_FILENO, text.data(), text.size());
}

void AppendLine(const std::string& path, const std::string& line) {
  const int fd = ::open(
      path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return;
  // One write of the whole line, so that O_APPEND keeps it in one piece
  // among the lines of other threads and processes; never a second one.
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

std::string Stamp() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm utc;
  ::gmtime_r(&now.tv_sec, &utc);
  char text[96];
  std::snprintf(
      text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ pid=%ld tid=%ld",
      utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
      utc.tm_sec, now.tv_nsec / 1000000L, static_cast<long>(::getpid()),
      static_cast<long>(::syscall(SYS_gettid)));
  return text;
}

}  // namespace tw::posix

namespace tw {

// The C library runs a thread_local's destructor as its thread ends.
void ArrangeThreadEnd() {
  struct AtThreadEnd {
    ~AtThreadEnd() { EndThreadState(); }
  };
  thread_local AtThreadEnd at_end;
  (void)at_end;
}

}  // namespace tw
