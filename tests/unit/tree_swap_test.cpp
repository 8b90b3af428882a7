// The tree deletion while another program rearranges the tree, on both
// backends: a folder of the tree renamed away and a folder from outside
// renamed into its place, at the moments the walk is most exposed. Made
// with rename alone, which both systems offer, so the Windows build runs it
// under Wine too, where the walk holds each folder open against renames.
#include <cstdio>
#include <string>
#include <vector>

#include "core/delete_ops.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"

namespace {

using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

bool Rename(const std::string& from, const std::string& to) {
  return std::rename(tw_test::Native(from).c_str(),
                     tw_test::Native(to).c_str()) == 0;
}

class TreeSwapTest : public testing::Test {
 protected:
  TreeSwapTest() {
    tw_test::MakeFolder(outside);
    tw_test::WriteFile(outside + "\\f", "alive");
    tw_test::WriteFile(outside + "\\plain", "alive");
    tw_test::MakeFolder(tree);
    tw_test::WriteFile(tree + "\\one", "");
    tw_test::MakeFolder(tree + "\\sub");
    tw_test::WriteFile(tree + "\\sub\\f", "in the tree");
  }
  // Just before the call, the subfolder is renamed out of the tree and the
  // outside folder into its place, where the system lets both happen: a
  // folder the walk holds open may refuse to be renamed.
  void SwapBefore(tw_test::FaultPlatform& platform,
                  tw_test::Operation operation, const std::string& path) {
    platform.Before(operation, path, [this] {
      if (Rename(tree + "\\sub", data / "parked"))
        swapped = Rename(outside, tree + "\\sub");
    });
  }
  // The outside folder, wherever the swap left it, holds all it held.
  void ExpectOutsideWhole() {
    const std::string now = swapped ? tree + "\\sub" : outside;
    EXPECT_EQ(tw_test::ListNames(now), (Strings{"f", "plain"}));
    EXPECT_EQ(tw_test::ReadFile(now + "\\f"), "alive");
    EXPECT_EQ(tw_test::ReadFile(now + "\\plain"), "alive");
  }
  ScratchFolder data;
  const std::string outside = data / "outside";
  const std::string tree = data / "tree";
  bool swapped = false;
};

// After the walk listed the subfolder and before it searches it: what is
// there by then is not the folder that was listed, and is not entered.
TEST_F(TreeSwapTest, FolderRenamedIntoPlaceBeforeItIsSearched) {
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kOk));
  SwapBefore(platform, tw_test::Operation::kFindFirst, tree + "\\sub\\*.*");
  tw::DeleteFolderTree(tree);
  ExpectOutsideWhole();
  EXPECT_FALSE(tw_test::Exists(tree + "\\one"));
}

// After the walk opened the subfolder and before it deletes a file in it:
// the deletion lands in the folder the walk opened, or the rename is
// refused while the walk holds it.
TEST_F(TreeSwapTest, FolderRenamedIntoPlaceBeforeAFileInItIsDeleted) {
  tw_test::FaultPlatform platform;
  platform.AnswerBoxes(std::vector<int>(8, tw::box::kOk));
  SwapBefore(platform, tw_test::Operation::kDeleteFileA, tree + "\\sub\\f");
  tw::DeleteFolderTree(tree);
  ExpectOutsideWhole();
  EXPECT_FALSE(tw_test::Exists(swapped ? data / "parked\\f" : tree));
}

}  // namespace
