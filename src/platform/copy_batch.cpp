// The copies of a batch waiting for their naming, within the window, and
// the batch every file system has unless it makes its own: each copy made
// at its naming, on the calling thread, through FileSystem::Copy.
#include <utility>

#include "platform/copy_batch.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace tw {
namespace {

class OneAtATime final : public CopyBatch {
 public:
  explicit OneAtATime(FileSystem& files) : files_(files) {}

  std::size_t Window() const override { return 1; }

 private:
  void Begin(const Copy&) override {}
  Win32Result Make(const Copy& oldest) override {
    if (PassesOverSource(files_, oldest.when, oldest.source.c_str())) return {};
    return files_.Copy(oldest.source.c_str(), oldest.target.c_str(), false);
  }

  FileSystem& files_;
};

}  // namespace

bool CopyBatch::Tell(const char* source, const char* target, CopyWhen when) {
  if (Full()) return false;
  waiting_.push_back({source, target, when});
  try {
    Begin(waiting_.back());
  } catch (...) {
    // Not told after all: the backend holds nothing of it.
    waiting_.pop_back();
    throw;
  }
  return true;
}

Win32Result CopyBatch::NameNext() {
  if (waiting_.empty())
    return ActiveFileSystem().Win32Refusal(win32_error::kInvalidParameter);
  named_ = std::move(waiting_.front());
  waiting_.pop_front();
  return Make(named_);
}

bool PassesOverSource(FileSystem& files, CopyWhen when, const char* path) {
  return PassesOverLooked(when, [&](std::uint32_t* attributes) {
    return files.QueryAttributes(path, attributes);
  });
}

std::unique_ptr<CopyBatch> FileSystem::BeginCopyBatch() {
  return std::make_unique<OneAtATime>(*this);
}

}  // namespace tw
