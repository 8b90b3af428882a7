#include "support/fault_platform.h"

#include <algorithm>

namespace tw_test {
namespace {
// Whether the calling thread's last intercepted call was answered by an
// injection rather than by the inner platform.
thread_local bool last_call_injected = false;
}  // namespace

FaultPlatform::FaultPlatform() : FaultPlatform(tw::NativePlatform()) {}

FaultPlatform::FaultPlatform(tw::Platform& inner)
    : inner_(inner), previous_(tw::SetActivePlatform(this)) {}

FaultPlatform::~FaultPlatform() { tw::SetActivePlatform(previous_); }

void FaultPlatform::Inject(const std::string& operation,
                           const std::string& path, std::uint32_t answer,
                           bool always, int skip) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{operation, path, answer, always, skip});
}

void FaultPlatform::Before(const std::string& operation,
                           const std::string& path,
                           std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.push_back(Action{operation, path, std::move(action)});
}

void FaultPlatform::FailNth(std::vector<std::string> operations, int nth,
                            std::uint32_t answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  sweep_operations_ = std::move(operations);
  sweep_nth_ = nth;
  sweep_answer_ = answer;
  sweep_calls_ = 0;
  sweep_failed_.clear();
}

std::string FaultPlatform::FailedCall() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sweep_failed_;
}

void FaultPlatform::CheckPaths(
    std::function<void(const char* operation, const char* path)> check) {
  std::lock_guard<std::mutex> lock(mutex_);
  path_check_ = std::move(check);
}

bool FaultPlatform::SweepFails(const std::string& operation,
                               const std::string& call, std::uint32_t* error) {
  if (std::find(sweep_operations_.begin(), sweep_operations_.end(),
                operation) == sweep_operations_.end())
    return false;
  if (++sweep_calls_ != sweep_nth_) return false;
  sweep_failed_ = call;
  *error = sweep_answer_;
  return true;
}

void FaultPlatform::RaiseStatusQuery(const std::string& path) {
  Inject("QueryAttributes", path, 1, true);
}

void FaultPlatform::AnswerBoxes(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  next_answer_ = 0;
}

std::vector<std::string> FaultPlatform::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> FaultPlatform::CallsOf(
    const std::string& operation) const {
  std::vector<std::string> paths;
  const std::string prefix = operation + " ";
  for (const std::string& call : Calls()) {
    if (call.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = call.substr(prefix.size());
    paths.push_back(rest.substr(0, rest.find('\n')));
  }
  return paths;
}

std::vector<RecordedBox> FaultPlatform::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::string> FaultPlatform::BoxTexts() const {
  std::vector<std::string> texts;
  for (const RecordedBox& box : Boxes()) texts.push_back(box.text);
  return texts;
}

int FaultPlatform::OpenSearches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_searches_;
}

bool FaultPlatform::Intercept(const char* operation, const char* path,
                              const char* second, std::uint32_t* error) {
  std::function<void()> action;
  std::function<void(const char*, const char*)> check;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    check = path_check_;
    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
      if (it->operation == operation && it->path == path) {
        action = std::move(it->run);
        actions_.erase(it);
        break;
      }
    }
  }
  if (check) {  // outside the lock too: it may stop the program
    check(operation, path);
    if (second != nullptr) check(operation, second);
  }
  if (action) action();  // outside the lock: it may call the library
  std::lock_guard<std::mutex> lock(mutex_);
  // A newline keeps the second path apart even when a path holds spaces.
  calls_.push_back(std::string(operation) + " " + path +
                   (second != nullptr ? std::string("\n") + second : ""));
  last_call_injected = true;
  if (SweepFails(operation, calls_.back(), error)) return true;
  // The newest injection that matches wins, so a test can lay a specific
  // fault over a general one.
  for (std::size_t i = faults_.size(); i-- > 0;) {
    Fault& fault = faults_[i];
    if (fault.operation != operation ||
        (!fault.path.empty() && fault.path != path))
      continue;
    if (fault.skip > 0) {  // let this call pass to older injections
      --fault.skip;
      continue;
    }
    *error = fault.answer;
    if (!fault.always) faults_.erase(faults_.begin() + static_cast<long>(i));
    return true;
  }
  last_call_injected = false;
  return false;
}

bool FaultPlatform::IsLeadByte(unsigned char byte) const {
  return inner_.IsLeadByte(byte);
}

bool FaultPlatform::IsSeparator(char byte) const {
  return inner_.IsSeparator(byte);
}

std::uint32_t FaultPlatform::CopyFileA(const char* existing, const char* target,
                                       bool fail_if_exists) {
  std::uint32_t error;
  if (Intercept("CopyFileA", existing, target, &error)) return error;
  return inner_.CopyFileA(existing, target, fail_if_exists);
}

std::uint32_t FaultPlatform::MoveFileA(const char* existing,
                                       const char* target) {
  std::uint32_t error;
  if (Intercept("MoveFileA", existing, target, &error)) return error;
  return inner_.MoveFileA(existing, target);
}

std::uint32_t FaultPlatform::DeleteFileA(const char* path) {
  std::uint32_t error;
  if (Intercept("DeleteFileA", path, nullptr, &error)) return error;
  return inner_.DeleteFileA(path);
}

std::uint32_t FaultPlatform::RemoveDirectoryA(const char* path) {
  std::uint32_t error;
  if (Intercept("RemoveDirectoryA", path, nullptr, &error)) return error;
  return inner_.RemoveDirectoryA(path);
}

int FaultPlatform::MakeDirectory(const char* path) {
  std::uint32_t error;
  if (Intercept("MakeDirectory", path, nullptr, &error))
    return static_cast<int>(error);
  return inner_.MakeDirectory(path);
}

int FaultPlatform::Unlink(const char* path) {
  std::uint32_t error;
  if (Intercept("Unlink", path, nullptr, &error))
    return static_cast<int>(error);
  return inner_.Unlink(path);
}

int FaultPlatform::RemoveEmptyDirectory(const char* path) {
  std::uint32_t error;
  if (Intercept("RemoveEmptyDirectory", path, nullptr, &error))
    return static_cast<int>(error);
  return inner_.RemoveEmptyDirectory(path);
}

int FaultPlatform::MakeWritable(const char* path) {
  std::uint32_t error;
  if (Intercept("MakeWritable", path, nullptr, &error))
    return static_cast<int>(error);
  return inner_.MakeWritable(path);
}

tw::StatusQuery FaultPlatform::QueryAttributes(const char* path,
                                               std::uint32_t* attributes) {
  std::uint32_t error;
  if (Intercept("QueryAttributes", path, nullptr, &error))
    return tw::StatusQuery::kRaised;
  return inner_.QueryAttributes(path, attributes);
}

tw::FindHandle* FaultPlatform::FindFirst(const char* pattern,
                                         tw::FoundEntry* entry,
                                         tw::LinkPolicy links) {
  std::uint32_t error;
  if (Intercept("FindFirst", pattern, nullptr, &error)) return nullptr;
  tw::FindHandle* search = inner_.FindFirst(pattern, entry, links);
  if (search != nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++open_searches_;
  }
  return search;
}

bool FaultPlatform::FindNext(tw::FindHandle* search, tw::FoundEntry* entry) {
  {
    // Not recorded: the calls that tests compare leave the listing out.
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint32_t unused;
    if (SweepFails("FindNext", "FindNext", &unused)) return false;
  }
  return inner_.FindNext(search, entry);
}

void FaultPlatform::FindClose(tw::FindHandle* search) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --open_searches_;
  }
  inner_.FindClose(search);
}

int FaultPlatform::MessageBoxA(const char* text, const char* caption,
                               unsigned style) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::string("MessageBoxA ") + text);
  boxes_.push_back(RecordedBox{caption, text, style});
  if (next_answer_ < answers_.size()) return answers_[next_answer_++];
  return tw::box::kNoBox;
}

}  // namespace tw_test

namespace tw_test {

std::uint32_t FaultPlatform::CopyFileReporting(const char* existing,
                                               const char* target,
                                               bool fail_if_exists,
                                               tw::CopyProgress& progress) {
  std::uint32_t error;
  if (Intercept("CopyFileA", existing, target, &error)) return error;
  return inner_.CopyFileReporting(existing, target, fail_if_exists, progress);
}

tw::SystemError FaultPlatform::CauseOf(tw::ErrorFamily family,
                                       std::uint32_t answered) {
  // What the inner platform remembers belongs to an older call.
  if (last_call_injected) (void)inner_.CauseOf(tw::ErrorFamily::kNoCall, 0);
  return inner_.CauseOf(family, answered);
}

std::string FaultPlatform::SystemMessage(int native) {
  return inner_.SystemMessage(native);
}

std::string FaultPlatform::SystemPath(const char* path) {
  return inner_.SystemPath(path);
}

int FaultPlatform::ReadErrorSlot() { return inner_.ReadErrorSlot(); }

void FaultPlatform::SetErrorSlot(bool failed, const tw::SystemError& cause,
                                 int found) {
  inner_.SetErrorSlot(failed, cause, found);
}

std::string FaultPlatform::Environment(const char* name) {
  return inner_.Environment(name);
}

std::string FaultPlatform::LocaleText(const char* gbk) {
  return inner_.LocaleText(gbk);
}

void FaultPlatform::WriteStandardError(const std::string& text) {
  inner_.WriteStandardError(text);
}

void FaultPlatform::AppendLine(const std::string& path,
                               const std::string& line) {
  inner_.AppendLine(path, line);
}

std::string FaultPlatform::Stamp() { return inner_.Stamp(); }

}  // namespace tw_test
