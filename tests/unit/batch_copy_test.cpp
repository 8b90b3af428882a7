#include "core/batch_copy.h"

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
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
    Pretend(tw_test::Operation::kCopy);
    Pretend(tw_test::Operation::kMakeDirectory);
  }
};

TEST(CopyListedFilesTest, BuildsEachTargetFromTheTrimmedFolderAndTheName) {
  // Element texts as hosts pass them: the name is what follows the last
  // separator the rules know (the backslash alone on Windows), joined as it
  // is. An element is the host's own path, so a name that is no single
  // component ("in/a.txt" on Windows, "..") is the host's to give.
  const bool slash_separates = tw::NativeFileSystem().IsSeparator('/');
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
      {"D:\\out", "a/../../x",
       slash_separates ? "D:\\out\\x" : "D:\\out\\a/../../x"},
      {"D:\\out", "E:\\in\\..", "D:\\out\\.."},
      {"D:\\out", "E:\\in\\.", "D:\\out\\."},
      // No name (on Windows "in/" is one): the source is a folder, the
      // target the destination folder (or a name below it), and the system
      // refuses that copy.
      {"D:\\out", "E:\\in\\sub\\", "D:\\out\\"},
      {"D:\\out", "in/", slash_separates ? "D:\\out\\" : "D:\\out\\in/"},
      {"D:\\out", "", "D:\\out\\"},
      {"D:\\out", "D:\\OUT\\a.txt", "D:\\out\\a.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.destination << " + " << c.element);
    PretendCopies platform;
    tarnwick::PathList list{c.element};
    EXPECT_TRUE(tw::CopyListedFiles(c.destination, *list.Array()));
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopy), Strings{c.element});
    const Strings calls = platform.Calls();
    EXPECT_EQ(calls.back(), std::string("Copy ") + c.element + "\n" + c.target);
  }
}

TEST(CopyListedFilesTest, TestsAndMakesTheDestinationAsSpelledOnce) {
  PretendCopies platform;
  tarnwick::PathList list{"E:\\a", "E:\\b"};
  EXPECT_TRUE(tw::CopyListedFiles("D:\\out\\", *list.Array()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kQueryAttributes),
            Strings{"D:\\out\\"});
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory),
            Strings{"D:\\out\\"});
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopy),
            (Strings{"E:\\a", "E:\\b"}));
}

TEST(CopyListedFilesTest, ElementAlreadyInTheDestinationIsNotCopied) {
  PretendCopies platform;
  tarnwick::PathList list{"D:\\out\\a.txt", "E:\\b.txt"};
  EXPECT_TRUE(tw::CopyListedFiles("D:\\out\\", *list.Array()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopy), Strings{"E:\\b.txt"});
}

TEST(CopyListedFilesTest, StopsAtTheFirstFailedCopy) {
  PretendCopies platform;
  platform.Inject(tw_test::Operation::kCopy, "E:\\2",
                  tw::win32_error::kPathNotFound);
  tarnwick::PathList list{"E:\\1", "E:\\2", "E:\\3"};
  EXPECT_FALSE(tw::CopyListedFiles("D:\\out", *list.Array()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopy),
            (Strings{"E:\\1", "E:\\2"}));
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
  EXPECT_TRUE(platform.CallsOf(tw_test::Operation::kCopy).empty());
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
    EXPECT_EQ(platform.CallsOf(tw_test::Operation::kStartSearch),
              Strings{c.pattern});
    EXPECT_EQ(platform.Calls().back(),
              "Copy " + in + "\\a.txt\nD:\\out\\a.txt");
    EXPECT_EQ(platform.OpenSearches(), 0);
  }
}

TEST(CopyFolderFilesTest, FailedCopyEndsTheSearch) {
  tw_test::ScratchFolder data;
  for (const char* name : {"a", "b", "c"}) tw_test::WriteFile(data / name, "");
  PretendCopies platform;
  platform.Inject(tw_test::Operation::kCopy, "", tw::win32_error::kDiskFull,
                  false, 1);
  EXPECT_FALSE(tw::CopyFolderFiles("D:\\out", data.path()));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kCopy).size(), 2u);
  EXPECT_EQ(platform.OpenSearches(), 0);
}

// A folder that cannot be listed fails the copy with the listing's cause;
// one that is missing, or whose name no folder can have, lists nothing and
// leaves nothing to copy, as an empty one does.
TEST(CopyFolderFilesTest, AFailedListingIsAFailureAndAMissingFolderIsNot) {
  const struct {
    std::uint32_t search_error;
    bool copied;
  } cases[] = {
      {tw::win32_error::kAccessDenied, false},
      {tw::win32_error::kNotEnoughMemory, false},
      {tw::win32_error::kFileNotFound, true},
      {tw::win32_error::kPathNotFound, true},
      {tw::win32_error::kInvalidName, true},
      {tw::win32_error::kFilenameTooLong, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search_error);
    PretendCopies platform;
    tw::ClearFailure();
    platform.Inject(tw_test::Operation::kStartSearch, "E:\\in\\*.*",
                    c.search_error);
    EXPECT_EQ(tw::CopyFolderFiles("D:\\out", "E:\\in"), c.copied);
    EXPECT_TRUE(platform.CallsOf(tw_test::Operation::kCopy).empty());
    const tw::Failure* failure = tw::LastFailure();
    if (c.copied) {
      EXPECT_EQ(failure, nullptr);
      continue;
    }
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->step, tw::Step::kSearch);
    EXPECT_EQ(failure->cause.win32, c.search_error);
    // The message names the folder, not the pattern it was listed with.
    const std::string message = tw::FinishFailure("DoCopyMultiFile").message;
    const std::string folder = tw::ActiveFileSystem().SystemPath("E:\\in");
    EXPECT_EQ(message.rfind("cannot open folder '" + folder + "': ", 0), 0u)
        << message;
    EXPECT_EQ(message.find("*.*"), std::string::npos) << message;
  }
}

// The failure a refused name leaves: a copy that failed with
// ERROR_INVALID_NAME, its paths the folders' texts and the name as it is.
void ExpectRefusedName(const std::string& source, const std::string& target) {
  const tw::Failure* failure = tw::LastFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->step, tw::Step::kCopy);
  EXPECT_EQ(failure->cause.win32, tw::win32_error::kInvalidName);
  EXPECT_EQ(failure->path, source);
  EXPECT_EQ(failure->path2, target);
}

std::string SystemPath(const std::string& path) {
  return tw::ActiveFileSystem().SystemPath(path.c_str());
}

// Names that a listing may give (a Linux file name may hold a backslash,
// and Wine lists it as it is): none is joined to either folder. A visible
// one fails the copy there; a hidden one is passed over as hidden files
// are.
TEST(CopyFolderFilesTest, ListedNameThatIsNotOneComponentFailsTheCopy) {
  const struct {
    std::string name;
    std::uint32_t attributes;
  } cases[] = {
      {"\\..\\..\\victim.txt", 0},
      {"..\\victim.txt", 0},
      {"a\\b.txt", 0},
      {"a/b.txt", 0},
      {"", 0},
      {"\\", 0},
      // A GBK character whose trail byte is a backslash is one character
      // only where the rules know GBK's lead bytes.
      {"\x81\x5c.txt", 0},
      {"lnk\\victim", tw::attribute::kHidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool refused =
        c.attributes == 0 &&
        (c.name != "\x81\x5c.txt" || !tw::NativeFileSystem().IsLeadByte(0x81));
    PretendCopies platform;
    tw::ClearFailure();
    platform.ListAlso("E:\\in\\*.*", "first.txt");
    platform.ListAlso("E:\\in\\*.*", c.name, c.attributes);
    platform.ListAlso("E:\\in\\*.*", "last.txt");
    EXPECT_EQ(tw::CopyFolderFiles("D:\\out", "E:\\in"), !refused);
    const Strings copied = platform.CallsOf(tw_test::Operation::kCopy);
    if (refused) {
      EXPECT_EQ(copied, Strings{"E:\\in\\first.txt"});
      ExpectRefusedName(SystemPath("E:\\in\\") + c.name,
                        SystemPath("D:\\out\\") + c.name);
    } else if (c.attributes == 0) {
      EXPECT_EQ(copied.size(), 3u);
    } else {
      EXPECT_EQ(copied, (Strings{"E:\\in\\first.txt", "E:\\in\\last.txt"}));
    }
    EXPECT_TRUE(platform.Boxes().empty());
    EXPECT_EQ(platform.OpenSearches(), 0);
  }
}

// An empty folder text names no folder natively: every system call refuses
// it, and a join would reach the root folder ("\\a" is "/a" there). Both
// batch copies refuse it before any call, as a missing folder (ENOENT).
// Windows keeps its arithmetic: "\\a" is the current drive's root.
TEST(BatchCopiesTest, EmptyFolderTextIsRefusedNativelyAndKeptOnWindows) {
  const bool names_a_folder =
      tw::NativeFileSystem().EmptyFolderTextNamesAFolder();
  EXPECT_EQ(names_a_folder, tw_test::kWindowsBuild);
  tw_test::ScratchFolder data;
  tw_test::WriteFile(data / "a", "a");
  const std::string in = data.path();
  const struct {
    const char* what;
    const char* refused;  // the argument the failure names
    std::function<bool()> call;
    Strings windows_copies;  // source, then target
  } cases[] = {
      {"listed, empty destination",
       "destination_folder",
       [] {
         tarnwick::PathList list{"E:\\a"};
         return tw::CopyListedFiles("", *list.Array());
       },
       {"E:\\a", "\\a"}},
      {"folder, empty destination",
       "destination_folder",
       [&] { return tw::CopyFolderFiles("", in); },
       {in + "\\a", "\\a"}},
      {"folder, empty source",
       "source_folder",
       [] { return tw::CopyFolderFiles("D:\\out", ""); },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PretendCopies platform;
    tw::ClearFailure();
    const bool answer = c.call();
    if (names_a_folder) {
      EXPECT_TRUE(answer);
      if (!c.windows_copies.empty())
        EXPECT_EQ(platform.Calls().back(),
                  "Copy " + c.windows_copies[0] + "\n" + c.windows_copies[1]);
      else
        EXPECT_EQ(platform.CallsOf(tw_test::Operation::kStartSearch),
                  Strings{"\\*.*"});
      continue;
    }
    EXPECT_FALSE(answer);
    EXPECT_TRUE(platform.Calls().empty());
    const tw::Failure* failure = tw::LastFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->step, tw::Step::kArguments);
    EXPECT_EQ(failure->path, c.refused);
    EXPECT_EQ(failure->cause.win32, tw::win32_error::kPathNotFound);
    EXPECT_EQ(failure->cause.native, ENOENT);
  }
  // An empty list names no target: it answers as it always has.
  PretendCopies platform;
  TarnwickPathArray empty{};
  EXPECT_TRUE(tw::CopyListedFiles("", empty));
  EXPECT_EQ(platform.CallsOf(tw_test::Operation::kMakeDirectory), Strings{""});
}

}  // namespace

namespace {

// The one rule by which hidden files are passed over, for a listing's
// entries and for a copy made only when its source is visible.
TEST(PassedOverTest, HiddenFilesArePassedOverOnlyWhenTheCopyAsks) {
  using tw::CopyWhen;
  namespace attribute = tw::attribute;
  const struct {
    CopyWhen when;
    std::uint32_t attributes;
    bool passed_over;
  } cases[] = {
      {CopyWhen::kAlways, 0, false},
      {CopyWhen::kAlways, attribute::kHidden, false},
      {CopyWhen::kIfVisible, 0, false},
      {CopyWhen::kIfVisible, attribute::kReadOnly | attribute::kSystem, false},
      {CopyWhen::kIfVisible, attribute::kHidden, true},
      {CopyWhen::kIfVisible, attribute::kHidden | attribute::kSystem, true},
      {CopyWhen::kIfVisible, attribute::kHidden | attribute::kDirectory, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    EXPECT_EQ(tw::PassesOver(c.when, c.attributes), c.passed_over);
    EXPECT_EQ(tw::PassedOverAsHidden(c.attributes),
              (c.attributes & attribute::kHidden) != 0);
  }
}

// A source that cannot be examined is not passed over, so that its copy
// fails as it would; a copy made always never looks.
TEST(PassedOverTest, SourceIsLookedAtOnlyWhenTheCopyAsks) {
  bool looked = false;
  const auto hidden = [&](std::uint32_t* attributes) {
    looked = true;
    *attributes = tw::attribute::kHidden;
    return tw::StatusQuery::kFound;
  };
  const auto missing = [](std::uint32_t* attributes) {
    *attributes = tw::attribute::kHidden;
    return tw::StatusQuery::kNotFound;
  };
  EXPECT_FALSE(tw::PassesOverLooked(tw::CopyWhen::kAlways, hidden));
  EXPECT_FALSE(looked);
  EXPECT_TRUE(tw::PassesOverLooked(tw::CopyWhen::kIfVisible, hidden));
  EXPECT_TRUE(looked);
  EXPECT_FALSE(tw::PassesOverLooked(tw::CopyWhen::kIfVisible, missing));
}

}  // namespace
