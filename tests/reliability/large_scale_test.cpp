// Sizes far beyond the usual: one folder of a hundred thousand files copied
// by DoCopyMultiFile, and a tree two hundred levels deep deleted by the tree
// deletion. Both must finish whole and leave nothing behind. The times are
// printed for whoever watches them; nothing here fails on a time.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/delete_ops.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;
using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(LargeScaleTest, HundredThousandFilesCopiedWhole) {
  constexpr int kFiles = 100000;
  ScratchFolder data;
  const std::string src = data / "src";
  const std::string dst = data / "dst";
  tw_test::MakeFolder(src);
  Strings names;
  auto start = Clock::now();
  for (int i = 0; i < kFiles; ++i) {
    names.push_back("f" + std::to_string(1000000 + i));
    tw_test::WriteFile(src + "\\" + names.back(), names.back());
  }
  std::printf("%d files made in %.2f s\n", kFiles, SecondsSince(start));

  start = Clock::now();
  EXPECT_EQ(DoCopyMultiFile(dst.c_str(), src.c_str()), 1);
  std::printf("%d files copied in %.2f s\n", kFiles, SecondsSince(start));

  // Exactly the sources' names: no copy missing, nothing half made left.
  EXPECT_EQ(tw_test::ListNames(dst), names);
  int wrong = 0;
  for (const std::string& name : names)
    if (tw_test::ReadFile(dst + "\\" + name) != name) ++wrong;
  EXPECT_EQ(wrong, 0);
}

TEST(LargeScaleTest, TreeTwoHundredLevelsDeepDeletedWhole) {
  constexpr int kLevels = 200;
  ScratchFolder data;
  tw_test::WriteFile(data / "beside", "stays");
  const std::string top = data / "tree";
  std::string level = top;
  for (int depth = 0; depth < kLevels; ++depth) {
    tw_test::MakeFolder(level);
    tw_test::WriteFile(level + "\\file", std::to_string(depth));
    tw_test::WriteFile(level + "\\.hidden", "");
    tw_test::SetHidden(level + "\\.hidden");
    level += "\\d";
  }
  tw_test::FaultPlatform platform;
  const auto start = Clock::now();
  EXPECT_TRUE(tw::DeleteFolderTree(top));
  std::printf("%d levels deleted in %.3f s\n", kLevels, SecondsSince(start));
  EXPECT_EQ(tw_test::ListNames(data.path()), Strings{"beside"});
  EXPECT_TRUE(platform.Boxes().empty());
  EXPECT_EQ(platform.OpenSearches(), 0);
}

}  // namespace
