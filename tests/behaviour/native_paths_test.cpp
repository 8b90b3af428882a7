// Paths as each system writes them: slashes on POSIX, where they separate
// as the backslash does; GBK names on Windows, where a trail byte may be a
// backslash.
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

TEST(NativePathsTest, SlashesSeparateOnPosix) {
  if (tw_test::kWindowsBuild)
    GTEST_SKIP() << "only the backslash separates on Windows";
  ScratchFolder data;
  const std::string root = tw_test::Native(data.path());
  EXPECT_EQ(DoCreateFolder((root + "/a/b/c").c_str()), 1);
  EXPECT_TRUE(tw_test::IsFolder(data / "a\\b\\c"));

  tw_test::MakeFolder(data / "home");
  tw_test::WriteFile(data / "home\\a.txt", "a");
  tarnwick::PathList list{root + "/home/a.txt"};
  EXPECT_EQ(DoMoveMultiFile((root + "/out/").c_str(), 0, list.Array(), 0), 1);
  EXPECT_EQ(tw_test::ReadFile(data / "out\\a.txt"), "a");

  EXPECT_EQ(
      DoCopyMultiFile((root + "/copy").c_str(), (root + "/home/").c_str()), 1);
  EXPECT_EQ(tw_test::ListNames(data / "copy"), Strings{"a.txt"});
}

// An element is the host's own path: its name is what follows its last
// separator, joined to the destination as it is. On Windows the slash is no
// separator of that arithmetic, so the name of "in/a.txt" is the whole
// element and the target "out\in/a.txt", which the system's calls read as
// out\in\a.txt; on POSIX the slash separates and the target is out/a.txt.
TEST(NativePathsTest, SlashInAnElementIsReadAsEachSystemReadsIt) {
  ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  tw_test::WriteFile(data / "in\\a.txt", "a");
  tw_test::MakeFolder(data / "out");
  tw_test::MakeFolder(data / "out\\in");
  tw_test::CurrentFolder inside(data.path());
  tarnwick::PathList list{"in/a.txt"};
  const tw_test::BoxedCall call = tw_test::CallWithBoxes(
      [&] { return DoMoveMultiFile("out", 0, list.Array(), 0); });
  EXPECT_EQ(call.answer, 1);
  EXPECT_TRUE(call.boxes.empty());
  if (tw_test::kWindowsBuild) {
    EXPECT_EQ(tw_test::ListNames(data / "out"), Strings{"in"});
    EXPECT_EQ(tw_test::ReadFile(data / "out\\in\\a.txt"), "a");
  } else {
    EXPECT_EQ(tw_test::ListNames(data / "out"), (Strings{"a.txt", "in"}));
    EXPECT_EQ(tw_test::ReadFile(data / "out\\a.txt"), "a");
    EXPECT_TRUE(tw_test::ListNames(data / "out\\in").empty());
  }
  EXPECT_EQ(tw_test::ReadFile(data / "in\\a.txt"), "a");
}

// "\x81\x5c" is one GBK character whose trail byte is the backslash; the
// name must survive every split, trim and join whole.
TEST(NativePathsTest, GbkNamesWithABackslashTrailByteStayWhole) {
  if (!tw_test::kWindowsBuild)
    GTEST_SKIP() << "native tests run under UTF-8, which has no such bytes";
  ScratchFolder data;
  const std::string folder = data / "\xb1\xed\x81\x5c";
  const std::string name = "\xce\xc4\xbc\xfe\x81\x5c";
  ASSERT_EQ(DoCreateFolder((folder + "\\" + name).c_str()), 1);
  EXPECT_TRUE(tw_test::IsFolder(folder + "\\" + name));
  tw_test::WriteFile(folder + "\\f\x81\x5c", "gbk");
  EXPECT_EQ(DoCheckFile((folder + "\\f\x81\x5c").c_str()), 1);

  tarnwick::PathList list{folder + "\\f\x81\x5c"};
  EXPECT_EQ(DoMoveMultiFile((data / "out\x81\x5c").c_str(), 0, list.Array(), 0),
            1);
  EXPECT_EQ(tw_test::ReadFile(data / "out\x81\x5c\\f\x81\x5c"), "gbk");

  EXPECT_EQ(DoCopyMultiFile((data / "copy").c_str(), (folder + "\\").c_str()),
            1);
  EXPECT_EQ(tw_test::ListNames(data / "copy"), Strings{"f\x81\x5c"});
}

// Several callers building the same chain at once: a level made by another
// caller in the meantime counts as made.
TEST(ConcurrentCallsTest, SameDeepChainFromEightThreads) {
  ScratchFolder data;
  std::string chain = data.path();
  for (int level = 0; level < 24; ++level)
    chain += "\\l" + std::to_string(level);
  for (int round = 0; round < 10; ++round) {
    tw_test::RemoveTree(data / "l0");
    std::vector<int> answers(8, -1);
    std::vector<std::thread> threads;
    for (int& answer : answers)
      threads.emplace_back([&] { answer = DoCreateFolder(chain.c_str()); });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answers, std::vector<int>(8, 1)) << "round " << round;
    EXPECT_TRUE(tw_test::IsFolder(chain));
  }
}

}  // namespace
