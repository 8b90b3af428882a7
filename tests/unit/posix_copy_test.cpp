// The POSIX copy through its system-call seam: each way of copying falls
// back to the next while nothing is written, and a copy that fails at any
// step leaves the old target whole (or none) and no file of its own behind.
#include "platform/posix/posix_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/leftover_looks.h"
#include "platform/platform.h"
#include "platform/posix/posix_attributes.h"
#include "platform/posix/posix_leftovers.h"
#include "platform/posix/posix_path_text.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_system_calls.h"
#include "platform/posix/posix_target_refusals.h"
#include "platform/process_identity.h"
#include "platform/temporary_name.h"
#include "support/scratch.h"
#include "support/scripted_system_calls.h"

namespace tw::posix {
namespace {

using tw_test::ListNames;
using tw_test::ReadFile;
using tw_test::ScratchFolder;
using tw_test::WriteFile;

// ---- The script the swapped calls follow ----------------------------------

using namespace tw_test::calls;

// The script as each test starts it: no clones, as on most disks.
void StartScript() {
  script.Reset();
  script.refuse_clone = true;
}

// The new file as the copy makes it: unnamed (O_TMPFILE), or under a
// temporary name where the file system cannot make unnamed files.
enum class NewFile { kUnnamed, kNamed };

const char* NameOf(NewFile kind) {
  return kind == NewFile::kUnnamed ? "Unnamed" : "Named";
}

// A folder with a source of several buffers' worth, the seam swapped for
// the script, and both put back at the end.
class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartScript();
    ForgetLeftoverLooks();
    FollowScript({kOpen, kClone, kCopyRange, kRead, kWrite, kLink, kRename,
                  kWriteOut, kUnlink, kFstat});
    for (std::size_t i = 0; content_.size() < 300000; ++i)
      content_ += std::to_string(i * 7919) + ",";
    WriteFile(source_, content_);
  }
  void TearDown() override {
    ActiveSystemCalls() = kSystemCalls;
    StartScript();
  }

  std::string P(const std::string& name) const {
    return folder_.path() + "/" + name;
  }
  Win32Error Copy(const std::string& target, bool fail_if_exists = false) {
    return CopyPath(source_, target, fail_if_exists).error;
  }

  ScratchFolder folder_;
  const std::string source_ = P("source.bin");
  const std::string target_ = P("target.bin");
  std::string content_;
};

// ---- Falling back ---------------------------------------------------------

struct FallbackCase {
  const char* label;
  std::vector<Fault> faults;
  bool reads;  // whether the copy ends up reading and writing
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.label; }

const FallbackCase kFallbackCases[] = {
    {"CloneUnsupportedTakesTheKernelCopy", {}, false},
    {"CloneAcrossFileSystemsTakesTheKernelCopy", {{kClone, 1, EXDEV}}, false},
    {"CloneRefusingTheseFilesTakesTheKernelCopy", {{kClone, 1, EINVAL}}, false},
    {"KernelCopyAcrossFileSystemsReads", {{kCopyRange, 1, EXDEV}}, true},
    {"KernelCopyMissingReads", {{kCopyRange, 1, ENOSYS}}, true},
    {"KernelCopyUnsupportedReads", {{kCopyRange, 1, EOPNOTSUPP}}, true},
    {"KernelCopyRefusingTheseFilesReads", {{kCopyRange, 1, EINVAL}}, true},
    {"KernelCopySeeingNothingReads", {{kCopyRange, 1, 0}}, true},
    {"KernelCopyThatWouldWaitReads", {{kCopyRange, 1, EAGAIN}}, true},
};

class FallbackTest : public CopyTest,
                     public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FallbackTest, CopiesWhole) {
  script.faults = GetParam().faults;
  ASSERT_EQ(Copy(target_), win32_error::kNone);
  EXPECT_EQ(ReadFile(target_), content_);
  EXPECT_EQ(script.counts[kClone], 1);
  EXPECT_GE(script.counts[kCopyRange], 1);
  EXPECT_EQ(script.counts[kRead] > 0, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Causes, FallbackTest,
                         ::testing::ValuesIn(kFallbackCases),
                         [](const auto& param) { return param.param.label; });

// What the kernel cannot do for one pair of places it is not asked again
// for the next file between them.
TEST_F(CopyTest, AsksForTheKernelCopyOncePerPairOfPlaces) {
  script.faults = {{kClone, 1, EXDEV}, {kCopyRange, 1, EXDEV}};
  ASSERT_EQ(Copy(target_), win32_error::kNone);
  ASSERT_EQ(Copy(P("second.bin")), win32_error::kNone);
  EXPECT_EQ(ReadFile(P("second.bin")), content_);
  EXPECT_EQ(script.counts[kClone], 1);
  EXPECT_EQ(script.counts[kCopyRange], 1);
}

// Files in /proc report a size of 0 and hold content all the same; an empty
// file is copied as one.
TEST_F(CopyTest, ReadsFilesThatReportNothingToTheirEnd) {
  WriteFile(P("empty"), "");
  const std::string sources[] = {"/proc/self/cmdline", "/proc/self/environ",
                                 P("empty")};
  for (const std::string& from : sources) {
    struct stat status;
    ASSERT_EQ(::stat(from.c_str(), &status), 0);
    ASSERT_EQ(status.st_size, 0) << from;
    // Each its own: what /proc gives is read-only, and so is its copy.
    const std::string to = P("copy" + std::to_string(&from - sources));
    ASSERT_EQ(CopyPath(from, to, false), win32_error::kNone) << from;
    EXPECT_EQ(ReadFile(to), ReadFile(from)) << from;
    EXPECT_EQ(script.counts[kCopyRange], 0) << from;
  }
  EXPECT_FALSE(ReadFile("/proc/self/cmdline").empty());
}

// ---- Failing part way -----------------------------------------------------

struct FailureCase {
  const char* label;
  std::vector<Fault> faults;
  std::uint32_t expected;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

const FailureCase kFailureCases[] = {
    {"FolderRefusesANewFile", {{kOpen, 1, EACCES}}, 5},
    {"FolderFull", {{kOpen, 1, ENOSPC}}, 112},
    {"CloneFails", {{kClone, 1, EIO}}, 31},
    {"KernelCopyRunsOutOfSpace",
     {{kCopyRange, 1, 0, true}, {kCopyRange, 2, ENOSPC}},
     112},
    {"KernelCopyMeetsAnIoError",
     {{kCopyRange, 1, 0, true}, {kCopyRange, 2, EIO}},
     31},
    {"KernelCopyGivesUpPartWay",
     {{kCopyRange, 1, 0, true}, {kCopyRange, 2, EXDEV}},
     17},
    {"ReadingFails", {{kCopyRange, 1, ENOSYS}, {kRead, 2, EIO}}, 31},
    {"WritingRunsOutOfSpace",
     {{kCopyRange, 1, ENOSYS}, {kWrite, 2, ENOSPC}},
     112},
    {"ShortWriteThenNoSpace",
     {{kCopyRange, 1, ENOSYS}, {kWrite, 2, 0, true}, {kWrite, 3, ENOSPC}},
     112},
    {"WriteWritesNothing", {{kCopyRange, 1, ENOSYS}, {kWrite, 1, 0}}, 112},
    {"WritingMeetsAnIoError", {{kCopyRange, 1, ENOSYS}, {kWrite, 3, EIO}}, 31},
    {"SourceCannotBeLookedAt", {{kFstat, 1, EIO}}, 31},
    {"NewFileCannotBeLookedAt", {{kFstat, 2, EIO}}, 31},
};

using FailureParam = std::tuple<FailureCase, NewFile, bool>;

class FailedCopyTest : public CopyTest,
                       public ::testing::WithParamInterface<FailureParam> {};

TEST_P(FailedCopyTest, LeavesTheOldTargetOrNone) {
  const auto& [c, kind, target_exists] = GetParam();
  if (target_exists) WriteFile(target_, "old target");
  const std::vector<std::string> before = ListNames(folder_.path());
  script.faults = c.faults;
  script.refuse_unnamed = kind == NewFile::kNamed;
  script.range_limit = 64 * 1024;

  EXPECT_EQ(ErrorNumber(Copy(target_)), c.expected);
  EXPECT_EQ(ReadFile(target_), target_exists ? "old target" : "<missing>");
  EXPECT_EQ(ListNames(folder_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedCopyTest,
                         ::testing::Combine(::testing::ValuesIn(kFailureCases),
                                            ::testing::Values(NewFile::kUnnamed,
                                                              NewFile::kNamed),
                                            ::testing::Bool()),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).label) +
                                  NameOf(std::get<1>(param.param)) +
                                  (std::get<2>(param.param) ? "OverOld"
                                                            : "New");
                         });

// The last steps, where the new file gets its name; which calls they take
// depends on the kind of new file and on whether there is a target.
struct NamingCase {
  const char* label;
  NewFile kind;
  bool target_exists;
  bool refuse_noreplace;
  Fault fault;
  std::uint32_t expected;
};

void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.label; }

const NamingCase kNamingCases[] = {
    {"UnnamedLinkFails",
     NewFile::kUnnamed,
     false,
     false,
     {kLink, 1, ENOSPC},
     112},
    {"UnnamedTemporaryNameFails",
     NewFile::kUnnamed,
     true,
     false,
     {kLink, 1, EIO},
     31},
    {"UnnamedRenameFails",
     NewFile::kUnnamed,
     true,
     false,
     {kRename, 1, EIO},
     31},
    {"NamedExclusiveRenameFails",
     NewFile::kNamed,
     false,
     false,
     {kRename, 1, EIO},
     31},
    {"NamedLinkFails", NewFile::kNamed, false, true, {kLink, 1, ENOSPC}, 112},
    {"NamedRenameFails", NewFile::kNamed, true, false, {kRename, 1, EIO}, 31},
};

class NamingTest : public CopyTest,
                   public ::testing::WithParamInterface<NamingCase> {};

TEST_P(NamingTest, LeavesTheOldTargetOrNone) {
  const NamingCase& c = GetParam();
  if (c.target_exists) WriteFile(target_, "old target");
  const std::vector<std::string> before = ListNames(folder_.path());
  script.faults = {c.fault};
  script.refuse_unnamed = c.kind == NewFile::kNamed;
  script.refuse_noreplace = c.refuse_noreplace;

  EXPECT_EQ(ErrorNumber(Copy(target_)), c.expected);
  EXPECT_EQ(ReadFile(target_), c.target_exists ? "old target" : "<missing>");
  EXPECT_EQ(ListNames(folder_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Steps, NamingTest, ::testing::ValuesIn(kNamingCases),
                         [](const auto& param) { return param.param.label; });

// ---- A target made while the copy runs -----------------------------------

struct RaceCase {
  const char* label;
  NewFile kind;
  bool refuse_noreplace;
  bool fail_if_exists;
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.label; }

const RaceCase kRaceCases[] = {
    {"UnnamedKeepsIt", NewFile::kUnnamed, false, true},
    {"NamedKeepsIt", NewFile::kNamed, false, true},
    {"NamedWithoutExclusiveRenameKeepsIt", NewFile::kNamed, true, true},
    {"UnnamedReplacesIt", NewFile::kUnnamed, false, false},
    {"NamedReplacesIt", NewFile::kNamed, false, false},
    {"NamedWithoutExclusiveRenameReplacesIt", NewFile::kNamed, true, false},
};

class RaceTest : public CopyTest,
                 public ::testing::WithParamInterface<RaceCase> {};

TEST_P(RaceTest, FailIfExistsNeverReplaces) {
  const RaceCase& c = GetParam();
  script.refuse_unnamed = c.kind == NewFile::kNamed;
  script.refuse_noreplace = c.refuse_noreplace;
  script.before_naming = [this] { WriteFile(target_, "made meanwhile"); };

  EXPECT_EQ(Copy(target_, c.fail_if_exists),
            c.fail_if_exists ? win32_error::kFileExists : win32_error::kNone);
  EXPECT_EQ(ReadFile(target_), c.fail_if_exists ? "made meanwhile" : content_);
  EXPECT_EQ(ListNames(folder_.path()),
            (std::vector<std::string>{"source.bin", "target.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RaceTest, ::testing::ValuesIn(kRaceCases),
                         [](const auto& param) { return param.param.label; });

// ---- Refusals -------------------------------------------------------------

struct RefusalCase {
  const char* label;
  const char* target;
  std::function<void(const std::string& source, const std::string& target)>
      make_target;
  bool fail_if_exists;
  std::uint32_t expected;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

void MakeOld(const std::string& target) { WriteFile(target, "old target"); }

void MakeReadOnly(const std::string& target) {
  MakeOld(target);
  ::chmod(target.c_str(), 0444);
}

const RefusalCase kRefusalCases[] = {
    {"ReadOnlyIs5", "target.bin",
     [](const std::string&, const std::string& target) {
       MakeReadOnly(target);
     },
     false, 5},
    {"HiddenByItsNameIs5", ".target.bin",
     [](const std::string&, const std::string& target) { MakeOld(target); },
     false, 5},
    {"MarkedHiddenIs5", "target.bin",
     [](const std::string&, const std::string& target) {
       MakeOld(target);
       tw_test::SetHidden(target);
     },
     false, 5},
    {"LinkToReadOnlyIs5", "target.bin",
     [](const std::string&, const std::string& target) {
       MakeReadOnly(target + ".real");
       ::symlink((target + ".real").c_str(), target.c_str());
     },
     false, 5},
    {"FolderIs5", "target.bin",
     [](const std::string&, const std::string& target) {
       ::mkdir(target.c_str(), 0755);
     },
     false, 5},
    {"HardLinkToTheSourceIs32", "target.bin",
     [](const std::string& source, const std::string& target) {
       ::link(source.c_str(), target.c_str());
     },
     false, 32},
    {"SymbolicLinkToTheSourceIs32", "target.bin",
     [](const std::string& source, const std::string& target) {
       ::symlink(source.c_str(), target.c_str());
     },
     false, 32},
    {"ExistingWhenFailIfExistsIs80", "target.bin",
     [](const std::string&, const std::string& target) { MakeOld(target); },
     true, 80},
};

class RefusalTest : public CopyTest,
                    public ::testing::WithParamInterface<RefusalCase> {};

// Refused before anything is made, root or not.
TEST_P(RefusalTest, MakesNothing) {
  const RefusalCase& c = GetParam();
  const std::string target = P(c.target);
  c.make_target(source_, target);
  const std::vector<std::string> before = ListNames(folder_.path());
  const std::string old = ReadFile(target);

  EXPECT_EQ(ErrorNumber(Copy(target, c.fail_if_exists)), c.expected);
  EXPECT_EQ(script.counts[kOpen], 0);
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_EQ(ReadFile(source_), content_);
  EXPECT_EQ(ListNames(folder_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusalTest,
                         ::testing::ValuesIn(kRefusalCases),
                         [](const auto& param) { return param.param.label; });

// ---- What replacing a name means -----------------------------------------

// A link at the target is replaced itself; what it led to stays as it was.
TEST_F(CopyTest, ReplacesALinkRatherThanWritingThroughIt) {
  MakeOld(P("elsewhere"));
  ASSERT_EQ(::symlink("elsewhere", target_.c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", P("dangling").c_str()), 0);

  ASSERT_EQ(Copy(target_), win32_error::kNone);
  ASSERT_EQ(Copy(P("dangling")), win32_error::kNone);
  for (const std::string& replaced : {target_, P("dangling")}) {
    struct stat status;
    ASSERT_EQ(::lstat(replaced.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode)) << replaced;
    EXPECT_EQ(ReadFile(replaced), content_) << replaced;
  }
  EXPECT_EQ(ReadFile(P("elsewhere")), "old target");
  EXPECT_EQ(ReadFile(P("nowhere")), "<missing>");
}

// Another hard link of the old target keeps the old content.
TEST_F(CopyTest, ReplacesOneNameOfAHardLinkedTarget) {
  MakeOld(target_);
  ASSERT_EQ(::link(target_.c_str(), P("other_name").c_str()), 0);
  ASSERT_EQ(Copy(target_), win32_error::kNone);
  EXPECT_EQ(ReadFile(target_), content_);
  EXPECT_EQ(ReadFile(P("other_name")), "old target");
}

// ---- The new file while it is written ------------------------------------

struct Observed {
  std::vector<std::vector<std::string>> listings;
  mode_t modes = 0;  // every permission bit the new file had
};

class NewFileTest : public CopyTest,
                    public ::testing::WithParamInterface<NewFile> {};

TEST_P(NewFileTest, IsNeverSeenHalfDoneAndGetsModeAndTime) {
  script.refuse_unnamed = GetParam() == NewFile::kNamed;
  ASSERT_EQ(::chmod(source_.c_str(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source_.c_str(), times, 0), 0);
  const std::vector<std::string> before = ListNames(folder_.path());
  Observed seen;
  script.while_writing = [&](int fd) {
    seen.listings.push_back(ListNames(folder_.path()));
    struct stat status;
    if (::fstat(fd, &status) == 0) seen.modes |= status.st_mode & 07777;
  };

  ASSERT_EQ(Copy(target_), win32_error::kNone);
  ASSERT_FALSE(seen.listings.empty());
  for (const std::vector<std::string>& listing : seen.listings) {
    EXPECT_EQ(std::count(listing.begin(), listing.end(), "target.bin"), 0);
    if (GetParam() == NewFile::kUnnamed) {
      EXPECT_EQ(listing, before);
    }
  }
  EXPECT_EQ(seen.modes & ~mode_t{0640}, 0u) << std::oct << seen.modes;
  struct stat copied;
  ASSERT_EQ(::stat(target_.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 07777, 0640u);
  EXPECT_EQ(copied.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(ReadFile(target_), content_);
  EXPECT_EQ(ListNames(folder_.path()),
            (std::vector<std::string>{"source.bin", "target.bin"}));
}

// A target whose path is as long as a path can be, with a one-letter name:
// a temporary's path beside it would be longer than PATH_MAX allows, so the
// temporary is named in the opened folder. Made, then replaced, with
// nothing else left in its folder.
TEST_P(NewFileTest, ATargetAtTheLongestPathIsMadeAndReplaced) {
  script.refuse_unnamed = GetParam() == NewFile::kNamed;
  constexpr std::size_t kLongest = PATH_MAX - 1;  // PATH_MAX holds the NUL
  constexpr std::size_t kNameMax = 255;
  std::string deep = folder_.path();
  // Folders of 200 letters, then one that leaves room for "/t" exactly.
  while (kLongest - deep.size() - 3 > kNameMax) {
    deep += "/" + std::string(200, 'd');
    tw_test::MakeFolder(deep);
  }
  deep += "/" + std::string(kLongest - deep.size() - 3, 'e');
  tw_test::MakeFolder(deep);
  const std::string target = deep + "/t";
  ASSERT_EQ(target.size(), kLongest);

  ASSERT_EQ(Copy(target), win32_error::kNone);
  EXPECT_EQ(ReadFile(target), content_);
  WriteFile(target, "old target");
  ASSERT_EQ(Copy(target), win32_error::kNone);
  EXPECT_EQ(ReadFile(target), content_);
  EXPECT_EQ(ListNames(deep), std::vector<std::string>{"t"});
}

// An unnamed file is named through /proc/self/fd where linkat refuses it
// AT_EMPTY_PATH: before Linux 6.10 for every process without privilege,
// since then for one whose credentials are no longer those it opened the
// file with. Here the copy runs as an ordinary user that root could still
// return to, and leaves that way back just before its file is named: a
// new target, and a replaced one.
TEST_F(CopyTest, AnUnnamedFileRefusedItsLinkIsNamedThroughProc) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing users takes root";
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "a new target");
    ::unlink(target_.c_str());
    if (replacing) {
      WriteFile(target_, "old target");
      ASSERT_EQ(::chown(target_.c_str(), kNobody, kNobody), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgroups(0, nullptr) != 0 ||
          ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, 0) != 0)
        ::_exit(101);
      const int probe =
          ::open(folder_.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
      if (probe < 0) ::_exit(102);
      script.before_naming = [&] {
        if (::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(103);
        // The refusal this is about, on this kernel.
        if (::linkat(probe, "", AT_FDCWD, P("probe").c_str(), AT_EMPTY_PATH) ==
                0 ||
            errno != ENOENT)
          ::_exit(104);
      };
      ::_exit(Copy(target_) == win32_error::kNone ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: the copy failed; 101-104: the case was not made";
    EXPECT_EQ(ReadFile(target_), content_);
    EXPECT_EQ(ListNames(folder_.path()),
              (std::vector<std::string>{"source.bin", "target.bin"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, NewFileTest,
                         ::testing::Values(NewFile::kUnnamed, NewFile::kNamed),
                         [](const auto& param) {
                           return std::string(NameOf(param.param));
                         });

// ---- A kill at each step of the copy --------------------------------------

// The names in folder that are temporaries, with the process each names.
std::vector<ProcessIdentity> TemporaryOwners(const std::string& folder) {
  std::vector<ProcessIdentity> owners;
  for (const std::string& name : ListNames(folder)) {
    ProcessIdentity maker;
    if (ParseTemporaryName(name, &maker)) owners.push_back(maker);
  }
  return owners;
}

enum class Outcome { kOld, kNew, kNone };

struct KillCase {
  const char* label;
  NewFile kind;
  bool target_exists;
  Call call;
  int nth;
  bool after;
  bool leaves_temporary;
  Outcome target;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.label; }

const KillCase kKillCases[] = {
    {"UnnamedWhileWriting", NewFile::kUnnamed, true, kCopyRange, 2, false,
     false, Outcome::kOld},
    {"UnnamedBeforeWritingOut", NewFile::kUnnamed, true, kWriteOut, 1, false,
     false, Outcome::kOld},
    {"UnnamedBeforeItsTemporaryName", NewFile::kUnnamed, true, kLink, 1, false,
     false, Outcome::kOld},
    {"UnnamedWithItsTemporaryName", NewFile::kUnnamed, true, kLink, 1, true,
     true, Outcome::kOld},
    {"UnnamedOnceRenamed", NewFile::kUnnamed, true, kRename, 1, true, false,
     Outcome::kNew},
    {"UnnamedNewBeforeItsName", NewFile::kUnnamed, false, kLink, 1, false,
     false, Outcome::kNone},
    {"UnnamedNewOnceLinked", NewFile::kUnnamed, false, kLink, 1, true, false,
     Outcome::kNew},
    {"NamedWhileWriting", NewFile::kNamed, true, kCopyRange, 2, false, true,
     Outcome::kOld},
    {"NamedBeforeTheRename", NewFile::kNamed, true, kRename, 1, false, true,
     Outcome::kOld},
    {"NamedOnceRenamed", NewFile::kNamed, true, kRename, 1, true, false,
     Outcome::kNew},
    {"NamedNewWhileWriting", NewFile::kNamed, false, kCopyRange, 2, false, true,
     Outcome::kNone},
    {"NamedNewOnceRenamed", NewFile::kNamed, false, kRename, 1, true, false,
     Outcome::kNew},
};

class KillTest : public CopyTest,
                 public ::testing::WithParamInterface<KillCase> {};

// The target is the old one or the new one whole; a temporary is left only
// where the kill met one, named after the killed process, and the next copy
// into the folder removes it.
TEST_P(KillTest, LeavesAWholeTargetAndNothingForLong) {
  const KillCase& c = GetParam();
  if (c.target_exists) WriteFile(target_, "old target");
  script.refuse_unnamed = c.kind == NewFile::kNamed;
  script.range_limit = 64 * 1024;
  script.kill_call = c.call;
  script.kill_nth = c.nth;
  script.kill_after = c.after;

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Copy(target_);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the copy never reached the step";

  const std::string expected = c.target == Outcome::kOld   ? "old target"
                               : c.target == Outcome::kNew ? content_
                                                           : "<missing>";
  EXPECT_EQ(ReadFile(target_), expected);
  const std::vector<ProcessIdentity> owners = TemporaryOwners(folder_.path());
  EXPECT_EQ(owners.size(), c.leaves_temporary ? 1u : 0u);
  for (const ProcessIdentity& owner : owners)
    EXPECT_EQ(owner.id, static_cast<std::uint32_t>(child));

  StartScript();
  ASSERT_EQ(Copy(P("next.bin")), win32_error::kNone);
  EXPECT_TRUE(TemporaryOwners(folder_.path()).empty());
  EXPECT_EQ(ReadFile(target_), expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, KillTest, ::testing::ValuesIn(kKillCases),
                         [](const auto& param) { return param.param.label; });

// ---- The sweep of what killed copies left ---------------------------------

// A process that is running until the test ends it, and one that has ended.
struct Processes {
  ProcessIdentity alive;
  ProcessIdentity gone;
};

// What one entry of a folder is, and whether the sweep keeps it.
struct LeftoverCase {
  const char* label;
  std::string (*name)(const Processes& processes);
  void (*make)(const std::string& path);
  bool kept;
  bool needs_root = false;  // to give a file to another user
};

void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.label; }

void MakePlainFile(const std::string& path) { WriteFile(path, "some text"); }
void MakeFolder(const std::string& path) { tw_test::MakeFolder(path); }
void MakeLink(const std::string& path) {
  ASSERT_EQ(::symlink("source.bin", path.c_str()), 0);
}
void MakeOtherUsersFile(const std::string& path) {
  WriteFile(path, "another user's");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
}

// A batch's folder of temporaries holding one, and one holding a file of
// the user's besides.
void MakeBatchFolder(const std::string& path) {
  tw_test::MakeFolder(path);
  WriteFile(path + "/" + TemporaryName(ThisProcess(), 1), "left by a kill");
}
void MakeBatchFolderWithAUsersFile(const std::string& path) {
  MakeBatchFolder(path);
  WriteFile(path + "/notes.txt", "the user's");
}

ProcessIdentity StartedLater(ProcessIdentity process) {
  ++process.start;
  return process;
}

// A maker whose start its system did not tell: its id alone says nothing
// of whether it has ended, so a process that holds the id may be it.
ProcessIdentity StartUnknown(ProcessIdentity process) {
  process.start = 0;
  return process;
}

const LeftoverCase kLeftoverCases[] = {
    {"OfAProcessThatEnded",
     [](const Processes& p) { return TemporaryName(p.gone, 1); }, MakePlainFile,
     false},
    {"OfARunningProcess",
     [](const Processes& p) { return TemporaryName(p.alive, 2); },
     MakePlainFile, true},
    {"OfThisProcess",
     [](const Processes&) { return TemporaryName(ThisProcess(), 3); },
     MakePlainFile, true},
    {"OfAnEarlierProcessOfARunningOnesId",
     [](const Processes& p) { return TemporaryName(StartedLater(p.alive), 4); },
     MakePlainFile, false},
    {"OfAnEarlierProcessOfThisOnesId",
     [](const Processes&) {
       return TemporaryName(StartedLater(ThisProcess()), 5);
     },
     MakePlainFile, false},
    {"OfARunningProcessWhoseStartIsUnknown",
     [](const Processes& p) {
       return TemporaryName(StartUnknown(p.alive), 13);
     },
     MakePlainFile, true},
    {"OfThisProcessWhoseStartIsUnknown",
     [](const Processes&) {
       return TemporaryName(StartUnknown(ThisProcess()), 14);
     },
     MakePlainFile, true},
    {"OfAnEndedProcessWhoseStartIsUnknown",
     [](const Processes& p) { return TemporaryName(StartUnknown(p.gone), 15); },
     MakePlainFile, false},
    {"ABatchFolderOfARunningProcessWhoseStartIsUnknown",
     [](const Processes& p) {
       return TemporaryFolderName(StartUnknown(p.alive), 16);
     },
     MakeBatchFolder, true},
    {"AFolderSoNamed",
     [](const Processes& p) { return TemporaryName(p.gone, 6); }, MakeFolder,
     true},
    {"ALinkSoNamed",
     [](const Processes& p) { return TemporaryName(p.gone, 7); }, MakeLink,
     true},
    {"AnotherUsersFile",
     [](const Processes& p) { return TemporaryName(p.gone, 8); },
     MakeOtherUsersFile, true, true},
    // A user's file that merely looks like a temporary of an ended process:
    // the spelling temporaries once had, a short unique part, no start.
    {"UserFileInTheOldSpelling",
     [](const Processes& p) {
       return ".tarnwick-" + std::to_string(p.gone.id) + "-1.tmp";
     },
     MakePlainFile, true},
    {"UserFileWithAShortUniquePart",
     [](const Processes& p) {
       const std::string name = TemporaryName(p.gone, 0);
       return name.substr(0, name.size() - 8) + "1.tmp";
     },
     MakePlainFile, true},
    {"UserFileWithoutAStart",
     [](const Processes& p) {
       return ".tarnwick-" + std::to_string(p.gone.id) +
              "-0123456789abcdef.tmp";
     },
     MakePlainFile, true},
    {"UserFileInCapitals",
     [](const Processes& p) {
       std::string name = TemporaryName(p.gone, 0xabcdef);
       name.replace(name.find("abcdef"), 6, "ABCDEF");
       return name;
     },
     MakePlainFile, true},
    {"NotANumber",
     [](const Processes&) { return std::string(".tarnwick-notanumber-1.tmp"); },
     MakePlainFile, true},
    {"ABatchFolderOfAProcessThatEnded",
     [](const Processes& p) { return TemporaryFolderName(p.gone, 9); },
     MakeBatchFolder, false},
    {"ABatchFolderOfARunningProcess",
     [](const Processes& p) { return TemporaryFolderName(p.alive, 10); },
     MakeBatchFolder, true},
    {"ABatchFolderHoldingAUsersFile",
     [](const Processes& p) { return TemporaryFolderName(p.gone, 11); },
     MakeBatchFolderWithAUsersFile, true},
    {"AFileNamedAsABatchFolder",
     [](const Processes& p) { return TemporaryFolderName(p.gone, 12); },
     MakePlainFile, true},
};

class LeftoverTest : public CopyTest,
                     public ::testing::WithParamInterface<LeftoverCase> {};

// Only what this library certainly made is removed: a plain file of this
// user's, named exactly as a temporary is named, after a process that has
// ended. A process that has a maker's id but started later is not the
// maker. The next copy into the folder sweeps it.
TEST_P(LeftoverTest, TheNextCopySweepsOnlyTemporariesOfEndedProcesses) {
  const LeftoverCase& c = GetParam();
  if (c.needs_root && ::geteuid() != 0)
    GTEST_SKIP() << "another user's file takes root to make";
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const pid_t alive = ::fork();
  ASSERT_GE(alive, 0);
  if (alive == 0) {
    char byte;
    ::close(hold[1]);
    (void)::read(hold[0], &byte, 1);
    ::_exit(0);
  }
  ::close(hold[0]);
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  const ProcessIdentity gone_identity = IdentityOf(gone);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const Processes processes{IdentityOf(alive), gone_identity};
  ASSERT_NE(processes.alive.start, 0u);

  const std::string name = c.name(processes);
  c.make(P(name));
  ASSERT_EQ(Copy(target_), win32_error::kNone);
  EXPECT_EQ(tw_test::Exists(P(name)), c.kept);
  ::close(hold[1]);
  ASSERT_EQ(::waitpid(alive, nullptr, 0), alive);
}

INSTANTIATE_TEST_SUITE_P(Entries, LeftoverTest,
                         ::testing::ValuesIn(kLeftoverCases),
                         [](const auto& param) { return param.param.label; });

// The fresh names a process gives are spelled as temporaries, after this
// process, and differ from one another.
TEST(TemporaryNameTest, FreshNamesAreThisProcesssAndNeverTheSame) {
  const std::string first = FreshTemporaryName(ThisProcess());
  const std::string second = FreshTemporaryName(ThisProcess());
  EXPECT_NE(first, second);
  ProcessIdentity maker;
  ASSERT_TRUE(ParseTemporaryName(first, &maker));
  EXPECT_EQ(maker.id, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(maker.start, ThisProcess().start);
  EXPECT_NE(ThisProcess().start, 0u);
}

// A process that this one may not signal (another user's) is running all
// the same: its temporaries are kept. The sweep runs as an ordinary user;
// run as root, the test makes one, whose maker is this root process.
TEST_F(CopyTest, TemporariesOfAProcessThatMayNotBeSignalledAreKept) {
  const bool root = ::geteuid() == 0;
  const ProcessIdentity unsignallable = IdentityOf(root ? ::getpid() : 1);
  if (!root && (::kill(1, 0) == 0 || errno != EPERM))
    GTEST_SKIP() << "process 1 may be signalled by this user";
  ProcessIdentity ended;
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ended = IdentityOf(gone);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string kept = P(TemporaryName(unsignallable, 1));
  const std::string removed = P(TemporaryName(ended, 2));
  WriteFile(kept, "still being written");
  WriteFile(removed, "left by a killed copy");
  if (!root) {
    EXPECT_EQ(RemoveLeftovers(folder_.path()), 1);
  } else {
    // The folder, its files and the way to it, the ordinary user's.
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chmod(folder_.path().c_str(), 0777), 0);
    for (const std::string& path : {kept, removed})
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    const pid_t sweeper = ::fork();
    ASSERT_GE(sweeper, 0);
    if (sweeper == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(100);
      if (::kill(::getppid(), 0) == 0 || errno != EPERM) ::_exit(101);
      ::_exit(RemoveLeftovers(folder_.path()));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(sweeper, &status, 0), sweeper);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "removed, or 100+: not an ordinary "
                                         "user, or it may signal this one";
  }
  EXPECT_TRUE(tw_test::Exists(kept));
  EXPECT_FALSE(tw_test::Exists(removed));
}

// ---- Holes ----------------------------------------------------------------

struct Extent {
  off_t offset;
  std::size_t length;
};

struct HoleCase {
  const char* label;
  std::vector<Extent> data;
  off_t size;
};

void PrintTo(const HoleCase& c, std::ostream* out) { *out << c.label; }

constexpr off_t kMiB = 1 << 20;

const HoleCase kHoleCases[] = {
    {"HoleBetweenData", {{0, kMiB}, {63 * kMiB, 4096}}, 63 * kMiB + 4096},
    {"EndsInAHole", {{0, 64 * 1024}}, 48 * kMiB},
    {"StartsWithAHole", {{40 * kMiB, 8192}}, 40 * kMiB + 8192},
    {"NothingButAHole", {}, 32 * kMiB},
    {"ManyExtents",
     {{kMiB, 4096}, {9 * kMiB, 4096}, {17 * kMiB, 12288}, {25 * kMiB, 4096}},
     30 * kMiB},
};

using HoleParam = std::tuple<HoleCase, bool>;

class HoleTest : public CopyTest,
                 public ::testing::WithParamInterface<HoleParam> {};

// Same size, same bytes, and about the blocks the source has, whether the
// kernel copies the extents or the copy reads them.
TEST_P(HoleTest, CopiesOnlyTheData) {
  const auto& [c, reads] = GetParam();
  const std::string sparse = P("sparse.bin");
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    for (const Extent& extent : c.data) {
      const std::string bytes(extent.length,
                              static_cast<char>('a' + (extent.offset % 23)));
      ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), extent.offset),
                static_cast<ssize_t>(bytes.size()));
    }
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
  }
  struct stat source;
  ASSERT_EQ(::stat(sparse.c_str(), &source), 0);
  if (source.st_blocks * 512 >= source.st_size)
    GTEST_SKIP() << "this file system keeps no holes";
  if (reads) script.faults = {{kCopyRange, 1, ENOSYS}};

  ASSERT_EQ(CopyPath(sparse, target_, false), win32_error::kNone);
  struct stat copied;
  ASSERT_EQ(::stat(target_.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_size, c.size);
  EXPECT_LE(copied.st_blocks, 2 * source.st_blocks + 128)
      << "holes filled: " << copied.st_blocks * 512 << " bytes allocated";
  EXPECT_TRUE(ReadFile(target_) == ReadFile(sparse));
  EXPECT_EQ(script.counts[kRead] > 0, reads && !c.data.empty());
}

INSTANTIATE_TEST_SUITE_P(Shapes, HoleTest,
                         ::testing::Combine(::testing::ValuesIn(kHoleCases),
                                            ::testing::Bool()),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).label) +
                                  (std::get<1>(param.param) ? "Reading"
                                                            : "KernelCopy");
                         });

// ---- Extended attributes --------------------------------------------------

std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "<none>" : std::string(value, static_cast<size_t>(size));
}

// The hidden mark and the other user attributes go with the copy, so a
// hidden file's copy is hidden too.
TEST_F(CopyTest, CarriesTheHiddenMarkAndTheUserAttributes) {
  const std::string long_value(3000, 'v');
  if (::setxattr(source_.c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
    GTEST_SKIP() << "no user extended attributes here: " << strerror(errno);
  ASSERT_EQ(::setxattr(source_.c_str(), "user.note", "kept", 4, 0), 0);
  const bool takes_long =
      ::setxattr(source_.c_str(), "user.long", long_value.data(),
                 long_value.size(), 0) == 0;

  for (const NewFile kind : {NewFile::kUnnamed, NewFile::kNamed}) {
    script.refuse_unnamed = kind == NewFile::kNamed;
    const std::string target = P(std::string("copy") + NameOf(kind));
    ASSERT_EQ(Copy(target), win32_error::kNone);
    EXPECT_EQ(Attribute(target, "user.DOSATTRIB"), "0x2") << NameOf(kind);
    EXPECT_EQ(Attribute(target, "user.note"), "kept") << NameOf(kind);
    struct stat own;
    ASSERT_EQ(::lstat(target.c_str(), &own), 0);
    EXPECT_NE(AttributesOf(target, LastComponent(target), own, true) &
                  attribute::kHidden,
              0u);
    if (takes_long) {
      char value[4096];
      const ssize_t size =
          ::getxattr(target.c_str(), "user.long", value, sizeof value);
      EXPECT_EQ(std::string(value, size > 0 ? static_cast<size_t>(size) : 0),
                long_value);
    }
  }
}

// ---- Moving to another file system ----------------------------------------

struct AcrossCase {
  const char* label;
  std::vector<Fault> faults;
  bool target_exists;
  std::uint32_t expected;
};

void PrintTo(const AcrossCase& c, std::ostream* out) { *out << c.label; }

// The first rename is the move's own; EXDEV there is another file system.
const AcrossCase kAcrossCases[] = {
    {"Moves", {{kRename, 1, EXDEV}}, false, 0},
    {"ExistingTargetIs183", {{kRename, 1, EXDEV}}, true, 183},
    {"NoNewFileLeavesTheSource",
     {{kRename, 1, EXDEV}, {kOpen, 1, ENOSPC}},
     false,
     112},
    {"FailedWriteLeavesTheSource",
     {{kRename, 1, EXDEV}, {kCopyRange, 1, ENOSYS}, {kWrite, 2, EIO}},
     false,
     31},
    {"FailedNamingLeavesTheSource",
     {{kRename, 1, EXDEV}, {kLink, 1, ENOSPC}},
     false,
     112},
    {"SourceThatCannotGoLeavesNoCopy",
     {{kRename, 1, EXDEV}, {kUnlink, 1, EACCES}},
     false,
     5},
};

class AcrossTest : public CopyTest,
                   public ::testing::WithParamInterface<AcrossCase> {};

TEST_P(AcrossTest, CopiesWholeThenRemovesOrLeavesTheSource) {
  const AcrossCase& c = GetParam();
  const std::string moved = P("moved.bin");
  if (c.target_exists) WriteFile(moved, "in the way");
  ASSERT_EQ(::chmod(source_.c_str(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source_.c_str(), times, 0), 0);
  script.faults = c.faults;
  script.range_limit = 64 * 1024;

  EXPECT_EQ(ErrorNumber(
                NativeFileSystem().Move(source_.c_str(), moved.c_str()).error),
            c.expected);
  if (c.expected == 0) {
    EXPECT_EQ(ReadFile(source_), "<missing>");
    EXPECT_EQ(ReadFile(moved), content_);
    struct stat status;
    ASSERT_EQ(::stat(moved.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_mtim.tv_sec, 1234567890);
  } else {
    EXPECT_EQ(ReadFile(source_), content_);
    EXPECT_EQ(ReadFile(moved), c.target_exists ? "in the way" : "<missing>");
  }
  EXPECT_TRUE(TemporaryOwners(folder_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Steps, AcrossTest, ::testing::ValuesIn(kAcrossCases),
                         [](const auto& param) { return param.param.label; });

// The real thing, where this machine has two file systems at hand: a file
// goes across, a folder stays and is refused with ERROR_NOT_SAME_DEVICE.
TEST_F(CopyTest, MovesAFileToAnotherFileSystem) {
  ActiveSystemCalls() = kSystemCalls;
  struct stat here;
  struct stat there;
  ASSERT_EQ(::stat(folder_.path().c_str(), &here), 0);
  if (::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char name[] = "/dev/shm/tarnwick-move-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string away = name;
  WriteFile(away + "/file.bin", content_);
  tw_test::MakeFolder(away + "/folder");

  EXPECT_EQ(NativeFileSystem().Move((away + "/file.bin").c_str(),
                                    P("file.bin").c_str()),
            win32_error::kNone);
  EXPECT_EQ(
      NativeFileSystem().Move((away + "/folder").c_str(), P("folder").c_str()),
      win32_error::kNotSameDevice);
  EXPECT_EQ(ReadFile(P("file.bin")), content_);
  EXPECT_EQ(ReadFile(away + "/file.bin"), "<missing>");
  EXPECT_TRUE(tw_test::IsFolder(away + "/folder"));
  EXPECT_FALSE(tw_test::Exists(P("folder")));
  tw_test::RemoveTree(away);
}

// ---- The options each kind of copy is made with ---------------------------

TEST(PrepareOptionsTest, EachKindOfCopyIsMadeWithItsOwnOptions) {
  struct Expected {
    const char* kind;
    PrepareOptions options;
    bool fail_if_exists, ahead, look_at_target;
    CopyWhen when;
  };
  TargetRefusals refusals;
  const PrepareOptions batch =
      PrepareOptions::InBatch(CopyWhen::kIfVisible, &refusals);
  const CopyWhen always = CopyWhen::kAlways;
  const CopyWhen if_visible = CopyWhen::kIfVisible;
  const Expected cases[] = {
      {"alone", PrepareOptions::Alone(true), true, false, true, always},
      {"alone, may replace", PrepareOptions::Alone(false), false, false, true,
       always},
      {"batch", batch, false, false, true, if_visible},
      {"batch, link tells", batch.LookingAtTarget(false), false, false, false,
       if_visible},
      {"batch ahead", batch.MadeAhead(), false, true, true, if_visible},
      {"batch ahead, link tells", batch.MadeAhead().LookingAtTarget(false),
       false, true, false, if_visible},
  };
  for (const Expected& expected : cases) {
    SCOPED_TRACE(expected.kind);
    EXPECT_EQ(expected.options.fail_if_exists, expected.fail_if_exists);
    EXPECT_EQ(expected.options.ahead, expected.ahead);
    EXPECT_EQ(expected.options.look_at_target, expected.look_at_target);
    EXPECT_EQ(expected.options.when, expected.when);
  }
  EXPECT_EQ(batch.refusals, &refusals);
  EXPECT_EQ(batch.MadeAhead().refusals, &refusals);
  EXPECT_EQ(PrepareOptions::Alone(false).refusals, nullptr);
  struct Watching final : CopyProgress {
    bool BytesCopied(std::uint64_t, std::uint64_t) override { return true; }
  } watching;
  EXPECT_EQ(PrepareOptions::Alone(false, &watching).progress, &watching);
  EXPECT_EQ(batch.progress, nullptr);
}

}  // namespace
}  // namespace tw::posix
