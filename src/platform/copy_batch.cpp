// The batch of copies every platform has unless it makes its own: each copy
// made at its naming, on the calling thread, through CopyFileA.
#include <deque>
#include <string>
#include <tuple>
#include <utility>

#include "platform/platform.h"

namespace tw {
namespace {

class OneAtATime final : public CopyBatch {
 public:
  explicit OneAtATime(Platform& platform) : platform_(platform) {}

  std::size_t Window() const override { return 1; }
  void Tell(const char* source, const char* target, CopyWhen when) override {
    told_.emplace_back(source, target, when);
  }
  std::uint32_t NameNext() override {
    const auto [source, target, when] = std::move(told_.front());
    told_.pop_front();
    if (when == CopyWhen::kIfVisible && IsHiddenFile(platform_, source.c_str()))
      return win32_error::kNone;
    return platform_.CopyFileA(source.c_str(), target.c_str(), false);
  }

 private:
  Platform& platform_;
  std::deque<std::tuple<std::string, std::string, CopyWhen>> told_;
};

}  // namespace

bool IsHiddenFile(Platform& platform, const char* path) {
  std::uint32_t attributes = 0;
  return platform.QueryAttributes(path, &attributes) == StatusQuery::kFound &&
         (attributes & attribute::kHidden) != 0;
}

std::unique_ptr<CopyBatch> Platform::BeginCopyBatch() {
  return std::make_unique<OneAtATime>(*this);
}

}  // namespace tw
