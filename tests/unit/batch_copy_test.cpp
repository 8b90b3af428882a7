#include "core/batch_copy.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"

namespace {

using tw_test::FaultPlatform;
using Strings = std::vector<std::string>;

// Every copy and folder creation answers success without reaching the disk,
// so the paths that the loops build can be read off the recorded calls.
class PretendCopies : public FaultPlatform {
 public:
  PretendCopies() {
    Pretend(tw_test::Operation::kCopyFileA);
    Pretend(tw_test::Operation::kMakeDirectory);
  }
};

TEST(CopyListedFilesTest, BuildsEachTargetFromTheTrimmedFolderAndTheName) {
  // The element texts of the examples: the name is what follows the last
  // backslash, and only the backslash separates on Windows.
  const bool slash_separates = tw::NativePlatform().IsSeparator('/');
  const struct {
    const char* destination;
    const char* element;
    std::string target;
  } cases[] = {
      {"D:\\out", "E:\\in\\a.txt", "D:\\out\\a.txt"},
      {"D:\\out\\", "E:\\in\\a.txt", "D:\\out\\a.txt"},
      {"D:\\out\\\\\\", "E:\\in\\a.txt", "D:\\out\\a.txt"},
      {"D:\\", "E:\\in\\a.txt", "D:\\a.txt"},
      {"D:\\out", "a.txt", "D:\\out\\a.txt"},
      {"D:\\out", "in/a.txt",
       slash_separates ? "D:\\out\\a.txt" : "D:\\out\\in/a.txt"},
      {"D:\\out", "E:\\in\\sub\\", "D:\\out\\"},
      {"D:\\out", "", "D:\\out\\"},
      {"D:\\out", "D:\\OUT\\a.txt", "D:\\out\\a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination << " + " << c.element);
    PretendCopies platform;
    tarnwick::PathList list{c.element};
    EXPECT_TRUE(tw::CopyListedFiles(c.destination, *list.Array()));
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopyFileA), Strings{c.element});
    const Strings calls = platform.Calls();
    EXPECT_EQ(calls.back(),
              std::string("CopyFileA ") + c.element + "\n" + c.target);
  }
}

TEST(CopyListedFilesTest, TestsAndMakesTheDestinationAsSpelledOnce) {
  PretendCopies platform;
  tarnwick::PathList list{"E:\\a", "E:\\b"};
  EXPECT_TRUE(tw::CopyListedFiles("D:\\out\\", *list.Array()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kQueryAttributes), Strings{"D:\\out\\"});
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory), Strings{"D:\\out\\"});
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopyFileA), (Strings{"E:\\a", "E:\\b"}));
}

TEST(CopyListedFilesTest, ElementAlreadyInTheDestinationIsNotCopied) {
  PretendCopies platform;
  tarnwick::PathList list{"D:\\out\\a.txt", "E:\\b.txt"};
  EXPECT_TRUE(tw::CopyListedFiles("D:\\out\\", *list.Array()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopyFileA), Strings{"E:\\b.txt"});
}

TEST(CopyListedFilesTest, StopsAtTheFirstFailedCopy) {
  PretendCopies platform;
  platform.Inject(tw_test::Operation::kCopyFileA, "E:\\2", tw::win32_error::kPathNotFound);
  tarnwick::PathList list{"E:\\1", "E:\\2", "E:\\3"};
  EXPECT_FALSE(tw::CopyListedFiles("D:\\out", *list.Array()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopyFileA), (Strings{"E:\\1", "E:\\2"}));
}

TEST(CopyListedFilesTest, EmptyAndBrokenArraysAnswerWithoutCopying) {
  PretendCopies platform;
  TarnwickPathArray empty{};
  EXPECT_TRUE(tw::CopyListedFiles("D:\\out", empty));
  TarnwickPathArray negative{};
  negative.count = -3;
  EXPECT_TRUE(tw::CopyListedFiles("D:\\out", negative));
  TarnwickPathArray no_elements{};
  no_elements.count = 2;
  EXPECT_FALSE(tw::CopyListedFiles("D:\\out", no_elements));
  const TarnwickString null_text[] = {{nullptr}};
  TarnwickPathArray null_element{nullptr, null_text, 1, 1, 0};
  EXPECT_FALSE(tw::CopyListedFiles("D:\\out", null_element));
  EXPECT_TRUE(platform.CallsOf(tw_test::Operation::kCopyFileA).empty());
}

TEST(CopyFolderFilesTest, PatternKeepsTheSourceTextAndPathsAreTrimmed) {
  tw_test::ScratchFolder data;
  tw_test::MakeFolder(data / "in");
  tw_test::WriteFile(data / "in\\a.txt", "a");
  const std::string in = data / "in";
  const struct {
    std::string destination;
    std::string source;
    std::string pattern;
  } cases[] = {
      {"D:\\out", in, in + "\\*.*"},
      {"D:\\out\\", in + "\\", in + "\\\\*.*"},
      {"D:\\out\\\\", in + "\\\\", in + "\\\\\\*.*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    PretendCopies platform;
    EXPECT_TRUE(tw::CopyFolderFiles(c.destination, c.source));
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kFindFirst), Strings{c.pattern});
    EXPECT_EQ(platform.Calls().back(),
              "CopyFileA " + in + "\\a.txt\nD:\\out\\a.txt");
    EXPECT_EQ(platform.OpenSearches(), 0);
  }
}

TEST(CopyFolderFilesTest, FailedCopyEndsTheSearch) {
  tw_test::ScratchFolder data;
  for (const char* name : {"a", "b", "c"}) tw_test::WriteFile(data / name, "");
  PretendCopies platform;
  platform.Inject(tw_test::Operation::kCopyFileA, "", tw::win32_error::kDiskFull, false, 1);
  EXPECT_FALSE(tw::CopyFolderFiles("D:\\out", data.path()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopyFileA).size(), 2u);
  EXPECT_EQ(platform.OpenSearches(), 0);
}

}  // namespace
