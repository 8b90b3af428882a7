// The POSIX backend on real folders: each call must answer as Windows (or,
// for symbolic links, Wine) answers, so that the core behaves the same here.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_internal.h"
#include "support/expected_texts.h"

namespace tw {
namespace {

using posix::ByteRules;

const ByteRules kSingleByte(false);
const ByteRules kDoubleByte(true);

// "提示信息" (prompt information) in GBK and in UTF-8.
constexpr const char* kGbkCaption = tw_test::kCaption;
constexpr const char* kUtf8Caption =
    "\xe6\x8f\x90\xe7\xa4\xba\xe4\xbf\xa1\xe6\x81\xaf";
// "测试" (test) in GBK and in UTF-8.
constexpr const char* kGbkTest = "\xb2\xe2\xca\xd4";
constexpr const char* kUtf8Test = "\xe6\xb5\x8b\xe8\xaf\x95";

// ---- Files ----------------------------------------------------------------

void RemoveTree(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return;
  if (!S_ISDIR(status.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  // The tests leave read-only folders behind; without root they would
  // keep their entries.
  ::chmod(path.c_str(), 0700);
  std::vector<std::string> names;
  if (DIR* folder = ::opendir(path.c_str())) {
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(folder);
  }
  for (const std::string& name : names) RemoveTree(path + "/" + name);
  ::rmdir(path.c_str());
}

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string name = (base != nullptr && *base != '\0') ? base : "/tmp";
    name += "/tarnwick_posix_XXXXXX";
    if (::mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TempFolder() {
    if (!path_.empty()) RemoveTree(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool WriteText(const std::string& path, std::string_view content) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  const bool written = posix::WriteAll(fd, content.data(), content.size()) == 0;
  return ::close(fd) == 0 && written;
}

std::optional<std::string> ReadText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    content.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return content;
}

bool Exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

mode_t PermissionsOf(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Everything a call could have changed about one entry, to tell a refused
// call from one that did something.
struct Snapshot {
  bool exists = false;
  mode_t mode = 0;
  std::string body;  // a file's content, a folder's names, a link's target

  bool operator==(const Snapshot& other) const {
    return exists == other.exists && mode == other.mode && body == other.body;
  }
};

std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot) {
  if (!snapshot.exists) return out << "(missing)";
  return out << "mode " << std::oct << snapshot.mode << std::dec << " body \""
             << snapshot.body << "\"";
}

Snapshot Take(const std::string& path) {
  Snapshot snapshot;
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0) return snapshot;
  snapshot.exists = true;
  snapshot.mode = status.st_mode;
  if (S_ISREG(status.st_mode)) {
    snapshot.body = ReadText(path).value_or("(unreadable)");
  } else if (S_ISLNK(status.st_mode)) {
    char target[4096];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    if (size > 0) snapshot.body.assign(target, static_cast<std::size_t>(size));
  } else if (S_ISDIR(status.st_mode)) {
    std::set<std::string> names;
    if (DIR* folder = ::opendir(path.c_str())) {
      while (const dirent* entry = ::readdir(folder))
        names.insert(entry->d_name);
      ::closedir(folder);
    }
    for (const std::string& name : names) snapshot.body += name + "/";
  }
  return snapshot;
}

// The platform's spelling of a path below root: backslashes, as the core
// writes them.
std::string Windows(const std::string& root, std::string_view relative) {
  return root + "\\" + std::string(relative);
}

// The same path as the host spells it.
std::string Host(const std::string& root, std::string_view relative) {
  std::string path = root + "/" + std::string(relative);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Failures name their case, or show its texts, rather than dump its bytes.

// Text with every byte outside printable ASCII as \xNN.
std::string Quoted(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
      quoted.push_back(c);
    } else {
      quoted += "\\x";
      quoted.push_back(kHex[byte >> 4]);
      quoted.push_back(kHex[byte & 0xF]);
    }
  }
  return quoted + "\"";
}

// ---- Calls that might never return ---------------------------------------

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience(10);

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// What call answers when run in a child process, or nullopt when it has not
// answered within kPatience; a wrong call may block for ever, and the test
// must fail rather than hang.
std::optional<int> AnswerWithin(const std::function<int()>& call) {
  int answer_pipe[2];
  if (::pipe(answer_pipe) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(answer_pipe[0]);
    const int answer = call();
    ::_exit(::write(answer_pipe[1], &answer, sizeof answer) ==
                    static_cast<ssize_t>(sizeof answer)
                ? 0
                : 1);
  }
  ::close(answer_pipe[1]);
  std::optional<int> answer;
  const Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    struct pollfd ready = {answer_pipe[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, MillisecondsLeft(deadline));
    if (polled < 0 && errno == EINTR) continue;
    int value = 0;
    if (polled == 1 && ::read(answer_pipe[0], &value, sizeof value) ==
                           static_cast<ssize_t>(sizeof value))
      answer = value;
    break;
  }
  ::close(answer_pipe[0]);
  if (pid > 0) {
    if (!answer.has_value()) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return answer;
}

// ---- A folder of every kind of entry --------------------------------------

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty()) << "mkdtemp failed";
    root_ = temp_.path();
    ASSERT_TRUE(WriteText(H("file.txt"), "source data"));
    ASSERT_TRUE(WriteText(H("other.txt"), "other data"));
    ASSERT_TRUE(WriteText(H("readonly.txt"), "read-only data"));
    ASSERT_EQ(::chmod(H("readonly.txt").c_str(), 0444), 0);
    ASSERT_TRUE(WriteText(H(".hidden.txt"), "hidden data"));
    ASSERT_TRUE(WriteText(H("marked.txt"), "marked data"));
    marks_supported_ = ::setxattr(H("marked.txt").c_str(), "user.DOSATTRIB",
                                  "0x22", 4, 0) == 0;
    ASSERT_EQ(::mkdir(H("folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(H("nonempty").c_str(), 0755), 0);
    ASSERT_TRUE(WriteText(H("nonempty/child.txt"), "child data"));
    ASSERT_EQ(::mkdir(H("rofolder").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(H("rofolder").c_str(), 0555), 0);
    ASSERT_EQ(::symlink("file.txt", H("link_to_file").c_str()), 0);
    ASSERT_EQ(::symlink("folder", H("link_to_folder").c_str()), 0);
    ASSERT_EQ(::symlink("readonly.txt", H("link_to_readonly").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.txt", H("dangling").c_str()), 0);
    ASSERT_EQ(::link(H("file.txt").c_str(), H("hardlink").c_str()), 0);
    ASSERT_EQ(::mkfifo(H("fifo").c_str(), 0644), 0);
  }

  std::string W(std::string_view relative) const {
    return Windows(root_, relative);
  }
  std::string H(std::string_view relative) const {
    return Host(root_, relative);
  }

  Platform& platform_ = NativePlatform();
  TempFolder temp_;
  std::string root_;
  bool marks_supported_ = false;
};

// ---- Calls on one path ----------------------------------------------------

enum class Op {
  kDeleteFile,
  kRemoveDirectory,
  kMakeDirectory,
  kUnlink,
  kRemoveEmptyDirectory
};
enum class After { kUnchanged, kGone, kFolder };

struct PathCase {
  const char* label;
  Op op;
  const char* path;
  long expected;
  After after;
  const char* survivor;  // must still be there afterwards, when not null
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.label; }

long Call(Platform& platform, Op op, const std::string& path) {
  switch (op) {
    case Op::kDeleteFile:
      return static_cast<long>(platform.DeleteFileA(path.c_str()));
    case Op::kRemoveDirectory:
      return static_cast<long>(platform.RemoveDirectoryA(path.c_str()));
    case Op::kMakeDirectory:
      return platform.MakeDirectory(path.c_str());
    case Op::kUnlink:
      return platform.Unlink(path.c_str());
    case Op::kRemoveEmptyDirectory:
      return platform.RemoveEmptyDirectory(path.c_str());
  }
  return -1;
}

const PathCase kPathCases[] = {
    {"DeleteFileRemovesAFile", Op::kDeleteFile, "file.txt", 0, After::kGone,
     nullptr},
    {"DeleteFileMissingIs2", Op::kDeleteFile, "missing.txt", 2,
     After::kUnchanged, nullptr},
    {"DeleteFileMissingFolderIs3", Op::kDeleteFile, "nofolder\\missing.txt", 3,
     After::kUnchanged, nullptr},
    {"DeleteFileBelowAFileIs3", Op::kDeleteFile, "other.txt\\missing.txt", 3,
     After::kUnchanged, nullptr},
    {"DeleteFileReadOnlyIs5", Op::kDeleteFile, "readonly.txt", 5,
     After::kUnchanged, nullptr},
    {"DeleteFileFolderIs5", Op::kDeleteFile, "folder", 5, After::kUnchanged,
     nullptr},
    {"DeleteFileRemovesLinkNotTarget", Op::kDeleteFile, "link_to_readonly", 0,
     After::kGone, "readonly.txt"},
    {"DeleteFileRemovesDanglingLink", Op::kDeleteFile, "dangling", 0,
     After::kGone, nullptr},
    {"DeleteFileRemovesLinkToFolder", Op::kDeleteFile, "link_to_folder", 0,
     After::kGone, "folder"},

    {"RemoveDirectoryRemovesEmptyFolder", Op::kRemoveDirectory, "folder", 0,
     After::kGone, nullptr},
    {"RemoveDirectoryMissingIs2", Op::kRemoveDirectory, "missing", 2,
     After::kUnchanged, nullptr},
    {"RemoveDirectoryMissingParentIs3", Op::kRemoveDirectory,
     "nofolder\\missing", 3, After::kUnchanged, nullptr},
    {"RemoveDirectoryReadOnlyIs5", Op::kRemoveDirectory, "rofolder", 5,
     After::kUnchanged, nullptr},
    {"RemoveDirectoryNotEmptyIs145", Op::kRemoveDirectory, "nonempty", 145,
     After::kUnchanged, nullptr},
    {"RemoveDirectoryFileIs267", Op::kRemoveDirectory, "file.txt", 267,
     After::kUnchanged, nullptr},
    {"RemoveDirectoryLinkToFileIs267", Op::kRemoveDirectory, "link_to_file",
     267, After::kUnchanged, nullptr},
    {"RemoveDirectoryRemovesLinkNotFolder", Op::kRemoveDirectory,
     "link_to_folder", 0, After::kGone, "folder"},

    {"MakeDirectoryCreates", Op::kMakeDirectory, "newdir", 0, After::kFolder,
     nullptr},
    {"MakeDirectoryTakesTrailingSeparator", Op::kMakeDirectory, "newdir\\", 0,
     After::kFolder, nullptr},
    {"MakeDirectoryExistingFolderIs17", Op::kMakeDirectory, "folder", 17,
     After::kUnchanged, nullptr},
    {"MakeDirectoryExistingFileIs17", Op::kMakeDirectory, "file.txt", 17,
     After::kUnchanged, nullptr},
    {"MakeDirectoryMissingParentIs2", Op::kMakeDirectory, "nofolder\\newdir", 2,
     After::kUnchanged, nullptr},
    {"MakeDirectoryBelowAFileIs2", Op::kMakeDirectory, "file.txt\\newdir", 2,
     After::kUnchanged, nullptr},

    {"UnlinkRemovesAFile", Op::kUnlink, "file.txt", 0, After::kGone, nullptr},
    {"UnlinkReadOnlyIs13", Op::kUnlink, "readonly.txt", 13, After::kUnchanged,
     nullptr},
    {"UnlinkMissingIs2", Op::kUnlink, "missing.txt", 2, After::kUnchanged,
     nullptr},
    {"UnlinkMissingFolderIs2", Op::kUnlink, "nofolder\\missing.txt", 2,
     After::kUnchanged, nullptr},
    {"UnlinkFolderIs13", Op::kUnlink, "folder", 13, After::kUnchanged, nullptr},

    {"RmdirRemovesEmptyFolder", Op::kRemoveEmptyDirectory, "folder", 0,
     After::kGone, nullptr},
    {"RmdirNotEmptyIs41", Op::kRemoveEmptyDirectory, "nonempty", 41,
     After::kUnchanged, nullptr},
    {"RmdirMissingIs2", Op::kRemoveEmptyDirectory, "missing", 2,
     After::kUnchanged, nullptr},
    {"RmdirReadOnlyIs13", Op::kRemoveEmptyDirectory, "rofolder", 13,
     After::kUnchanged, nullptr},
    {"RmdirFileIs22", Op::kRemoveEmptyDirectory, "file.txt", 22,
     After::kUnchanged, nullptr},
};

class PathCallTest : public WorldTest,
                     public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathCallTest, AnswersAndActs) {
  const PathCase& c = GetParam();
  const Snapshot before = Take(H(c.path));
  EXPECT_EQ(Call(platform_, c.op, W(c.path)), c.expected);
  switch (c.after) {
    case After::kUnchanged:
      EXPECT_EQ(Take(H(c.path)), before);
      break;
    case After::kGone:
      EXPECT_FALSE(Exists(H(c.path)));
      break;
    case After::kFolder:
      EXPECT_TRUE(IsFolder(H(c.path)));
      break;
  }
  if (c.survivor != nullptr) {
    EXPECT_TRUE(Exists(H(c.survivor)));
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, PathCallTest, ::testing::ValuesIn(kPathCases),
                         [](const auto& param) { return param.param.label; });

TEST(PosixPlatformTest, EmptyTextIsMissing) {
  Platform& platform = NativePlatform();
  EXPECT_EQ(platform.MakeDirectory(""), runtime_error::kNoEntry);
  EXPECT_EQ(platform.Unlink(""), runtime_error::kNoEntry);
  EXPECT_EQ(platform.RemoveEmptyDirectory(""), runtime_error::kNoEntry);
  EXPECT_EQ(platform.DeleteFileA(""), win32_error::kPathNotFound);
  EXPECT_EQ(platform.RemoveDirectoryA(""), win32_error::kPathNotFound);
  EXPECT_EQ(platform.CopyFileA("", "x", false), win32_error::kPathNotFound);
  EXPECT_EQ(platform.MoveFileA("", "x"), win32_error::kPathNotFound);
  std::uint32_t attributes = 0;
  EXPECT_EQ(platform.QueryAttributes("", &attributes), StatusQuery::kNotFound);
  FoundEntry entry;
  EXPECT_EQ(platform.FindFirst("", &entry, tw::LinkPolicy::kFollow), nullptr);
}

// ---- MakeWritable ---------------------------------------------------------

struct WritableCase {
  const char* label;
  const char* path;
  mode_t initial;  // 0: left as the world has it
  int expected;
  const char* changed;  // whose permissions to look at afterwards, if any
  mode_t after;
};

void PrintTo(const WritableCase& c, std::ostream* out) { *out << c.label; }

const WritableCase kWritableCases[] = {
    {"ReadOnlyFolderKeepsSearchBits", "rofolder", 0555, 0, "rofolder", 0755},
    {"OwnerOnlyFolderKeepsSearchBit", "folder", 0500, 0, "folder", 0700},
    {"ReadOnlyFile", "readonly.txt", 0444, 0, "readonly.txt", 0644},
    {"WritableFileUnchanged", "file.txt", 0640, 0, "file.txt", 0640},
    {"ThroughLink", "link_to_readonly", 0, 0, "readonly.txt", 0644},
    {"MissingIs2", "missing.txt", 0, 2, nullptr, 0},
};

class MakeWritableTest : public WorldTest,
                         public ::testing::WithParamInterface<WritableCase> {};

TEST_P(MakeWritableTest, AddsOwnerWriteOnly) {
  const WritableCase& c = GetParam();
  if (c.initial != 0) {
    ASSERT_EQ(::chmod(H(c.path).c_str(), c.initial), 0);
  }
  EXPECT_EQ(platform_.MakeWritable(W(c.path).c_str()), c.expected);
  if (c.changed != nullptr) {
    EXPECT_EQ(PermissionsOf(H(c.changed)), c.after);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeWritableTest,
                         ::testing::ValuesIn(kWritableCases),
                         [](const auto& param) { return param.param.label; });

// ---- CopyFileA ------------------------------------------------------------

struct CopyCase {
  const char* label;
  const char* source;
  const char* target;
  bool fail_if_exists;
  std::uint32_t expected;
  bool needs_marks;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.label; }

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
  if (c.needs_marks && !marks_supported_)
    GTEST_SKIP() << "no user extended attributes on this file system";
  const Snapshot source_before = Take(H(c.source));
  const Snapshot target_before = Take(H(c.target));

  EXPECT_EQ(platform_.CopyFileA(W(c.source).c_str(), W(c.target).c_str(),
                                c.fail_if_exists),
            c.expected);
  EXPECT_EQ(Take(H(c.source)), source_before);
  if (c.expected == 0) {
    // Read only now: reading the pipe among the sources would block.
    const std::optional<std::string> content = ReadText(H(c.source));
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(ReadText(H(c.target)), content);
  } else {
    EXPECT_EQ(Take(H(c.target)), target_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, CopyFileTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& param) { return param.param.label; });

// A pipe has no Windows counterpart, and opening or reading one can wait
// for ever.
TEST_F(WorldTest, CopyRefusesPipes) {
  const std::pair<const char*, const char*> cases[] = {{"fifo", "new.txt"},
                                                       {"file.txt", "fifo"}};
  for (const auto& [source, target] : cases) {
    const std::string from = W(source);
    const std::string to = W(target);
    EXPECT_EQ(AnswerWithin([&] {
                return static_cast<int>(
                    platform_.CopyFileA(from.c_str(), to.c_str(), false));
              }),
              std::optional<int>(5))
        << source << " to " << target;
  }
  EXPECT_FALSE(Exists(H("new.txt")));
}

// The permission bits and the last-write time go with the content, whether
// the target is new or replaced.
class CopyAttributesTest : public WorldTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(CopyAttributesTest, CarriesModeAndWriteTime) {
  const std::string target = GetParam();
  ASSERT_EQ(::chmod(H("file.txt").c_str(), 0640), 0);
  const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, H("file.txt").c_str(), times, 0), 0);

  EXPECT_EQ(
      platform_.CopyFileA(W("file.txt").c_str(), W(target).c_str(), false),
      win32_error::kNone);
  struct stat copied;
  ASSERT_EQ(::stat(H(target).c_str(), &copied), 0);
  EXPECT_EQ(copied.st_mode & 07777, 0640u);
  EXPECT_EQ(copied.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(copied.st_mtim.tv_nsec, 123456789);
  EXPECT_EQ(ReadText(H(target)), "source data");
}

INSTANTIATE_TEST_SUITE_P(Targets, CopyAttributesTest,
                         ::testing::Values("new.txt", "other.txt"));

TEST_F(WorldTest, CopyCarriesReadOnlyAndThenRefusesToReplaceIt) {
  EXPECT_EQ(platform_.CopyFileA(W("readonly.txt").c_str(), W("new.txt").c_str(),
                                false),
            win32_error::kNone);
  EXPECT_EQ(PermissionsOf(H("new.txt")), 0444u);
  EXPECT_EQ(
      platform_.CopyFileA(W("file.txt").c_str(), W("new.txt").c_str(), false),
      win32_error::kAccessDenied);
  EXPECT_EQ(ReadText(H("new.txt")), "read-only data");
}

TEST_F(WorldTest, CopyTakesContentFromAFileThatReportsSizeZero) {
  struct stat status;
  ASSERT_EQ(::stat("/proc/self/status", &status), 0);
  ASSERT_EQ(status.st_size, 0) << "the premise of this test";
  EXPECT_EQ(
      platform_.CopyFileA("/proc/self/status", W("status.txt").c_str(), false),
      win32_error::kNone);
  const std::optional<std::string> copied = ReadText(H("status.txt"));
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(copied->rfind("Name:", 0), 0u) << *copied;
  EXPECT_NE(copied->find("\nPid:"), std::string::npos);
}

TEST_F(WorldTest, CopyTakesAFileLargerThanOneBuffer) {
  std::string content;
  for (std::size_t i = 0; content.size() < (1u << 20) + 7; ++i)
    content += std::to_string(i * 7919) + ",";
  ASSERT_TRUE(WriteText(H("big.bin"), content));
  ASSERT_TRUE(WriteText(H("other.txt"), std::string(300000, 'x')));
  EXPECT_EQ(
      platform_.CopyFileA(W("big.bin").c_str(), W("other.txt").c_str(), false),
      win32_error::kNone);
  EXPECT_EQ(ReadText(H("other.txt")), content);
}

// ---- MoveFileA ------------------------------------------------------------

struct MoveCase {
  const char* label;
  const char* source;
  const char* target;
  std::uint32_t expected;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.label; }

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
  const Snapshot source_before = Take(H(c.source));
  const Snapshot target_before = Take(H(c.target));
  EXPECT_EQ(platform_.MoveFileA(W(c.source).c_str(), W(c.target).c_str()),
            c.expected);
  if (c.expected == 0) {
    EXPECT_FALSE(Exists(H(c.source)));
    EXPECT_EQ(Take(H(c.target)), source_before);
  } else {
    EXPECT_EQ(Take(H(c.source)), source_before);
    EXPECT_EQ(Take(H(c.target)), target_before);
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, MoveFileTest, ::testing::ValuesIn(kMoveCases),
                         [](const auto& param) { return param.param.label; });

// ---- QueryAttributes ------------------------------------------------------

struct QueryCase {
  const char* label;
  const char* path;
  StatusQuery expected;
  std::uint32_t attributes;
  bool needs_marks;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.label; }

const QueryCase kQueryCases[] = {
    {"File", "file.txt", StatusQuery::kFound, 0, false},
    {"Folder", "folder", StatusQuery::kFound, 0x10, false},
    {"FolderWithTrailingSeparator", "folder\\", StatusQuery::kFound, 0x10,
     false},
    {"ReadOnlyFile", "readonly.txt", StatusQuery::kFound, 0x1, false},
    {"ReadOnlyFolder", "rofolder", StatusQuery::kFound, 0x11, false},
    {"DotHidden", ".hidden.txt", StatusQuery::kFound, 0x2, false},
    {"MarkedHidden", "marked.txt", StatusQuery::kFound, 0x2, true},
    {"LinkToFolder", "link_to_folder", StatusQuery::kFound, 0x410, false},
    {"LinkToFile", "link_to_file", StatusQuery::kFound, 0x400, false},
    {"LinkToReadOnlyFile", "link_to_readonly", StatusQuery::kFound, 0x401,
     false},
    {"Missing", "missing.txt", StatusQuery::kNotFound, 0, false},
    {"MissingFolder", "nofolder\\missing.txt", StatusQuery::kNotFound, 0,
     false},
    {"DanglingLink", "dangling", StatusQuery::kNotFound, 0, false},
};

class QueryAttributesTest : public WorldTest,
                            public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryAttributesTest, Answers) {
  const QueryCase& c = GetParam();
  if (c.needs_marks && !marks_supported_)
    GTEST_SKIP() << "no user extended attributes on this file system";
  std::uint32_t attributes = 0xDEAD;
  EXPECT_EQ(platform_.QueryAttributes(W(c.path).c_str(), &attributes),
            c.expected);
  if (c.expected == StatusQuery::kFound) {
    EXPECT_EQ(attributes, c.attributes);
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, QueryAttributesTest,
                         ::testing::ValuesIn(kQueryCases),
                         [](const auto& param) { return param.param.label; });

// ---- Directory search -----------------------------------------------------

using Listing = std::map<std::string, std::uint32_t>;

// Every entry a search gives, or nullopt when FindFirst finds none. A name
// given twice shows as a count in the name.
std::optional<Listing> Search(Platform& platform, const std::string& pattern) {
  FoundEntry entry;
  FindHandle* search =
      platform.FindFirst(pattern.c_str(), &entry, tw::LinkPolicy::kFollow);
  if (search == nullptr) return std::nullopt;
  Listing listing;
  do {
    std::string name(entry.name, entry.name_length);
    while (listing.count(name) != 0) name += "(again)";
    listing[name] = entry.attributes;
  } while (platform.FindNext(search, &entry));
  platform.FindClose(search);
  return listing;
}

TEST_F(WorldTest, ListingGivesEveryEntryWithItsAttributes) {
  struct stat parent;
  ASSERT_EQ(::stat(H("..").c_str(), &parent), 0);
  Listing expected = {
      {".", 0x10},
      {"..", 0x10u | ((parent.st_mode & S_IWUSR) == 0 ? 0x1u : 0u)},
      {"file.txt", 0},
      {"other.txt", 0},
      {"hardlink", 0},
      {"readonly.txt", 0x1},
      {".hidden.txt", 0x2},
      {"marked.txt", marks_supported_ ? 0x2u : 0u},
      {"folder", 0x10},
      {"nonempty", 0x10},
      {"rofolder", 0x11},
      {"link_to_file", 0x400},
      {"link_to_folder", 0x410},
      {"link_to_readonly", 0x401},
      {"dangling", 0x400},
      {"fifo", 0},
  };
  EXPECT_EQ(Search(platform_, W("*")), expected);
  EXPECT_EQ(Search(platform_, W("*.*")), expected);
}

struct ExactCase {
  const char* label;
  const char* name;
  std::uint32_t attributes;
};

void PrintTo(const ExactCase& c, std::ostream* out) { *out << c.label; }

const ExactCase kExactCases[] = {
    {"File", "file.txt", 0},
    {"Hidden", ".hidden.txt", 0x2},
    {"Folder", "folder", 0x10},
    {"LinkToFolder", "link_to_folder", 0x410},
    {"DanglingLink", "dangling", 0x400},
};

class ExactSearchTest : public WorldTest,
                        public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactSearchTest, FindsThatOneEntry) {
  const ExactCase& c = GetParam();
  EXPECT_EQ(Search(platform_, W(c.name)), (Listing{{c.name, c.attributes}}));
}

INSTANTIATE_TEST_SUITE_P(Entries, ExactSearchTest,
                         ::testing::ValuesIn(kExactCases),
                         [](const auto& param) { return param.param.label; });

TEST_F(WorldTest, SearchFindsNothingWithoutAName) {
  for (const std::string& pattern :
       {W("missing.txt"), W("nofolder\\*"), W("folder\\"), W("folder/"),
        W("nothing*"), W("FILE.TXT")}) {
    FoundEntry entry;
    EXPECT_EQ(
        platform_.FindFirst(pattern.c_str(), &entry, tw::LinkPolicy::kFollow),
        nullptr)
        << pattern;
  }
}

struct PatternCase {
  const char* label;
  const char* pattern;
  std::set<std::string> names;  // empty: FindFirst finds none
};

void PrintTo(const PatternCase& c, std::ostream* out) { *out << c.label; }

const PatternCase kPatternCases[] = {
    {"Star",
     "*",
     {".", "..", "README", "a.txt", "ab.txt", "b.TXT", "data.tar.gz", "x"}},
    {"StarDotStarTakesNamesWithoutDot",
     "*.*",
     {".", "..", "README", "a.txt", "ab.txt", "b.TXT", "data.tar.gz", "x"}},
    {"Extension", "*.txt", {"a.txt", "ab.txt"}},
    {"ExtensionIsCaseSensitive", "*.TXT", {"b.TXT"}},
    {"OneCharacter", "?.txt", {"a.txt"}},
    {"TwoCharacters", "??.txt", {"ab.txt"}},
    {"QuestionMarkAlone", "?", {".", "x"}},
    {"LastExtension", "*.gz", {"data.tar.gz"}},
    {"InnerExtensionIsNoMatch", "*.tar", {}},
    {"Prefix", "R*", {"README"}},
    {"Suffix", "*E", {"README"}},
    {"Dots", ".*", {".", ".."}},
    {"ExactName", "README", {"README"}},
    {"ExactNameIsCaseSensitive", "readme", {}},
    {"NoMatch", "q*", {}},
};

class PatternSearchTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternSearchTest, ListsTheMatchingNames) {
  const PatternCase& c = GetParam();
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  for (const char* name :
       {"README", "a.txt", "ab.txt", "b.TXT", "data.tar.gz", "x"})
    ASSERT_TRUE(WriteText(Host(temp.path(), name), name));
  const std::optional<Listing> listing =
      Search(NativePlatform(), Windows(temp.path(), c.pattern));
  if (c.names.empty()) {
    EXPECT_FALSE(listing.has_value());
    return;
  }
  ASSERT_TRUE(listing.has_value());
  std::set<std::string> names;
  for (const auto& [name, attributes] : *listing) names.insert(name);
  EXPECT_EQ(names, c.names);
}

INSTANTIATE_TEST_SUITE_P(Patterns, PatternSearchTest,
                         ::testing::ValuesIn(kPatternCases),
                         [](const auto& param) { return param.param.label; });

TEST(PosixPlatformTest, SearchOfTheRootListsTheRoot) {
  const std::optional<Listing> listing = Search(NativePlatform(), "\\*");
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(listing->count("."), 1u);
  std::size_t real = 0;
  for (const auto& [name, attributes] : *listing)
    if (name != "." && name != ".." && Exists("/" + name)) ++real;
  EXPECT_GT(real, 0u);
  EXPECT_EQ(real + listing->count(".") + listing->count(".."), listing->size());
}

TEST_F(WorldTest, RelativePatternSearchesTheCurrentFolder) {
  const int previous = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(previous, 0);
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  const std::optional<Listing> exact = Search(platform_, "file.txt");
  const std::optional<Listing> wild = Search(platform_, "*.txt");
  const std::optional<Listing> below = Search(platform_, "nonempty\\*.txt");
  EXPECT_EQ(::fchdir(previous), 0);
  ::close(previous);
  EXPECT_EQ(exact, (Listing{{"file.txt", 0}}));
  EXPECT_EQ(wild, (Listing{{"file.txt", 0},
                           {"other.txt", 0},
                           {"readonly.txt", 1},
                           {".hidden.txt", 2},
                           {"marked.txt", marks_supported_ ? 2u : 0u}}));
  EXPECT_EQ(below, (Listing{{"child.txt", 0}}));
}

// A caller deletes each entry as it gets it, and some it has not got yet;
// the search must still give every other entry, once each.
TEST(PosixPlatformTest, SearchGoesOnWhileEntriesAreDeleted) {
  TempFolder temp;
  ASSERT_FALSE(temp.path().empty());
  std::set<std::string> all;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "f" + std::to_string(100 + i);
    ASSERT_TRUE(WriteText(Host(temp.path(), name), name));
    all.insert(name);
  }
  Platform& platform = NativePlatform();
  std::multiset<std::string> given;
  std::set<std::string> deleted_ahead;
  FoundEntry entry;
  FindHandle* search = platform.FindFirst(Windows(temp.path(), "f*").c_str(),
                                          &entry, tw::LinkPolicy::kFollow);
  ASSERT_NE(search, nullptr);
  do {
    const std::string name(entry.name, entry.name_length);
    given.insert(name);
    EXPECT_EQ(platform.DeleteFileA(Windows(temp.path(), name).c_str()), 0u);
    if (given.size() == 1) {
      // Every third of the names not given yet goes before the search
      // reaches it.
      int n = 0;
      for (const std::string& other : all)
        if (other != name && n++ % 3 == 0) {
          ASSERT_EQ(::unlink(Host(temp.path(), other).c_str()), 0);
          deleted_ahead.insert(other);
        }
    }
  } while (platform.FindNext(search, &entry));
  platform.FindClose(search);

  std::set<std::string> expected;
  for (const std::string& name : all)
    if (deleted_ahead.count(name) == 0) expected.insert(name);
  EXPECT_EQ(std::set<std::string>(given.begin(), given.end()), expected);
  EXPECT_EQ(given.size(), expected.size()) << "a name was given twice";
}

// ---- Text -----------------------------------------------------------------

struct MatchCase {
  const char* name;
  const char* pattern;
  bool double_byte;
  bool matches;
};

const MatchCase kMatchCases[] = {
    {"README", "*.*", false, true},
    {"README", "*", false, true},
    {"README", "README", false, true},
    {"README", "readme", false, false},
    {"README", "README.", false, true},
    {"README", "README.*", false, true},
    {"README", "READ", false, false},
    {"README", "READ?", false, false},
    {"README", "READ??", false, true},
    {"README", "*.", false, true},
    {"a.txt", "*.txt", false, true},
    {"a.TXT", "*.txt", false, false},
    {"a.txt", "a.*", false, true},
    {"a.b.c", "*.c", false, true},
    {"a.b.c", "*.b", false, false},
    {"a.b.c", "*.b.*", false, true},
    {"ab", "a.", false, false},
    {"ab", "?", false, false},
    {"a", "?", false, true},
    {"abcbc", "*bc", false, true},
    {"abc", "a*b", false, false},
    {"abc", "a*c", false, true},
    {"abc", "a**c", false, true},
    {"abc", "*?", false, true},
    {"abc", "abc?", false, false},
    {"abc", "abc*", false, true},
    {".", "*.*", false, true},
    {"..", "*.*", false, true},
    // One GBK character is one '?' under the double-byte rules and two
    // under single-byte ones.
    {"\x81\x5C", "?", true, true},
    {"\x81\x5C", "?", false, false},
    {"\x81\x5C", "??", false, true},
    {"\x81\x5C", "??", true, false},
    {"\xb2\xe2\xca\xd4.txt", "??.txt", true, true},
    {"\xb2\xe2\xca\xd4.txt", "????.txt", false, true},
    {"\xb2\xe2\xca\xd4.txt", "\xb2\xe2*", true, true},
    // The trail byte of one character and the lead byte of the next do not
    // make a character of their own.
    {"\xb2\xe2\xca\xd4", "?\xe2\xca?", true, false},
    {"\xb2\xe2\xca\xd4", "?\xe2\xca?", false, true},
};

void PrintTo(const MatchCase& c, std::ostream* out) {
  *out << Quoted(c.name) << " against " << Quoted(c.pattern) << ", "
       << (c.double_byte ? "double" : "single") << "-byte rules";
}

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, Matches) {
  const MatchCase& c = GetParam();
  const TextRules& rules = c.double_byte ? kDoubleByte : kSingleByte;
  EXPECT_EQ(posix::MatchesPattern(c.name, c.pattern, rules), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, MatchTest, ::testing::ValuesIn(kMatchCases));

struct ConversionCase {
  const char* path;
  bool double_byte;
  const char* posix;
};

const ConversionCase kConversionCases[] = {
    {"a\\b/c", false, "a/b/c"},
    {"a\\b/c", true, "a/b/c"},
    {"\\\\server\\share", false, "//server/share"},
    // "\x81\x5C" is one GBK character whose trail byte is a backslash.
    {"a\\\x81\x5C\\b", true, "a/\x81\x5C/b"},
    {"a\\\x81\x5C\\b", false, "a/\x81//b"},
    {"\x81\x5C\x81\x5C", true, "\x81\x5C\x81\x5C"},
    {"x\\\x81", true, "x/\x81"},
    {"\xb2\xe2\\\xca\xd4", true, "\xb2\xe2/\xca\xd4"},
    {"", true, ""},
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
  *out << Quoted(c.path) << ", " << (c.double_byte ? "double" : "single")
       << "-byte rules";
}

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, TurnsSeparatorsIntoSlashes) {
  const ConversionCase& c = GetParam();
  EXPECT_EQ(
      posix::ToPosixPath(c.path, c.double_byte ? kDoubleByte : kSingleByte),
      c.posix);
}

INSTANTIATE_TEST_SUITE_P(Table, ConversionTest,
                         ::testing::ValuesIn(kConversionCases));

TEST(PosixPlatformTest, RulesSeparateOnBothSlashes) {
  for (const TextRules* rules :
       {static_cast<const TextRules*>(&kSingleByte),
        static_cast<const TextRules*>(&kDoubleByte),
        static_cast<const TextRules*>(&NativePlatform())}) {
    EXPECT_TRUE(rules->IsSeparator('\\'));
    EXPECT_TRUE(rules->IsSeparator('/'));
    EXPECT_FALSE(rules->IsSeparator(':'));
    EXPECT_FALSE(rules->IsSeparator('\0'));
  }
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    EXPECT_FALSE(kSingleByte.IsLeadByte(b)) << byte;
    EXPECT_EQ(kDoubleByte.IsLeadByte(b), byte >= 0x81 && byte <= 0xFE) << byte;
  }
}

struct CharsetCase {
  const char* charset;
  bool gbk;
};

const CharsetCase kCharsetCases[] = {
    {"GBK", true},         {"gbk", true},    {"GB18030", true},
    {"gb18030", true},     {"GB2312", true}, {"EUC-CN", true},
    {"euccn", true},       {"EUC_CN", true}, {"CP936", true},
    {"UTF-8", false},      {"utf8", false},  {"ANSI_X3.4-1968", false},
    {"ISO-8859-1", false}, {"BIG5", false},  {"", false},
    {"GBKX", false},
};

void PrintTo(const CharsetCase& c, std::ostream* out) {
  *out << Quoted(c.charset);
}

class CharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(CharsetTest, TellsTheDoubleByteRules) {
  EXPECT_EQ(posix::IsGbkFamily(GetParam().charset), GetParam().gbk);
}

INSTANTIATE_TEST_SUITE_P(Table, CharsetTest,
                         ::testing::ValuesIn(kCharsetCases));

TEST(PosixPlatformTest, CodesetOfLocaleName) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_CN.GBK", "GBK"},
      {"zh_CN.gb18030@euro", "gb18030"},
      {"en_US.UTF-8", "UTF-8"},
      {"C", ""},
      {"zh_CN", ""},
      {"sr_RS@latin", ""},
      {"C.UTF-8", "UTF-8"},
  };
  for (const auto& [name, codeset] : cases)
    EXPECT_EQ(posix::CodesetOfLocaleName(name), codeset) << name;
}

// "tw_ZZ" is a locale no system has, so its name is all there is to go by.
TEST(PosixPlatformTest, DetectCharsetTakesTheVariablesInOrder) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* charset;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "ANSI_X3.4-1968"},
      {"C.UTF-8", nullptr, nullptr, "UTF-8"},
      {"tw_ZZ.GBK", "C.UTF-8", "C.UTF-8", "GBK"},
      {"", "tw_ZZ.GB18030@x", "C.UTF-8", "GB18030"},
      {nullptr, "", "tw_ZZ.EUC-CN", "EUC-CN"},
      {nullptr, nullptr, "tw_ZZ", ""},
      {"", "", "C.UTF-8", "UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posix::DetectCharset(c.lc_all, c.lc_ctype, c.lang), c.charset)
        << (c.lc_all ? c.lc_all : "(unset)") << " / "
        << (c.lc_ctype ? c.lc_ctype : "(unset)") << " / "
        << (c.lang ? c.lang : "(unset)");
  }
}

TEST(PosixPlatformTest, ProcessRulesFollowTheProcessCharset) {
  const bool gbk = posix::IsGbkFamily(posix::ProcessCharset());
  EXPECT_EQ(NativePlatform().IsLeadByte(0x81), gbk);
  EXPECT_EQ(NativePlatform().IsLeadByte(0xFE), gbk);
  EXPECT_FALSE(NativePlatform().IsLeadByte(0x80));
  EXPECT_FALSE(NativePlatform().IsLeadByte('\\'));
}

TEST(PosixPlatformTest, ParseDosAttributes) {
  const std::pair<std::string_view, std::uint32_t> cases[] = {
      {"0x2", 0x2},
      {"0x22", 0x22},
      {"0X6", 0x6},
      {"0x20", 0x20},
      {std::string_view("0x22\0\x01\x02", 7), 0x22},
      {"2", 0},
      {"0x", 0},
      {"0xzz", 0},
      {"", 0},
  };
  for (const auto& [value, attributes] : cases)
    EXPECT_EQ(posix::ParseDosAttributes(value), attributes) << value;
}

struct ConvertCase {
  const char* label;
  const char* gbk;
  const char* charset;
  const char* shown;
};

void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.label; }

const ConvertCase kConvertCases[] = {
    {"ToUtf8", kGbkCaption, "UTF-8", kUtf8Caption},
    {"MixedToUtf8", "[\xb2\xe2\xca\xd4] ok", "UTF-8",
     "[\xe6\xb5\x8b\xe8\xaf\x95] ok"},
    {"AsciiStaysAscii", "Go on?", "ANSI_X3.4-1968", "Go on?"},
    {"MissingCharactersBecomeQuestionMarks", "a\xb2\xe2\xca\xd4z",
     "ANSI_X3.4-1968", "a??z"},
    {"GbkTerminalGetsTheBytes", kGbkCaption, "GBK", kGbkCaption},
    {"Gb18030TerminalGetsTheBytes", kGbkCaption, "GB18030", kGbkCaption},
    {"UnknownCharsetGetsTheBytes", kGbkCaption, "TW-NO-SUCH-CHARSET",
     kGbkCaption},
    {"NoCharsetGetsTheBytes", kGbkCaption, "", kGbkCaption},
    {"BrokenCharacterBecomesQuestionMark", "ab\x81", "UTF-8", "ab?"},
    {"Empty", "", "UTF-8", ""},
};

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, ConvertsFromGbk) {
  const ConvertCase& c = GetParam();
  EXPECT_EQ(posix::ConvertFromGbk(c.gbk, c.charset), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertTest, ::testing::ValuesIn(kConvertCases),
                         [](const auto& param) { return param.param.label; });

// ---- The terminal box -----------------------------------------------------

std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size()))
    ++count;
  return count;
}

struct Session {
  bool ended = false;  // the child exited on its own before the deadline
  int answer = -1;
  std::string output;
};

// Runs child on a new terminal of its own, typing each reply once the
// prompt has been shown once more, and reads the terminal until the child
// is gone.
Session RunOnTerminal(const std::function<int()>& child,
                      std::string_view prompt,
                      const std::vector<std::string>& replies) {
  struct termios settings {};
  settings.c_iflag = ICRNL;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_cflag = CS8 | CREAD;
  settings.c_lflag = ICANON;  // no echo: the output is the box's alone
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VMIN] = 1;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);

  Session session;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, &settings, nullptr);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty: " << errno;
    return session;
  }
  if (pid == 0) ::_exit(child());

  const Clock::time_point deadline = Clock::now() + kPatience;
  bool open = true;
  const auto read_until = [&](const std::function<bool()>& enough) {
    while (open && !enough()) {
      const int left = MillisecondsLeft(deadline);
      if (left == 0) return false;
      struct pollfd ready = {master, POLLIN, 0};
      const int polled = ::poll(&ready, 1, left);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      char buffer[512];
      const ssize_t got = ::read(master, buffer, sizeof buffer);
      if (got > 0) {
        session.output.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        open = false;  // EIO: the child's side of the terminal is closed
      }
    }
    return enough();
  };
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (!read_until([&] { return Count(session.output, prompt) > i; })) break;
    posix::WriteAll(master, replies[i].data(), replies[i].size());
  }
  read_until([] { return false; });
  if (open) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  session.ended = !open && WIFEXITED(status);
  if (session.ended) session.answer = WEXITSTATUS(status);
  return session;
}

constexpr const char* kOkCancelLine = "[O]K / [C]ancel (Enter = OK): ";
constexpr const char* kYesNoLine = "[Y]es / [N]o (Enter = Yes): ";

struct PromptCase {
  const char* label;
  unsigned style;
  const char* caption;
  const char* text;
  const char* charset;  // null: through NativePlatform() and its charset
  const char* shown_caption;
  const char* shown_text;
  std::vector<std::string> replies;
  int answer;
};

void PrintTo(const PromptCase& c, std::ostream* out) { *out << c.label; }

const PromptCase kPromptCases[] = {
    {"EnterIsOk",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"\r"},
     box::kOk},
    {"OIsOk",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"O\r"},
     box::kOk},
    {"CIsCancel",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"c\r"},
     box::kCancel},
    {"WordCancelIsCancel",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"Cancel\r"},
     box::kCancel},
    {"OtherKeyAsksAgain",
     box::kOkCancel,
     kGbkCaption,
     "Go on?",
     "UTF-8",
     kUtf8Caption,
     "Go on?",
     {"x\r", "y\r", "c\r"},
     box::kCancel},
    {"EnterIsYes",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"\r"},
     box::kYes},
    {"YIsYes",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"Y\r"},
     box::kYes},
    {"NIsNo",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"n\r"},
     box::kNo},
    {"OkKeyAsksAgainInYesNo",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"o\r", "n\r"},
     box::kNo},
    {"EndOfInputIsNoBox",
     box::kYesNo,
     kGbkCaption,
     kGbkTest,
     "UTF-8",
     kUtf8Caption,
     kUtf8Test,
     {"\x04"},
     box::kNoBox},
    {"GbkTerminalGetsTheBytes",
     box::kOkCancel,
     kGbkCaption,
     kGbkTest,
     "GBK",
     kGbkCaption,
     kGbkTest,
     {"\r"},
     box::kOk},
    {"ThroughThePlatform",
     box::kYesNo,
     "Box",
     "Continue?",
     nullptr,
     "Box",
     "Continue?",
     {"n\r"},
     box::kNo},
};

class PromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptTest, AsksOnTheTerminal) {
  const PromptCase& c = GetParam();
  const std::string prompt =
      c.style == box::kYesNo ? kYesNoLine : kOkCancelLine;
  const Session session = RunOnTerminal(
      [&c] {
        return c.charset == nullptr
                   ? NativePlatform().MessageBoxA(c.text, c.caption, c.style)
                   : posix::ShowTerminalBox(c.text, c.caption, c.style,
                                            c.charset);
      },
      prompt, c.replies);
  ASSERT_TRUE(session.ended) << "no answer in time; the terminal showed:\n"
                             << session.output;
  EXPECT_EQ(session.answer, c.answer);
  const std::string question = std::string("\r\n[") + c.shown_caption + "] " +
                               c.shown_text + "\r\n" + prompt;
  EXPECT_EQ(session.output.substr(0, question.size()), question);
  EXPECT_EQ(Count(session.output, prompt), c.replies.size());
}

INSTANTIATE_TEST_SUITE_P(Table, PromptTest, ::testing::ValuesIn(kPromptCases),
                         [](const auto& param) { return param.param.label; });

TEST(PosixPlatformTest, PromptWithoutATerminalIsNoBox) {
  const std::optional<int> answer = AnswerWithin([] {
    ::setsid();  // a new session has no controlling terminal
    // Standard input and output that would answer, for a box that wrongly
    // asked there.
    int typed[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, typed) != 0 ||
        ::write(typed[1], "o\n", 2) != 2 || ::dup2(typed[0], 0) != 0 ||
        ::dup2(typed[0], 1) != 1)
      return -1;
    return NativePlatform().MessageBoxA("Continue?", "Box", box::kOkCancel);
  });
  ASSERT_TRUE(answer.has_value())
      << "the box waited for a terminal it cannot have";
  EXPECT_EQ(*answer, box::kNoBox);
}

}  // namespace
}  // namespace tw
