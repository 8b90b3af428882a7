// The tree deletion never leaves the tree through a symbolic link: links
// made natively with symlink(2), and a folder swapped for a link while the
// walk runs.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/delete_ops.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"

namespace {

using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

void Link(const std::string& target, const std::string& link) {
  ASSERT_EQ(
      symlink(tw_test::Native(target).c_str(), tw_test::Native(link).c_str()),
      0)
      << link;
}

// A file whose name is `name` byte for byte, backslashes included, which
// the library's own calls cannot make.
void WriteNamed(const std::string& folder, const std::string& name) {
  const std::string path = tw_test::Native(folder) + "/" + name;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(file, 0) << path;
  ASSERT_EQ(write(file, "inside", 6), 6);
  close(file);
}

class TreeLinksTest : public testing::Test {
 protected:
  TreeLinksTest() {
    tw_test::MakeFolder(outside);
    tw_test::WriteFile(outside + "\\plain", "alive");
    tw_test::WriteFile(outside + "\\canary", "alive");
    tw_test::SetReadOnly(outside + "\\canary", true);
    tw_test::MakeFolder(tree);
    tw_test::MakeFolder(tree + "\\sub");
    tw_test::WriteFile(tree + "\\sub\\f", "");
  }
  ~TreeLinksTest() override {
    tw_test::SetReadOnly(outside + "\\canary", false);
  }
  // Just before the call, the subfolder is parked outside the tree and a
  // link to the outside folder takes its place.
  void SwapSubfolderBefore(tw_test::FaultPlatform& platform,
                           tw_test::Operation operation,
                           const std::string& path) {
    platform.Before(operation, path, [this] {
      ASSERT_EQ(rename(tw_test::Native(tree + "\\sub").c_str(),
                       tw_test::Native(data / "parked").c_str()),
                0);
      Link(outside, tree + "\\sub");
    });
  }
  void ExpectCanaryAlive() {
    EXPECT_EQ(tw_test::ReadFile(outside + "\\canary"), "alive");
    EXPECT_EQ(tw_test::ReadFile(outside + "\\plain"), "alive");
    EXPECT_TRUE(tw_test::IsReadOnly(outside + "\\canary"));
    EXPECT_EQ(tw_test::ListNames(outside),
              (std::vector<std::string>{"canary", "plain"}));
  }
  ScratchFolder data;
  const std::string outside = data / "outside";
  const std::string tree = data / "tree";
};

TEST_F(TreeLinksTest, LinksInsideAreRemovedAsLinks) {
  Link(outside, tree + "\\folder-link");
  Link(outside, tree + "\\sub\\deeper-link");
  Link(outside + "\\canary", tree + "\\file-link");
  Link(data / "nowhere", tree + "\\dangling");
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kYes, tw::box::kYes, tw::box::kYes});
  EXPECT_TRUE(tw::DeleteFolderTree(tree));
  EXPECT_FALSE(tw_test::Exists(tree));
  EXPECT_TRUE(platform.Boxes().empty());
  ExpectCanaryAlive();
}

TEST_F(TreeLinksTest, TopLevelLinkIsRemovedAndNotEntered) {
  Link(outside, data / "top-link");
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kYes));
  tw::DeleteFolderTree(data / "top-link");
  EXPECT_FALSE(tw_test::Exists(data / "top-link"));
  ExpectCanaryAlive();
}

// The subfolder is swapped for a link to the outside folder after the walk
// listed it and just before it is searched.
TEST_F(TreeLinksTest, FolderSwappedForALinkBeforeItIsSearched) {
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kYes));
  SwapSubfolderBefore(platform, tw_test::Operation::kStartSearch,
                      tree + "\\sub\\*.*");
  tw::DeleteFolderTree(tree);
  EXPECT_FALSE(tw_test::Exists(tree + "\\sub"));
  ExpectCanaryAlive();
}

// The subfolder is swapped for a link after the walk has opened it, just
// before a file in it is deleted: the deletion still lands in the folder the
// walk opened, and the outside file of the same name stays.
TEST_F(TreeLinksTest, FolderSwappedForALinkBeforeAFileInItIsDeleted) {
  tw_test::WriteFile(outside + "\\f", "alive");
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kYes));
  SwapSubfolderBefore(platform, tw_test::Operation::kRemoveFile,
                      tree + "\\sub\\f");
  tw::DeleteFolderTree(tree);
  EXPECT_EQ(tw_test::ReadFile(outside + "\\f"), "alive");
  EXPECT_FALSE(tw_test::Exists(data / "parked\\f"));
  EXPECT_FALSE(tw_test::Exists(tree));
  tw_test::RemoveTree(outside + "\\f");
  ExpectCanaryAlive();
}

// A second thread keeps swapping the subfolder for a link to the outside
// folder and back while the tree is deleted, for a bounded number of
// rounds. Whatever the walk meets, the outside stays whole.
TEST_F(TreeLinksTest, FolderSwappedForALinkDuringTheWalk) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  while (rounds < 400 && std::chrono::steady_clock::now() < deadline) {
    ++rounds;
    tw_test::RemoveTree(tree);
    tw_test::MakeFolder(tree);
    for (int i = 0; i < 20; ++i)
      tw_test::WriteFile(tree + "\\file" + std::to_string(i), "");
    tw_test::MakeFolder(tree + "\\sub");
    tw_test::WriteFile(tree + "\\sub\\f", "");
    const std::string sub = tw_test::Native(tree + "\\sub");
    const std::string parked = tw_test::Native(tree + "\\parked");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop.load()) {
        if (rename(sub.c_str(), parked.c_str()) == 0) {
          if (symlink(tw_test::Native(outside).c_str(), sub.c_str()) != 0)
            continue;
          // Leave the link in place for a while, so that the walk meets it
          // in most rounds.
          for (int spin = 0; spin < 200 && !stop.load(); ++spin)
            std::this_thread::yield();
          unlink(sub.c_str());
          rename(parked.c_str(), sub.c_str());
        }
      }
    });
    {
      tw_test::FaultPlatform platform;
      platform.AnswerBoxes(std::vector<int>(64, tw::box::kYes));
      tw::DeleteFolderTree(tree);
    }
    stop = true;
    swapper.join();
    ExpectCanaryAlive();
    if (HasFailure()) break;
  }
  RecordProperty("rounds", rounds);
  EXPECT_GT(rounds, 0);
}

// Names that hold the separator the POSIX layer reads: joined to their
// folder, "..\plain" would name a folder beside the tree and "lnk\canary"
// one through the link lnk. They stay where they are, with what their text
// would name, and the deletion answers false.
TEST_F(TreeLinksTest, NamesHoldingABackslashAreLeftInPlace) {
  tw_test::MakeFolder(data / "plain");
  tw_test::WriteFile(data / "plain\\canary", "alive");
  Link(outside, tree + "\\lnk");
  const Strings names{"..\\plain", "lnk\\canary", "lnk\\plain"};
  for (const std::string& name : names) WriteNamed(tree, name);
  WriteNamed(tree + "\\sub", "..\\..\\plain\\canary");
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kYes));
  EXPECT_FALSE(tw::DeleteFolderTree(tree));
  Strings left = names;
  left.push_back("sub");
  EXPECT_EQ(tw_test::ListNames(tree), left);
  EXPECT_EQ(tw_test::ListNames(tree + "\\sub"),
            Strings{"..\\..\\plain\\canary"});
  EXPECT_EQ(tw_test::ReadFile(data / "plain\\canary"), "alive");
  EXPECT_TRUE(platform.Boxes().empty());
  ExpectCanaryAlive();
}

}  // namespace
