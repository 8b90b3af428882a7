// A 64-bit host may keep its texts, its string array and the array's
// elements anywhere in its address space, above 4 GiB as well. Each export
// is called here with everything it reads placed there, and with the slots
// it does not read filled in all 64 bits: a pointer or a count cut to 32
// bits anywhere on the way reads somewhere else, and the call fails.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace tw_test {
namespace {

constexpr std::uintptr_t kFourGiB = std::uintptr_t{1} << 32;

// A value for the slots no export reads, with both halves set.
const intptr_t kFullWord = static_cast<intptr_t>(0xA5A5A5A55A5A5A5AULL);

// Pages at the top of the address space, which a 64-bit process has far
// above 4 GiB, handed out in order.
class HighMemory {
 public:
  HighMemory()
      : base_(static_cast<char*>(VirtualAlloc(
            nullptr, kSize, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN,
            PAGE_READWRITE))) {}
  ~HighMemory() {
    if (base_ != nullptr) VirtualFree(base_, 0, MEM_RELEASE);
  }
  HighMemory(const HighMemory&) = delete;
  HighMemory& operator=(const HighMemory&) = delete;

  std::uintptr_t address() const {
    return reinterpret_cast<std::uintptr_t>(base_);
  }

  // A copy of `text` with its NUL.
  const char* Text(const std::string& text) {
    char* copy = static_cast<char*>(Take(text.size() + 1, 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  }

  template <typename T>
  T* Place(const T& value) {
    return new (Take(sizeof(T), alignof(T))) T(value);
  }

  // The values side by side, as an array.
  template <typename T>
  T* Place(const std::vector<T>& values) {
    T* first = static_cast<T*>(Take(sizeof(T) * values.size(), alignof(T)));
    std::uninitialized_copy(values.begin(), values.end(), first);
    return first;
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;

  void* Take(std::size_t size, std::size_t alignment) {
    used_ = (used_ + alignment - 1) / alignment * alignment;
    if (base_ == nullptr || used_ + size > kSize) throw std::bad_alloc();
    void* place = base_ + used_;
    used_ += size;
    return place;
  }

  char* base_;
  std::size_t used_ = 0;
};

// Any box would be a wrong answer here; the watcher keeps it from blocking.
std::int32_t WithoutBoxes(const std::function<std::int32_t()>& call) {
  const BoxedCall boxed = CallWithBoxes(call);
  EXPECT_TRUE(boxed.boxes.empty());
  return boxed.answer;
}

class HighAddressHost : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GE(high_.address(), kFourGiB)
        << "no memory above 4 GiB: VirtualAlloc answered " << std::hex
        << high_.address() << " (error " << std::dec << GetLastError() << ")";
    MakeFolder(source_);
    for (const std::string& name : names_)
      WriteFile(Join(source_, name), "content of " + name);
  }

  // The path's text, kept above 4 GiB.
  const char* High(const std::string& path) { return high_.Text(path); }

  HighMemory high_;
  ScratchFolder scratch_;
  const std::string source_ = scratch_ / "source";
  const std::vector<std::string> names_ = {"one.txt", "two.txt", "three.txt"};
};

TEST_F(HighAddressHost, DoCheckFileReadsItsText) {
  const char* existing = High(Join(source_, "two.txt"));
  const char* missing = High(Join(source_, "four.txt"));
  EXPECT_EQ(WithoutBoxes([&] { return DoCheckFile(existing); }), 1);
  EXPECT_EQ(WithoutBoxes([&] { return DoCheckFile(missing); }), 0);
}

TEST_F(HighAddressHost, DoCheckPathWithAFullWord) {
  EXPECT_EQ(WithoutBoxes([] { return DoCheckPath(kFullWord); }), 1);
}

TEST_F(HighAddressHost, DoMoveFileCopiesBetweenItsTexts) {
  const std::string target = scratch_ / "copy.txt";
  const char* target_text = High(target);
  const char* source_text = High(Join(source_, "one.txt"));
  EXPECT_EQ(WithoutBoxes([&] {
              return DoMoveFile(target_text, source_text, kFullWord);
            }),
            1);
  EXPECT_EQ(ReadFile(target), "content of one.txt");
}

// The array, its elements and their texts all lie above 4 GiB. One more
// element, naming a missing file, stands past the count within the
// capacity: read, it would fail the call.
TEST_F(HighAddressHost, DoMoveMultiFileReadsTheArrayAndItsElements) {
  std::vector<TarnwickString> elements;
  for (const std::string& name : names_)
    elements.push_back(TarnwickString{High(Join(source_, name))});
  elements.push_back(TarnwickString{High(Join(source_, "missing.txt"))});
  TarnwickPathArray array{};
  array.vtable = High("not a table");
  array.elements = high_.Place(elements);
  array.count = static_cast<intptr_t>(names_.size());
  array.capacity = static_cast<intptr_t>(elements.size());
  array.grow_by = kFullWord;
  const TarnwickPathArray* sources = high_.Place(array);

  const std::string target = scratch_ / "listed";
  const char* target_text = High(target);
  EXPECT_EQ(WithoutBoxes([&] {
              return DoMoveMultiFile(target_text, kFullWord, sources,
                                     kFullWord);
            }),
            1);
  for (const std::string& name : names_)
    EXPECT_EQ(ReadFile(Join(target, name)), "content of " + name) << name;
  EXPECT_EQ(ListNames(target),
            (std::vector<std::string>{"one.txt", "three.txt", "two.txt"}));
}

TEST_F(HighAddressHost, DoCreateFolderReadsItsText) {
  const std::string folder = scratch_ / "made\\deeper\\deepest";
  const char* folder_text = High(folder);
  EXPECT_EQ(WithoutBoxes([&] { return DoCreateFolder(folder_text); }), 1);
  EXPECT_TRUE(IsFolder(folder));
}

TEST_F(HighAddressHost, DoCopyMultiFileReadsBothTexts) {
  const std::string target = scratch_ / "copied";
  const char* target_text = High(target);
  const char* source_text = High(source_);
  EXPECT_EQ(
      WithoutBoxes([&] { return DoCopyMultiFile(target_text, source_text); }),
      1);
  for (const std::string& name : names_)
    EXPECT_EQ(ReadFile(Join(target, name)), "content of " + name) << name;
}

}  // namespace
}  // namespace tw_test
