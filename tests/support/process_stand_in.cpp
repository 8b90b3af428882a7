#include "support/process_stand_in.h"

namespace tw_test {

ProcessStandIn::ProcessStandIn(tw::Process& inner)
    : inner_(inner), previous_(tw::SetActiveProcess(this)) {}

ProcessStandIn::~ProcessStandIn() { tw::SetActiveProcess(previous_); }

void ProcessStandIn::SetEnvironment(const std::string& name,
                                    const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  environment_[name] = value;
}

std::string ProcessStandIn::StandardError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return standard_error_;
}

std::string ProcessStandIn::Environment(const char* name) {
  {
    // The value is copied out under the lock, which is released before the inner process is asked.
    // A name set to "" is found here too, and so hides the inner value.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto set = environment_.find(name);
    if (set != environment_.end()) return set->second;
  }
  return inner_.Environment(name);
}

std::string ProcessStandIn::LocaleText(const char* gbk) {
  return inner_.LocaleText(gbk);
}

bool ProcessStandIn::LocaleShows(const char* gbk) {
  return inner_.LocaleShows(gbk);
}

std::string ProcessStandIn::SystemMessage(int native) {
  return inner_.SystemMessage(native);
}

void ProcessStandIn::WriteStandardError(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  standard_error_ += text;
}

tw::LogAppend ProcessStandIn::AppendLine(const std::string& path,
                                         const std::string& line) {
  return inner_.AppendLine(path, line);
}

std::string ProcessStandIn::Stamp() { return inner_.Stamp(); }

int ProcessStandIn::ReadErrorSlot() { return inner_.ReadErrorSlot(); }

void ProcessStandIn::SetErrorSlot(bool failed, const tw::SystemError& cause,
                                  int found) {
  inner_.SetErrorSlot(failed, cause, found);
}

}  // namespace tw_test
