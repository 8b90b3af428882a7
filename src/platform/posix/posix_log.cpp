// The log file, appended to one whole line at a time, and a line's stamp.
#include "platform/posix/posix_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/posix_descriptor.h"
#include "platform/posix/posix_system_calls.h"

namespace tw::posix {

LogAppend AppendLine(const std::string& path, const std::string& line) {
  // Opened without waiting (a FIFO with no reader would hold the open, and
  // one with a reader each write) and without following a link at the last
  // component, so that no other user's name takes the lines elsewhere.
  const SystemCalls& calls = ActiveSystemCalls();
  const Descriptor file(calls.open(path.c_str(),
                                   O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC |
                                       O_NOCTTY | O_NONBLOCK | O_NOFOLLOW,
                                   0666));
  const int fd = file.get();
  if (fd < 0) {
    // ELOOP: a link; ENXIO: a FIFO without a reader (or a device that is
    // not there); EISDIR: a folder.
    return errno == ELOOP || errno == ENXIO || errno == EISDIR
               ? LogAppend::kRefused
               : LogAppend::kFailed;
  }
  struct stat status;
  LogAppend result = LogAppend::kRefused;
  if (calls.fstat(fd, &status) != 0) {
    result = LogAppend::kFailed;
  } else if (S_ISREG(status.st_mode)) {
    // A regular file's writes wait as any file's do.
    (void)calls.fcntl(fd, F_SETFL, O_APPEND);
    // One write of the whole line, so that O_APPEND keeps it in one piece
    // among the lines of other threads and processes; never a second one.
    const ssize_t written = calls.write(fd, line.data(), line.size());
    result = written == static_cast<ssize_t>(line.size()) ? LogAppend::kWritten
                                                          : LogAppend::kFailed;
  }
  return result;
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
