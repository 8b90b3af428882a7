// The process as a test sets it up: environment values of the test's own
// over the process's, and standard error kept instead of written; the rest
// as the inner process answers. While it lives it is the library's active
// process, so that a test need not change the environment of the whole
// test program nor read its standard error back.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace tw_test {

class ProcessStandIn : public tw::Process {
 public:
  explicit ProcessStandIn(tw::Process& inner = tw::NativeProcess());
  ~ProcessStandIn() override;
  ProcessStandIn(const ProcessStandIn&) = delete;
  ProcessStandIn& operator=(const ProcessStandIn&) = delete;

  // Environment(name) answers value from now on, "" standing for unset.
  void SetEnvironment(const std::string& name, const std::string& value);
  // Everything written to standard error so far.
  std::string StandardError() const;

  std::string Environment(const char* name) override;
  std::string LocaleText(const char* gbk) override;
  bool LocaleShows(const char* gbk) override;
  std::string SystemMessage(int native) override;
  void WriteStandardError(const std::string& text) override;
  tw::LogAppend AppendLine(const std::string& path,
                           const std::string& line) override;
  std::string Stamp() override;
  int ReadErrorSlot() override;
  void SetErrorSlot(bool failed, const tw::SystemError& cause,
                    int found) override;

 private:
  tw::Process& inner_;
  tw::Process* previous_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> environment_;
  std::string standard_error_;
};

}  // namespace tw_test
