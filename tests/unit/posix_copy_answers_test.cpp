// CopyFileA on real folders of every kind of entry: what it answers, what it
// leaves of the source and the target, and what goes with the content (the
// seam-level cases of the copy are in posix_copy_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "unit/posix_world.h"

namespace tw {
namespace {

using posix_test::AnswerWithin;
using posix_test::PermissionsOf;
using posix_test::Snapshot;
using posix_test::Take;
using posix_test::WorldTest;

// ---- CopyFileA ------------------------------------------------------------

struct CopyCase {
  const char* label;
  const char* source;
  const char* target;
  // Handed to Copy as it is; with true, a name already at the target is refused with 80, even a
  // link that leads nowhere.
  bool fail_if_exists;
  // The Win32 error number, 0 for success. It also picks what the test checks of the target: the
  // source's content after 0, the old state after a refusal.
  std::uint32_t expected;
  bool needs_marks;
};

// googletest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the struct's bytes.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.label; }

// A missing last name answers 2 and a missing folder on the way 3: "missing.txt" gives 2,
// "nofolder\\missing.txt" gives 3. The 32 cases reach one file by two spellings or links, so
// comparing the path texts would not be enough to answer them.
const CopyCase kCopyCases[] = {
    {"ReplacesAnExistingFile", "file.txt", "other.txt", false, 0, false},
    {"CreatesANewFile", "file.txt", "new.txt", false, 0, false},
    {"CreatesANewFileWhenFailIfExists", "file.txt", "new.txt", true, 0, false},
    {"FollowsASourceLink", "link_to_file", "new.txt", false, 0, false},
    {"IntoASubfolderWithSlashes", "file.txt", "folder/new.txt", false, 0,
     false},
    {"MissingSourceIs2", "missing.txt", "new.txt", false, 2, false},
    {"DanglingSourceIs2", "dangling", "new.txt", false, 2, false},
    {"MissingSourceFolderIs3", "nofolder\\missing.txt", "new.txt", false, 3,
     false},
    {"MissingTargetFolderIs3", "file.txt", "nofolder\\new.txt", false, 3,
     false},
    {"TargetBelowAFileIs3", "file.txt", "other.txt\\new.txt", false, 3, false},
    {"TargetFolderIs5", "file.txt", "folder", false, 5, false},
    {"TargetLinkToFolderIs5", "file.txt", "link_to_folder", false, 5, false},
    {"SourceFolderIs5", "folder", "new.txt", false, 5, false},
    {"ExistingTargetWhenFailIfExistsIs80", "file.txt", "other.txt", true, 80,
     false},
    {"DanglingTargetWhenFailIfExistsIs80", "file.txt", "dangling", true, 80,
     false},
    {"ReadOnlyTargetIs5", "file.txt", "readonly.txt", false, 5, false},
    {"LinkToReadOnlyTargetIs5", "file.txt", "link_to_readonly", false, 5,
     false},
    {"DotHiddenTargetIs5", "file.txt", ".hidden.txt", false, 5, false},
    {"MarkedHiddenTargetIs5", "file.txt", "marked.txt", false, 5, true},
    {"SameSpellingIs32", "file.txt", "file.txt", false, 32, false},
    {"DotSpellingIs32", "file.txt", ".\\file.txt", false, 32, false},
    {"DotDotSpellingIs32", "file.txt", "folder\\..\\file.txt", false, 32,
     false},
    {"MixedSeparatorSpellingIs32", "folder/../file.txt",
     "nonempty\\..\\file.txt", false, 32, false},
    {"HardLinkIs32", "file.txt", "hardlink", false, 32, false},
    {"SymbolicLinkIs32", "file.txt", "link_to_file", false, 32, false},
};

class CopyFileTest : public WorldTest,
                     public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopyFileTest, AnswersAndCopies) {
  const CopyCase& c = GetParam();
  // GTEST_SKIP returns from the test, so a case that needs the mark never reaches the copy.
  if (c.needs_marks && !marks_supported_)
    GTEST_SKIP() << "no user extended attributes on this file system";
  // Both states are taken before the call, since a copy that succeeds may replace the target.
  const Snapshot source_before = Take(H(c.source));
  const Snapshot target_before = Take(H(c.target));

  EXPECT_EQ(platform_.Copy(W(c.source).c_str(), W(c.target).c_str(),
                           c.fail_if_exists),
            c.expected);
  // Checked whatever the answer: neither a copy nor a refusal may change the source.
  EXPECT_EQ(Take(H(c.source)), source_before);
  if (c.expected == 0) {
    // Read only now: reading the pipe among the sources would block.
    const std::string content = tw_test::ReadFile(H(c.source));
    // ReadFile gives "<missing>" for a file that is not there; without this check, two absent
    // files would compare equal and pass.
    ASSERT_NE(content, "<missing>");
    EXPECT_EQ(tw_test::ReadFile(H(c.target)), content);
  } else {
    EXPECT_EQ(Take(H(c.target)), target_before);
  }
}

// The labels become part of the test names, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Causes, CopyFileTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& param) { return param.param.label; });

// A pipe has no Windows counterpart, and opening or reading one can wait
// for ever.
TEST_F(WorldTest, CopyRefusesPipes) {
  // The pipe is the source in the first pair and the target in the second.
  const std::pair<const char*, const char*> cases[] = {{"fifo", "new.txt"},
                                                       {"file.txt", "fifo"}};
  for (const auto& [source, target] : cases) {
    // Made outside the lambda, which captures them by reference: before C++20 a lambda cannot
    // capture a structured binding such as source.
    const std::string from = W(source);
    const std::string to = W(target);
    // The answer is an optional, so an empty one differs from 5 and fails the expectation.
    EXPECT_EQ(AnswerWithin([&] {
                return static_cast<int>(
                    platform_.Copy(from.c_str(), to.c_str(), false).error);
              }),
              std::optional<int>(5))
        << source << " to " << target;
  }
  EXPECT_FALSE(tw_test::Exists(H("new.txt")));
}

// The permission bits and the last-write time go with the content, whether
// the target is new or replaced.
class CopyAttributesTest : public WorldTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(CopyAttributesTest, CarriesModeAndWriteTime) {
  const std::string target = GetParam();
  // The first entry is the access time, the second the write time. Its odd nanoseconds catch a
  // copy that carries whole seconds only.
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  // 0640 is made as it is; the umask takes bits from the others, which the
  // copy gives back.
  const mode_t umask_before = ::umask(022);
  // Under umask 022 a file created with 0666 would end as 0644, and one with 0777 as 0755. The
  // target stays between passes, so "new.txt" is new only for 0640 and is replaced for the other
  // two.
  for (const mode_t mode : {0640, 0666, 0777}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(H("file.txt").c_str(), mode), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, H("file.txt").c_str(), times, 0), 0);
    EXPECT_EQ(platform_.Copy(W("file.txt").c_str(), W(target).c_str(), false),
              win32_error::kNone);
    struct stat copied;
    ASSERT_EQ(::stat(H(target).c_str(), &copied), 0);
    // The mask drops the file type but keeps the set-user-ID, set-group-ID and sticky bits, so a
    // copy that gained one of them would fail.
    EXPECT_EQ(copied.st_mode & 07777, mode);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(tw_test::ReadFile(H(target)), "source data");
  }
  ::umask(umask_before);
}

INSTANTIATE_TEST_SUITE_P(Targets, CopyAttributesTest,
                         ::testing::Values("new.txt", "other.txt"));

TEST_F(WorldTest, CopyCarriesReadOnlyAndThenRefusesToReplaceIt) {
  EXPECT_EQ(
      platform_.Copy(W("readonly.txt").c_str(), W("new.txt").c_str(), false),
      win32_error::kNone);
  EXPECT_EQ(PermissionsOf(H("new.txt")), 0444u);
  // The mode itself has to be looked at for this refusal: a rename over new.txt needs write
  // permission on the folder, not on the file, and root may write to it regardless.
  EXPECT_EQ(platform_.Copy(W("file.txt").c_str(), W("new.txt").c_str(), false),
            win32_error::kAccessDenied);
  EXPECT_EQ(tw_test::ReadFile(H("new.txt")), "read-only data");
}

TEST_F(WorldTest, CopyTakesContentFromAFileThatReportsSizeZero) {
  struct stat status;
  ASSERT_EQ(::stat("/proc/self/status", &status), 0);
  ASSERT_EQ(status.st_size, 0) << "the premise of this test";
  EXPECT_EQ(platform_.Copy("/proc/self/status", W("status.txt").c_str(), false),
            win32_error::kNone);
  const std::string copied = tw_test::ReadFile(H("status.txt"));
  ASSERT_NE(copied, "<missing>");
  // Landmarks are checked rather than a second reading, because the kernel makes this text afresh
  // and its figures may change. The newline before "Pid:" keeps "PPid:" and "TracerPid:" from
  // matching.
  EXPECT_EQ(copied.rfind("Name:", 0), 0u) << copied;
  EXPECT_NE(copied.find("\nPid:"), std::string::npos);
}

TEST_F(WorldTest, CopyTakesAFileLargerThanOneBuffer) {
  std::string content;
  // The text runs "0,7919,15838," and on to at least 1048583 bytes, 7 past 1 MiB. The numbers keep
  // growing, so a lost, repeated or swapped block shows in the comparison.
  for (std::size_t i = 0; content.size() < (1u << 20) + 7; ++i)
    content += std::to_string(i * 7919) + ",";
  tw_test::WriteFile(H("big.bin"), content);
  // The old target holds only 'x', which the new content lacks, so an old byte left in place would
  // show.
  tw_test::WriteFile(H("other.txt"), std::string(300000, 'x'));
  // A failure recorded inside a helper does not end this test by itself; stopping here keeps a bad
  // setup from being taken for a bad copy.
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(platform_.Copy(W("big.bin").c_str(), W("other.txt").c_str(), false),
            win32_error::kNone);
  EXPECT_EQ(tw_test::ReadFile(H("other.txt")), content);
}

}  // namespace
}  // namespace tw
