// The folder the tool's tests work in, and checks of what a run left there.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/scratch.h"

namespace tw_test {

// "测试" in GBK; none of its bytes is a backslash.
inline constexpr char kGbkName[] = "\xb2\xe2\xca\xd4";

inline constexpr char kFolder[] = "<folder>";
inline constexpr char kMissing[] = "<missing>";  // as ReadFile says it

// A path relative to the tree and what must be there: a file's content,
// kFolder or kMissing.
struct Entry {
  std::string path;
  std::string content;
};

// A path written with backslashes, spelled as a user of this platform types
// it: with slashes natively.
inline std::string NativeSpelling(std::string path) {
#ifndef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

//   in\a.txt "alpha", in\b.txt "beta", in\测试.txt "gbk",
//   in\hidden.txt (hidden), in\sub\c.txt, old.txt "old", -dash.txt "dash",
//   folder\ (empty)
class SampleTree {
 public:
  SampleTree() {
    MakeFolder(scratch_ / "in");
    MakeFolder(scratch_ / "in\\sub");
    MakeFolder(scratch_ / "folder");
    WriteFile(scratch_ / "in\\a.txt", "alpha");
    WriteFile(scratch_ / "in\\b.txt", "beta");
    WriteFile(scratch_ / ("in\\" + std::string(kGbkName) + ".txt"), "gbk");
    WriteFile(scratch_ / "in\\hidden.txt", "secret");
    SetHidden(scratch_ / "in\\hidden.txt");
    WriteFile(scratch_ / "in\\sub\\c.txt", "gamma");
    WriteFile(scratch_ / "old.txt", "old");
    WriteFile(scratch_ / "-dash.txt", "dash");
  }

  const std::string& path() const { return scratch_.path(); }
  std::string operator/(const std::string& relative) const {
    return scratch_ / relative;
  }

 private:
  ScratchFolder scratch_;
};

inline void ExpectEntries(const SampleTree& tree,
                          const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    const std::string path = tree / entry.path;
    if (entry.content == kFolder)
      EXPECT_TRUE(IsFolder(path)) << entry.path;
    else
      EXPECT_EQ(ReadFile(path), entry.content) << entry.path;
  }
}

}  // namespace tw_test
