// The process seam: what the calls find around them and leave behind
// beside their answers (the environment, the locale's charset, standard
// error, the log, the clock, the thread's error slot).
#pragma once

#include <string>

#include "platform/system_error.h"

namespace tw {

// What became of a line for the log: written, not written (a full disk, a
// folder that may not be written), or refused for what the path names.
enum class LogAppend { kWritten, kFailed, kRefused };

class Process {
 public:
  virtual ~Process() = default;
  // An environment variable's value; empty when unset.
  virtual std::string Environment(const char* name) = 0;
  // GBK text in the charset the locale (or the console) shows.
  virtual std::string LocaleText(const char* gbk) = 0;
  // Whether that charset has every character of the GBK text.
  virtual bool LocaleShows(const char* gbk) = 0;
  // The system's own sentence for a native error, in the locale's charset.
  virtual std::string SystemMessage(int native) = 0;
  // Writes text to the process's standard error, whole or not at all.
  virtual void WriteStandardError(const std::string& text) = 0;
  // Appends one line to the file at path in a single write, opening it for
  // appending. Only a regular file is written: a link at the path's last
  // component, a pipe, a device or a folder is refused without waiting on
  // it, so that whoever may make such a name cannot hang the caller or point
  // its lines at another file.
  virtual LogAppend AppendLine(const std::string& path,
                               const std::string& line) = 0;
  // "2026-01-02T03:04:05.678Z pid=1 tid=2": when and where a line is made.
  virtual std::string Stamp() = 0;
  // The calling thread's error slot as it stands: errno natively,
  // GetLastError() on Windows.
  virtual int ReadErrorSlot() = 0;
  // Leaves the calling thread's error slot as an export leaves it on
  // return: the cause after a failure; after a success ERROR_SUCCESS on
  // Windows and, natively, `found` (what ReadErrorSlot said when the export
  // began), as POSIX functions leave errno.
  virtual void SetErrorSlot(bool failed, const SystemError& cause,
                            int found) = 0;
};

}  // namespace tw
