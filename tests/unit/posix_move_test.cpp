// MoveFileA on real folders: what it answers, and where source and target
// are afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "unit/posix_world.h"

namespace tw {
namespace {

using posix_test::Snapshot;
using posix_test::Take;
using posix_test::WorldTest;

// ---- MoveFileA ------------------------------------------------------------

struct MoveCase {
  const char* label;
  const char* source;
  const char* target;
  // 0 means the move must succeed; any other value is the error Move must answer, with both paths
  // left as they were.
  std::uint32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in MoveCase's namespace.
void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.label; }

// POSIX rename would replace an existing file, or an empty folder by a folder, so the 183 rows
// catch a move relying on it alone. A missing last component gives 2, a missing folder before it
// 3.
const MoveCase kMoveCases[] = {
    {"MovesAFile", "file.txt", "moved.txt", 0},
    {"MovesAFolderWithItsContent", "nonempty", "moved", 0},
    {"MovesIntoAnotherFolder", "file.txt", "folder\\moved.txt", 0},
    {"MovesALinkItself", "dangling", "moved_link", 0},
    {"ExistingFileIs183", "file.txt", "other.txt", 183},
    {"ExistingFolderIs183", "folder", "nonempty", 183},
    {"EmptyFolderTargetIs183", "nonempty", "folder", 183},
    {"FileOntoFolderIs183", "file.txt", "folder", 183},
    {"OntoDanglingLinkIs183", "file.txt", "dangling", 183},
    {"MissingSourceIs2", "missing.txt", "moved.txt", 2},
    {"MissingSourceFolderIs3", "nofolder\\missing.txt", "moved.txt", 3},
    {"MissingTargetFolderIs3", "file.txt", "nofolder\\moved.txt", 3},
};

class MoveFileTest : public WorldTest,
                     public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveFileTest, AnswersAndMoves) {
  const MoveCase& c = GetParam();
  // Taken before the move, since success leaves nothing at the source to compare the target with.
  const Snapshot source_before = Take(H(c.source));
  const Snapshot target_before = Take(H(c.target));
  EXPECT_EQ(platform_.Move(W(c.source).c_str(), W(c.target).c_str()),
            c.expected);
  if (c.expected == 0) {
    EXPECT_FALSE(tw_test::Exists(H(c.source)));
    EXPECT_EQ(Take(H(c.target)), source_before);
  } else {
    EXPECT_EQ(Take(H(c.source)), source_before);
    EXPECT_EQ(Take(H(c.target)), target_before);
  }
}

// Labels become test name suffixes, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Causes, MoveFileTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& param) { return param.param.label; });

}  // namespace
}  // namespace tw
