// The copies of a batch waiting for their naming, within the window, and
// the batch every platform has unless it makes its own: each copy made at
// its naming, on the calling thread, through CopyFileA.
#include <utility>

#include "platform/platform.h"

namespace tw {
namespace {

class OneAtATime final : public CopyBatch {
 public:
  explicit OneAtATime(Platform& platform) : platform_(platform) {}

  std::size_t Window() const override { return 1; }

 private:
  void Begin(const Copy&) override {}
  Win32Result Make(const Copy& oldest) override {
    if (PassesOverSource(platform_, oldest.when, oldest.source.c_str()))
      return {};
    return platform_.Copy(oldest.source.c_str(), oldest.target.c_str(), false);
  }

  Platform& platform_;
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
    return ActivePlatform().Win32Refusal(win32_error::kInvalidParameter);
  named_ = std::move(waiting_.front());
  waiting_.pop_front();
  return Make(named_);
}

bool PassesOverSource(Platform& platform, CopyWhen when, const char* path) {
  return PassesOverLooked(when, [&](std::uint32_t* attributes) {
    return platform.QueryAttributes(path, attributes);
  });
}

std::unique_ptr<CopyBatch> Platform::BeginCopyBatch() {
  return std::make_unique<OneAtATime>(*this);
}

}  // namespace tw
