// The batch copies made ahead on threads against the same batches made one
// copy at a time: for each case, what a host sees (the answer, the failure
// record, the notices, the files in the destination and their contents)
// must be the same. The reference is the batch made through a platform in
// front of the backend, which makes each copy as CopyFileA makes it, one
// after another, and reads every hidden mark by path. Against it run the
// backend's own batch one copy at a time (TARNWICK_THREADS=1), an
// asked-for count of threads, which starts them from the first copy, and
// the default, which starts them once a batch is long enough.
#include "platform/posix/posix_pipeline.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/posix_batch_workers.h"
#include "platform/posix/posix_leftovers.h"
#include "platform/posix/posix_new_file_way.h"
#include "support/fault_platform.h"
#include "support/new_file_opens.h"
#include "support/numbered_files.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "support/scripted_system_calls.h"
#include "tarnwick.h"

namespace tw::posix {
namespace {

using tw_test::Content;
using tw_test::ListNames;
using tw_test::Name;
using tw_test::ReadFile;
using tw_test::ScopedVariable;
using tw_test::ScratchFolder;
using tw_test::WriteFile;
using Strings = std::vector<std::string>;

const char* const kOneAtATime = "1";
const char* const kAhead = "3";

// The threads of this process, from the kernel's own count.
int ThreadCount() {
  int count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* entry = ::readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(tasks);
  return count;
}

// Every notice, with the threads the process had while it was shown.
struct Notices {
  Strings texts;
  std::vector<int> threads;
};

int OnNotice(void* context, const char*, const char* text, const char*,
             const char*, unsigned) {
  Notices& notices = *static_cast<Notices*>(context);
  notices.texts.push_back(text);
  notices.threads.push_back(ThreadCount());
  return 1;
}

// What a host sees of one batch call.
struct Seen {
  int answer = -1;
  std::string failure;  // step, paths and cause, "" after a 1
  Strings notices;
  std::map<std::string, std::string> files;    // the destination's, by name
  std::map<std::string, std::string> sources;  // the same of src
  bool threads_during_notices_were_the_callers = true;
  int threads_after = 0;

  bool operator==(const Seen& other) const {
    return answer == other.answer && failure == other.failure &&
           notices == other.notices && files == other.files &&
           sources == other.sources;
  }
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  out << "answer " << seen.answer << ", failure [" << seen.failure << "], "
      << seen.notices.size() << " notices, " << seen.files.size() << " files:";
  for (const auto& [name, content] : seen.files)
    out << " " << name << "(" << content.size() << ")";
  return out;
}

std::string Describe(const TarnwickFailure* failure, const std::string& root) {
  if (failure == nullptr) return "";
  const auto relative = [&](std::string path) {
    if (path.compare(0, root.size(), root) == 0) path.erase(0, root.size());
    return path;
  };
  return std::to_string(failure->step) + " " + relative(failure->path) + " " +
         relative(failure->path2) + " " + std::to_string(failure->win32_error) +
         " " + std::to_string(failure->native_errno);
}

// A case: the files it makes, the call it makes, in a folder of its own.
struct Case {
  const char* label;
  // Makes the sources and whatever the destination holds beforehand.
  std::function<void(const std::string& root)> arrange;
  // The call; answers its answer.
  std::function<int(const std::string& root)> call;
  // What the copies one at a time must show, so that the case tests
  // something: the answer and how many files the destination ends with
  // (kAnyCount where that depends on the order of the folder's listing).
  int answer;
  std::size_t files;
};

constexpr std::size_t kAnyCount = ~std::size_t{0};

// Through the seam: each copy made by the file system's Copy at its turn.
enum class Way { kBackend, kSeam };

Seen RunCase(const Case& test, const char* threads, Way way = Way::kBackend) {
  ScopedVariable setting("TARNWICK_THREADS", threads);
  std::unique_ptr<tw_test::FaultPlatform> seam;
  if (way == Way::kSeam) seam = std::make_unique<tw_test::FaultPlatform>();
  ScratchFolder scratch;
  const std::string root = scratch.path();
  test.arrange(root);
  Notices notices;
  TarnwickSetNoticeHandler(OnNotice, &notices);
  const int before = ThreadCount();
  Seen seen;
  seen.answer = test.call(root);
  seen.failure = Describe(TarnwickLastFailure(), root);
  seen.threads_after = ThreadCount() - before;
  TarnwickSetNoticeHandler(nullptr, nullptr);
  seen.notices = notices.texts;
  for (const int count : notices.threads)
    if (count != before) seen.threads_during_notices_were_the_callers = false;
  const std::string dst = root + "/dst";
  for (const std::string& name : ListNames(dst))
    seen.files[name] = ReadFile(dst + "/" + name);
  for (const std::string& name : ListNames(root + "/src")) {
    // A pipe among them is not read: that would wait for a writer.
    struct stat own;
    const std::string path = root + "/src/" + name;
    if (::lstat(path.c_str(), &own) == 0 && S_ISREG(own.st_mode))
      seen.sources[name] = ReadFile(path);
  }
  return seen;
}

// Sources f000.. of mixed sizes in root/src.
void MakeSources(const std::string& root, int count) {
  tw_test::MakeFolder(root + "/src");
  for (int i = 0; i < count; ++i)
    WriteFile(root + "/src/" + Name(i),
              Content(i, static_cast<std::size_t>(100 + (i % 7) * 5000)));
}

// The destination holding every target already, with other content.
void MakeTargets(const std::string& root, int count) {
  tw_test::MakeFolder(root + "/dst");
  for (int i = 0; i < count; ++i) WriteFile(root + "/dst/" + Name(i), "old");
}

int CopyFolder(const std::string& root) {
  return DoCopyMultiFile((root + "/dst").c_str(), (root + "/src").c_str());
}

// The folder copy of `files` sources, onto a destination that holds the
// first `targets` of them already.
Case FolderCopy(int files, int targets = 0) {
  return {"",
          [files, targets](const std::string& root) {
            MakeSources(root, files);
            if (targets > 0) MakeTargets(root, targets);
          },
          CopyFolder, 1, static_cast<std::size_t>(files)};
}

// The copies a batch makes ahead of its naming, as a batch tells it: wider
// where it may flush its copies by runs.
int AheadWindow() {
  return static_cast<int>(ActiveFileSystem().BeginCopyBatch()->Window());
}

int CopyList(const std::string& root, const Strings& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(root + "/" + name);
  std::vector<TarnwickString> texts;
  for (const std::string& path : paths) texts.push_back({path.c_str()});
  const intptr_t count = static_cast<intptr_t>(texts.size());
  const TarnwickPathArray list{nullptr, texts.data(), count, count, 0};
  return DoMoveMultiFile((root + "/dst").c_str(), 0, &list, 0);
}

// The source f030 refused, as an unreadable file is.
int OpenRefusingThirty(const char* path, int flags, mode_t mode) {
  const std::string_view name = path;
  if (name.size() >= 9 && name.substr(name.size() - 9) == "/src/" + Name(30)) {
    errno = EACCES;
    return -1;
  }
  return kSystemCalls.open(path, flags, mode);
}

// The target f020 a link to a file outside the destination, which the copy
// of f020 replaces; that copy takes long enough for the copies after it to
// be made meanwhile when they are made ahead.
void MakeTwentyALinkOut(const std::string& root) {
  MakeSources(root, 60);
  MakeTargets(root, 60);
  tw_test::MakeFolder(root + "/outside");
  WriteFile(root + "/outside/" + Name(20), "old, outside");
  ::unlink((root + "/dst/" + Name(20)).c_str());
  ::symlink(("../outside/" + Name(20)).c_str(),
            (root + "/dst/" + Name(20)).c_str());
  WriteFile(root + "/src/" + Name(20), Content(20, 32 << 20));
}

Strings Listed(int count) {
  Strings names;
  for (int i = 0; i < count; ++i) names.push_back("src/" + Name(i));
  return names;
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"folder of 150 files",
       [](const std::string& root) { MakeSources(root, 150); }, CopyFolder, 1,
       150},
      {"list of 150 files",
       [](const std::string& root) { MakeSources(root, 150); },
       [](const std::string& root) { return CopyList(root, Listed(150)); }, 1,
       150},
      {"every target there already",
       [](const std::string& root) {
         MakeSources(root, 150);
         MakeTargets(root, 150);
       },
       CopyFolder, 1, 150},
      {"a missing source in the middle of the window",
       [](const std::string& root) { MakeSources(root, 100); },
       [](const std::string& root) {
         Strings names = Listed(100);
         names[30] = "src/missing";
         return CopyList(root, names);
       },
       0, 30},
      {"a read-only target in the middle of the window",
       [](const std::string& root) {
         MakeSources(root, 100);
         MakeTargets(root, 100);
         tw_test::SetReadOnly(root + "/dst/" + Name(40), true);
       },
       [](const std::string& root) { return CopyList(root, Listed(100)); }, 0,
       100},
      {"a hidden target in the middle of the window",
       [](const std::string& root) {
         MakeSources(root, 100);
         MakeTargets(root, 100);
         tw_test::SetHidden(root + "/dst/" + Name(45));
       },
       [](const std::string& root) { return CopyList(root, Listed(100)); }, 0,
       100},
      {"a folder in the place of a target",
       [](const std::string& root) {
         MakeSources(root, 100);
         tw_test::MakeFolder(root + "/dst");
         tw_test::MakeFolder(root + "/dst/" + Name(50));
       },
       [](const std::string& root) { return CopyList(root, Listed(100)); }, 0,
       51},
      {"a pipe among the sources",
       [](const std::string& root) {
         MakeSources(root, 80);
         ::unlink((root + "/src/" + Name(20)).c_str());
         ::mkfifo((root + "/src/" + Name(20)).c_str(), 0644);
       },
       [](const std::string& root) {
         Strings names = Listed(80);
         names[20] = "src/" + Name(20);
         return CopyList(root, names);
       },
       0, 20},
      {"the same target named twice",
       [](const std::string& root) {
         MakeSources(root, 60);
         tw_test::MakeFolder(root + "/other");
         WriteFile(root + "/other/" + Name(10), "the later one");
       },
       [](const std::string& root) {
         Strings names = Listed(60);
         names.insert(names.begin() + 30, "other/" + Name(10));
         return CopyList(root, names);
       },
       1, 60},
      {"the same target twice, the first copy read-only",
       [](const std::string& root) {
         MakeSources(root, 60);
         ::chmod((root + "/src/" + Name(10)).c_str(), 0444);
         tw_test::MakeFolder(root + "/other");
         WriteFile(root + "/other/" + Name(10), "refused");
       },
       [](const std::string& root) {
         Strings names = Listed(60);
         names.insert(names.begin() + 30, "other/" + Name(10));
         return CopyList(root, names);
       },
       0, 30},
      {"a name that is not one component in the folder",
       [](const std::string& root) {
         MakeSources(root, 120);
         // Made with the system's own call: the name holds backslashes.
         const std::string name = root + "/src/\\..\\escaped";
         ::close(::open(name.c_str(), O_WRONLY | O_CREAT, 0644));
       },
       CopyFolder, 0, kAnyCount},
      {"a folder copied onto itself under another spelling",
       [](const std::string& root) {
         MakeSources(root, 40);
         ::symlink("src", (root + "/dst").c_str());
       },
       [](const std::string& root) {
         return DoCopyMultiFile((root + "/dst").c_str(),
                                (root + "/src").c_str());
       },
       0, 40},
      {"a source that is a link to a target an earlier copy replaces",
       [](const std::string& root) {
         MakeSources(root, 60);
         MakeTargets(root, 60);
         // src/f021 leads to dst/f020, which the copy just before it
         // replaces, and which takes long enough to copy for the copy of
         // f021 to be made meanwhile when it is made ahead.
         WriteFile(root + "/src/" + Name(20), Content(20, 32 << 20));
         ::unlink((root + "/src/" + Name(21)).c_str());
         ::symlink(("../dst/" + Name(20)).c_str(),
                   (root + "/src/" + Name(21)).c_str());
       },
       [](const std::string& root) { return CopyList(root, Listed(60)); }, 1,
       60},
      {"a source through a folder link to a target an earlier copy replaces",
       [](const std::string& root) {
         MakeSources(root, 60);
         MakeTargets(root, 60);
         // The first copy is long, so that the second is made meanwhile,
         // before any target has been found to exist.
         WriteFile(root + "/src/" + Name(0), Content(0, 32 << 20));
         ::symlink("dst", (root + "/lnk").c_str());
       },
       [](const std::string& root) {
         Strings names = Listed(60);
         names.insert(names.begin() + 1, "lnk/" + Name(0));
         return CopyList(root, names);
       },
       0, 60},
      {"a source that is a link to a target leading out an earlier copy "
       "replaces",
       [](const std::string& root) {
         MakeTwentyALinkOut(root);
         // src/f021 leads to dst/f020, and from there outside until the
         // copy before it replaces dst/f020.
         ::unlink((root + "/src/" + Name(21)).c_str());
         ::symlink(("../dst/" + Name(20)).c_str(),
                   (root + "/src/" + Name(21)).c_str());
       },
       [](const std::string& root) { return CopyList(root, Listed(60)); }, 1,
       60},
      {"a source through a folder link to a target leading out an earlier "
       "copy replaces",
       [](const std::string& root) {
         MakeTwentyALinkOut(root);
         // Listed as hop/f021, where hop is src; src/f021 leads through
         // the folder link lnk, which is dst, to dst/f020.
         ::symlink("src", (root + "/hop").c_str());
         ::symlink("dst", (root + "/lnk").c_str());
         ::unlink((root + "/src/" + Name(21)).c_str());
         ::symlink(("../lnk/" + Name(20)).c_str(),
                   (root + "/src/" + Name(21)).c_str());
       },
       [](const std::string& root) {
         Strings names = Listed(60);
         names[21] = "hop/" + Name(21);
         return CopyList(root, names);
       },
       1, 60},
      {"a source through a folder link onto its own target leading out",
       [](const std::string& root) {
         MakeTwentyALinkOut(root);
         ::symlink("dst", (root + "/lnk").c_str());
       },
       [](const std::string& root) {
         // lnk/f020 is dst/f020 again, once the copy before it has replaced
         // it: a copy of a file onto itself.
         Strings names = Listed(60);
         names[21] = "lnk/" + Name(20);
         return CopyList(root, names);
       },
       0, 60},
      {"a short batch", [](const std::string& root) { MakeSources(root, 3); },
       CopyFolder, 1, 3},
      {"sources hidden by their mark, one of them at the start",
       [](const std::string& root) {
         MakeSources(root, 100);
         for (const int i : {0, 10, 40, 41, 70})
           tw_test::SetHidden(root + "/src/" + Name(i));
       },
       CopyFolder, 1, 95},
      {"a hidden source whose target is a folder",
       [](const std::string& root) {
         MakeSources(root, 100);
         tw_test::SetHidden(root + "/src/" + Name(50));
         tw_test::MakeFolder(root + "/dst");
         tw_test::MakeFolder(root + "/dst/" + Name(50));
       },
       CopyFolder, 1, 100},
      {"a hidden source that cannot be opened",
       [](const std::string& root) {
         MakeSources(root, 100);
         tw_test::SetHidden(root + "/src/" + Name(30));
       },
       [](const std::string& root) {
         ActiveSystemCalls().open = OpenRefusingThirty;
         const int answer = CopyFolder(root);
         ActiveSystemCalls() = kSystemCalls;
         return answer;
       },
       1, 99},
      {"a visible source that cannot be opened",
       [](const std::string& root) { MakeSources(root, 100); },
       [](const std::string& root) {
         ActiveSystemCalls().open = OpenRefusingThirty;
         const int answer = CopyFolder(root);
         ActiveSystemCalls() = kSystemCalls;
         return answer;
       },
       0, kAnyCount},
  };
  return cases;
}

class SameAsOneAtATime : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SameAsOneAtATime, ForEachWayOfRunningAhead) {
  const Case& test = Cases()[GetParam()];
  SCOPED_TRACE(test.label);
  const Seen alone = RunCase(test, kOneAtATime, Way::kSeam);
  EXPECT_EQ(alone.answer, test.answer) << alone;
  if (test.files != kAnyCount) {
    EXPECT_EQ(alone.files.size(), test.files) << alone;
  }
  for (const char* threads :
       {kOneAtATime, kAhead, static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(threads != nullptr ? threads : "default");
    const Seen ahead = RunCase(test, threads);
    EXPECT_EQ(ahead, alone) << "ahead: " << ahead << "\nalone: " << alone;
    EXPECT_TRUE(ahead.threads_during_notices_were_the_callers);
    EXPECT_EQ(ahead.threads_after, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SameAsOneAtATime,
                         ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const auto& param) {
                           std::string name = Cases()[param.param].label;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// ---- Faults in the calls of the copies ------------------------------------

using tw_test::calls::script;

// The copy's own calls: the nth of them fails once, on any thread
// (script.fail_at), or every copy of a source fails
// (script.failing_source).
class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script.Reset();
    using namespace tw_test::calls;
    FollowScript({kOpen, kOpenSource, kClone, kCopyRange, kRead, kWrite, kLink,
                  kRename, kWriteOut, kUnlink});
  }
  void TearDown() override {
    ActiveSystemCalls() = kSystemCalls;
    script.Reset();
  }
};

// One failure anywhere in a batch made ahead, on whichever thread it falls,
// is a failure ahead: the copy is made again on the calling thread, where
// nothing fails, and so is every one after it. The batch ends whole.
TEST_F(FaultTest, OneFailureAnywhereAheadIsMadeGoodByTheCopyMadeAgain) {
  const int files = 40;
  const Case replace = FolderCopy(files, files / 2);
  // The calls of one whole batch, then each of them failed in turn.
  script.fail_at = -1;
  const Seen clean = RunCase(replace, kAhead);
  ASSERT_EQ(clean.answer, 1) << clean;
  const int calls = script.all_calls.load();
  ASSERT_GT(calls, files * 3);
  int failed = 0;
  for (int nth = 1; nth <= calls; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth));
    script.all_calls = 0;
    script.fail_at = nth;
    script.failed = false;
    const Seen seen = RunCase(replace, kAhead);
    if (script.failed) ++failed;
    EXPECT_EQ(seen, clean) << seen;
  }
  EXPECT_GT(failed, calls / 2);
}

// A source whose every copy fails (a disk full for it) fails both ways at
// the same copy, with the same record and the same files before it.
TEST_F(FaultTest, ACopyThatAlwaysFailsStopsBothWaysAtTheSameFile) {
  script.fail_at = -1;
  script.failing_source = "/src/" + Name(37);
  const Case test = {
      "", [](const std::string& root) { MakeSources(root, 90); },
      [](const std::string& root) { return CopyList(root, Listed(90)); }, 0,
      37};
  const Seen alone = RunCase(test, kOneAtATime);
  EXPECT_EQ(alone.answer, 0);
  EXPECT_EQ(alone.files.size(), 37u);
  EXPECT_NE(alone.failure.find(" 112 "), std::string::npos) << alone.failure;
  EXPECT_EQ(RunCase(test, kAhead), alone);
}

// ---- A file system that refuses
// ----------------------------------------------

// A target's file system that refuses unnamed files (as FUSE mounts and
// some network shares do) and renames that must not replace, counting how
// often it was asked.
void RefuseUnnamedAndNoReplace() {
  script.Reset();
  script.refuse_unnamed = true;
  script.refuse_noreplace = true;
  using namespace tw_test::calls;
  FollowScript({kOpen, kRename});
}

// Each refusal is asked once per batch (by each thread that makes the new
// files at most, when they ask at once), not again for every file, and
// the batch copies what it copies where nothing is refused.
TEST(RefusalTest, EachRefusalIsAskedOncePerBatch) {
  const int files = 60;
  const Case test = FolderCopy(files);
  const Seen plain = RunCase(test, kOneAtATime);
  ASSERT_EQ(plain.answer, 1) << plain;
  ASSERT_EQ(plain.files.size(), static_cast<std::size_t>(files));
  struct Row {
    const char* threads;
    int most_unnamed;  // the threads that make new files, and the caller's
  };
  for (const Row& row : {Row{kOneAtATime, 1}, Row{kAhead, 4}, Row{"", 5}}) {
    SCOPED_TRACE(row.threads);
    RefuseUnnamedAndNoReplace();
    const Seen first = RunCase(test, row.threads[0] ? row.threads : nullptr);
    const int unnamed_first = script.unnamed_refused.load();
    const int no_replace_first = script.noreplace_refused.load();
    // A batch of its own asks again.
    const Seen second = RunCase(test, row.threads[0] ? row.threads : nullptr);
    ActiveSystemCalls() = kSystemCalls;
    EXPECT_EQ(first, plain) << first;
    EXPECT_EQ(second, plain) << second;
    EXPECT_GE(unnamed_first, 1);
    EXPECT_LE(unnamed_first, row.most_unnamed);
    EXPECT_EQ(no_replace_first, 1);
    EXPECT_EQ(script.noreplace_refused.load(), 2);
    EXPECT_GE(script.unnamed_refused.load(), unnamed_first + 1);
  }
}

// What the calling thread made: new files and links.
struct CallerCalls {
  std::thread::id caller;
  std::atomic<int> created{0};
  std::atomic<int> links{0};
} caller_calls;

bool OnTheCaller() { return std::this_thread::get_id() == caller_calls.caller; }

int OpenRefusingUnnamedNotingTheCaller(int folder, const char* name, int flags,
                                       mode_t mode) {
  if (OnTheCaller() && (flags & O_CREAT) != 0) ++caller_calls.created;
  return tw_test::calls::ScriptedCalls().openat(folder, name, flags, mode);
}

int LinkNotingTheCaller(int fd, int from_folder, const char* existing,
                        int to_folder, const char* name) {
  if (OnTheCaller()) ++caller_calls.links;
  return kSystemCalls.linkat(fd, from_folder, existing, to_folder, name);
}

// Where the target's file system refuses both, as a FUSE mount does, and
// the new files are made in folders of the threads' own (the way such a
// mount takes: NewFileWayFor), each copy is linked from there under its
// name. The calling thread, which holds the target folder's lock for
// every call it makes there, makes no file and links each copy once; the
// batch leaves no temporary and no folder of its own behind.
TEST(RefusalTest, FilesMadeInTheThreadsFoldersAreLinkedIntoPlace) {
  const int files = 200;
  const Case test = FolderCopy(files);
  const Seen plain = RunCase(test, kOneAtATime);
  ASSERT_EQ(plain.answer, 1) << plain;
  ForceNewFileWay(NewFileWay::kInBatchFolder);
  caller_calls.caller = std::this_thread::get_id();
  caller_calls.created = 0;
  caller_calls.links = 0;
  RefuseUnnamedAndNoReplace();
  ActiveSystemCalls().openat = OpenRefusingUnnamedNotingTheCaller;
  ActiveSystemCalls().linkat = LinkNotingTheCaller;
  const Seen ahead = RunCase(test, kAhead);
  ActiveSystemCalls() = kSystemCalls;
  ForceNewFileWay(NewFileWay::kBySystem);
  EXPECT_EQ(ahead, plain) << ahead;
  EXPECT_EQ(caller_calls.created.load(), 0);
  EXPECT_EQ(caller_calls.links.load(), files);
}

// ---- Replacing -------------------------------------------------------------

// A batch that replaces its targets has each new file given its temporary
// name by the thread that made it, so that the calling thread only renames
// it over the target: past the first window of copies, made before the
// batch knew its targets to exist, the calling thread links nothing.
TEST(ReplacingTest, TheThreadsAheadGiveTheTemporaryNames) {
  const int files = 6 * AheadWindow() + 16;
  const Case test = FolderCopy(files, files);
  const Seen plain = RunCase(test, kOneAtATime);
  ASSERT_EQ(plain.answer, 1) << plain;
  caller_calls.caller = std::this_thread::get_id();
  caller_calls.links = 0;
  ActiveSystemCalls().linkat = LinkNotingTheCaller;
  const Seen ahead = RunCase(test, kAhead);
  ActiveSystemCalls() = kSystemCalls;
  EXPECT_EQ(ahead, plain) << ahead;
  // In the first window, a link that finds the target and the name to
  // rename from.
  EXPECT_LE(caller_calls.links.load(), 2 * AheadWindow());
}

// The write-outs started, on any thread, and those refused.
std::atomic<int> written_out{0};
std::atomic<int> write_out_refused{0};

int WriteOutNoted(int fd) {
  const int answer = kSystemCalls.sync_file_range(fd);
  ++(answer == 0 ? written_out : write_out_refused);
  return answer;
}

// Each new file that replaces a target has its data sent on its way to the
// disk before the rename, whichever way it was made: ext4 and btrfs would
// write it out inside the rename otherwise, on the naming thread. Only the
// copies of the first window, made before the batch knew its targets to
// exist, may go without: a file with a temporary name was closed ahead.
TEST(ReplacingTest, EachReplacingFileIsSentOutBeforeItsRename) {
  const int files = AheadWindow() + 86;
  const Case test = FolderCopy(files, files);
  const Seen plain = RunCase(test, kOneAtATime);
  ASSERT_EQ(plain.answer, 1) << plain;
  for (const NewFileWay way : {NewFileWay::kUnnamed, NewFileWay::kBeside,
                               NewFileWay::kInBatchFolder}) {
    SCOPED_TRACE(static_cast<int>(way));
    ForceNewFileWay(way);
    written_out = 0;
    write_out_refused = 0;
    ActiveSystemCalls().sync_file_range = WriteOutNoted;
    const Seen ahead = RunCase(test, kAhead);
    ActiveSystemCalls() = kSystemCalls;
    ForceNewFileWay(NewFileWay::kBySystem);
    EXPECT_EQ(ahead, plain) << ahead;
    EXPECT_GE(written_out.load(), files - AheadWindow());
    EXPECT_LE(written_out.load(), files);
    EXPECT_EQ(write_out_refused.load(), 0);
  }
}

// ---- The window ------------------------------------------------------------

// A caller that tells more copies than the window holds before it names
// any has the one past the window refused, and never loses one it told:
// each copy taken is made, and the refused one appears nowhere.
TEST(WindowTest, ACopyPastTheWindowIsRefusedAndNoneTakenIsLost) {
  const int copies = 65;
  for (const Way way : {Way::kBackend, Way::kSeam}) {
    for (const char* threads : {kOneAtATime, kAhead, "2"}) {
      SCOPED_TRACE(std::string(threads) + (way == Way::kSeam ? " seam" : ""));
      ScopedVariable setting("TARNWICK_THREADS", threads);
      std::unique_ptr<tw_test::FaultPlatform> seam;
      if (way == Way::kSeam) seam = std::make_unique<tw_test::FaultPlatform>();
      ScratchFolder scratch;
      const std::string root = scratch.path();
      MakeSources(root, copies);
      tw_test::MakeFolder(root + "/dst");
      std::unique_ptr<CopyBatch> batch = ActiveFileSystem().BeginCopyBatch();
      const std::size_t window = batch->Window();
      std::vector<bool> taken;
      for (int i = 0; i < copies; ++i)
        taken.push_back(batch->Tell((root + "/src/" + Name(i)).c_str(),
                                    (root + "/dst/" + Name(i)).c_str(),
                                    CopyWhen::kAlways));
      for (int i = 0; i < copies; ++i)
        EXPECT_EQ(taken[i], static_cast<std::size_t>(i) < window) << i;
      for (std::size_t i = 0; i < window && i < taken.size(); ++i)
        EXPECT_EQ(batch->NameNext(), win32_error::kNone) << i;
      // Nothing waits any more.
      EXPECT_EQ(batch->NameNext(), win32_error::kInvalidParameter);
      batch.reset();
      for (int i = 0; i < copies; ++i) {
        const std::string target = root + "/dst/" + Name(i);
        if (taken[i])
          EXPECT_EQ(ReadFile(target), ReadFile(root + "/src/" + Name(i))) << i;
        else
          EXPECT_NE(::access(target.c_str(), F_OK), 0) << i;
      }
    }
  }
}

// ---- Limits of the process and of the disk ---------------------------------

// The batch in a child process under a limit of open descriptors; answers
// how many files the destination ends with, or -1.
int FilesCopiedUnderLimit(const char* threads, int limit, int files) {
  ScratchFolder scratch;
  const std::string root = scratch.path();
  MakeSources(root, files);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("TARNWICK_THREADS", threads, 1);
    const struct rlimit cap = {static_cast<rlim_t>(limit),
                               static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_NOFILE, &cap) != 0) ::_exit(3);
    ::_exit(CopyFolder(root) == 1 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child ||
      !WIFEXITED(status) || WEXITSTATUS(status) > 1)
    return -1;
  int whole = 0;
  for (const std::string& name : ListNames(root + "/dst"))
    if (ReadFile(root + "/dst/" + name) == ReadFile(root + "/src/" + name))
      ++whole;
  return whole;
}

TEST(LimitTest, FewOpenFilesCopyAsManyAsOneAtATime) {
  const int files = 500;
  const int alone = FilesCopiedUnderLimit(kOneAtATime, 24, files);
  EXPECT_EQ(alone, files);
  EXPECT_EQ(FilesCopiedUnderLimit(kAhead, 24, files), alone);
  EXPECT_EQ(FilesCopiedUnderLimit("8", 24, files), alone);
}

// A small file system of its own, full part way through the batch.
class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = scratch_.path() + "/disk";
    tw_test::MakeFolder(disk_);
    if (::mount("tarnwick-test", disk_.c_str(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
  }

  // The files made, whole, and the answer of a batch of 64 KiB files into
  // the small disk.
  std::pair<int, Seen> Fill(const char* threads) {
    const std::string dst = disk_ + "/dst";
    tw_test::RemoveTree(dst);
    const Case test = {
        "",
        [](const std::string& root) {
          tw_test::MakeFolder(root + "/src");
          for (int i = 0; i < 40; ++i)
            WriteFile(root + "/src/" + Name(i), Content(i, 64 * 1024));
        },
        [&](const std::string& root) {
          return DoCopyMultiFile(dst.c_str(), (root + "/src").c_str());
        },
        0, 0};
    Seen seen = RunCase(test, threads);
    int whole = 0;
    for (const std::string& name : ListNames(dst))
      if (ReadFile(dst + "/" + name).size() == 64 * 1024) ++whole;
    seen.files.clear();
    for (const std::string& name : ListNames(dst)) seen.files[name] = "";
    return {whole, seen};
  }

  ScratchFolder scratch_;
  std::string disk_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, CopiesTheSameFilesAsOneAtATime) {
  const auto [alone_whole, alone] = Fill(kOneAtATime);
  EXPECT_EQ(alone.answer, 0);
  EXPECT_GT(alone_whole, 5);
  EXPECT_LT(alone_whole, 40);
  EXPECT_EQ(alone.files.size(), static_cast<std::size_t>(alone_whole));
  for (const char* threads : {kAhead, "8"}) {
    SCOPED_TRACE(threads);
    const auto [whole, ahead] = Fill(threads);
    EXPECT_EQ(whole, alone_whole);
    EXPECT_EQ(ahead.answer, alone.answer);
    EXPECT_EQ(ahead.files, alone.files);
    EXPECT_EQ(ahead.notices, alone.notices);
  }
}

// ---- The threads ----------------------------------------------------------

// A host watching progress is told on its own thread, copy after copy.
TEST(ThreadTest, ProgressIsToldOnTheCallingThread) {
  ScopedVariable setting("TARNWICK_THREADS", kAhead);
  ScratchFolder scratch;
  MakeSources(scratch.path(), 40);
  struct Told {
    std::thread::id caller = std::this_thread::get_id();
    int elsewhere = 0;
    int finished = 0;
  } told;
  TarnwickSetProgressHandler(
      [](void* context, const TarnwickProgress* progress) {
        Told& seen = *static_cast<Told*>(context);
        if (std::this_thread::get_id() != seen.caller) ++seen.elsewhere;
        if (progress->file_finished != 0) ++seen.finished;
      },
      &told);
  EXPECT_EQ(CopyFolder(scratch.path()), 1);
  TarnwickSetProgressHandler(nullptr, nullptr);
  EXPECT_EQ(told.elsewhere, 0);
  EXPECT_EQ(told.finished, 40);
}

TEST(ThreadTest, CountsAskedForAndAllowed) {
  struct Row {
    const char* setting;
    unsigned cores;
    int workers;
  };
  const std::vector<Row> rows = {
      {"", 15, 2},  {"", 2, 1},    {"", 1, 0},      {"0", 15, 0},
      {"1", 15, 0}, {"4", 15, 4},  {"4", 3, 2},     {"64", 15, 14},
      {"x", 15, 2}, {"-3", 15, 2}, {"99999", 8, 7}, {"2", 1, 0},
  };
  for (const Row& row : rows)
    EXPECT_EQ(BatchWorkers(row.setting, row.cores), row.workers)
        << "'" << row.setting << "' on " << row.cores << " cores";
  // What the file system suits is the default, and no more than the cores
  // allow; a count asked for still overrides it.
  EXPECT_EQ(BatchWorkers("", 15, 4), 4);
  EXPECT_EQ(BatchWorkers("", 3, 4), 2);
  EXPECT_EQ(BatchWorkers("3", 15, 4), 3);
  EXPECT_EQ(BatchWorkers("1", 15, 4), 0);
}

// The most threads the process had while a new file was being opened.
std::atomic<int> most_threads{0};

int OpenNotingTheThreads(int folder, const char* name, int flags, mode_t mode) {
  if (!tw_test::OpensANewFile(flags))
    return kSystemCalls.openat(folder, name, flags, mode);
  const int now = ThreadCount();
  int most = most_threads.load();
  while (now > most && !most_threads.compare_exchange_weak(most, now)) {
  }
  return kSystemCalls.openat(folder, name, flags, mode);
}

// The most threads the process had beside its own while a folder copy of
// 200 files into a tmpfs of its own opened its new files; -1 when no tmpfs
// could be mounted.
int ThreadsBesideIntoMemory() {
  ScratchFolder scratch;
  const std::string disk = scratch.path() + "/disk";
  tw_test::MakeFolder(disk);
  if (::mount("tarnwick-test", disk.c_str(), "tmpfs", 0, "size=8m") != 0)
    return -1;
  MakeSources(scratch.path(), 200);
  const int before = ThreadCount();
  most_threads = 0;
  ActiveSystemCalls().openat = OpenNotingTheThreads;
  const int answer = DoCopyMultiFile((disk + "/dst").c_str(),
                                     (scratch.path() + "/src").c_str());
  ActiveSystemCalls() = kSystemCalls;
  ::umount2(disk.c_str(), MNT_DETACH);
  EXPECT_EQ(answer, 1);
  return most_threads.load() - before;
}

// A default batch into a file system in memory runs on the threads that
// suit it, which its target folder's type tells.
TEST(ThreadTest, ADefaultBatchIntoMemoryTakesTheThreadsThatSuitIt) {
  if (std::thread::hardware_concurrency() < 5)
    GTEST_SKIP() << "fewer cores than the threads that suit tmpfs";
  ScopedVariable setting("TARNWICK_THREADS", nullptr);
  const int beside = ThreadsBesideIntoMemory();
  if (beside < 0) GTEST_SKIP() << "no tmpfs could be mounted";
  EXPECT_EQ(beside, 4);
}

// The CPUs the calling thread may run on, as the batch counts them.
unsigned AllowedCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  return static_cast<unsigned>(CPU_COUNT(&allowed));
}

long told_type = 0;

int StatfsTellingTheType(const char* path, struct statfs* file_system) {
  const int answer = kSystemCalls.statfs(path, file_system);
  if (answer == 0) file_system->f_type = told_type;
  return answer;
}

// The most threads beside its own the process had while a default batch
// of 200 files, new or replacing, opened its new files, its target folder
// saying it is on a file system of this type. Not durable, so that no
// thread flushes its runs beside them.
int ThreadsOfADefaultBatch(long type, bool replacing) {
  ScopedVariable setting("TARNWICK_THREADS", nullptr);
  ScopedVariable durable("TARNWICK_DURABLE", "0");
  ScratchFolder scratch;
  MakeSources(scratch.path(), 200);
  if (replacing) MakeTargets(scratch.path(), 200);
  told_type = type;
  most_threads = 0;
  ActiveSystemCalls().statfs = StatfsTellingTheType;
  ActiveSystemCalls().openat = OpenNotingTheThreads;
  const int before = ThreadCount();
  EXPECT_EQ(CopyFolder(scratch.path()), 1);
  ActiveSystemCalls() = kSystemCalls;
  return most_threads.load() - before;
}

// What each default is for, in the threads a default batch runs: where a
// name is made in microseconds (a file system in memory), or where every
// call is a round trip that a thread waits out (FUSE), more threads keep
// the naming busy than on a disk, whose journal bounds a batch from two
// threads on; replacing on ext4, where each old file's truncation waits on
// the journal while other threads go on, takes more than new files there;
// a file system the backend does not know takes what a disk takes. Never
// more than the CPUs allow.
TEST(ThreadTest, TheFileSystemDecidesTheDefault) {
  const unsigned cpus = AllowedCpus();
  if (cpus < 9) GTEST_SKIP() << "too few CPUs to tell the defaults apart";
  const int disk = ThreadsOfADefaultBatch(XFS_SUPER_MAGIC, false);
  EXPECT_GE(disk, 1);
  for (const long type :
       {long{XFS_SUPER_MAGIC}, long{BTRFS_SUPER_MAGIC}, 0x7461726eL})
    for (const bool replacing : {false, true})
      EXPECT_EQ(ThreadsOfADefaultBatch(type, replacing), disk)
          << type << (replacing ? " replacing" : "");
  EXPECT_EQ(ThreadsOfADefaultBatch(EXT4_SUPER_MAGIC, false), disk);
  EXPECT_GT(ThreadsOfADefaultBatch(EXT4_SUPER_MAGIC, true), disk);
  for (const long type :
       {long{TMPFS_MAGIC}, long{RAMFS_MAGIC}, long{FUSE_SUPER_MAGIC}})
    for (const bool replacing : {false, true})
      EXPECT_GT(ThreadsOfADefaultBatch(type, replacing), disk)
          << type << (replacing ? " replacing" : "");
  for (const bool replacing : {false, true})
    EXPECT_LT(ThreadsOfADefaultBatch(EXT4_SUPER_MAGIC, replacing),
              static_cast<int>(cpus));
}

// A setting that is no count is told once and left out: the file system's
// default decides, as when nothing is set.
TEST(ThreadTest, ASettingThatIsNoCountGivesTheDefault) {
  const int by_default =
      BatchWorkers("", AllowedCpus(), WorkersForFileSystem(TMPFS_MAGIC, false));
  if (by_default <= 2) GTEST_SKIP() << "too few CPUs to tell the default";
  for (const char* setting : {"-1", "abc", "4x"}) {
    SCOPED_TRACE(setting);
    ScopedVariable threads("TARNWICK_THREADS", setting);
    EXPECT_FALSE(ThreadsSettingIsACount(setting));
    const int beside = ThreadsBesideIntoMemory();
    if (beside < 0) GTEST_SKIP() << "no tmpfs could be mounted";
    EXPECT_EQ(beside, by_default);
  }
  EXPECT_TRUE(ThreadsSettingIsACount("0"));
  EXPECT_TRUE(ThreadsSettingIsACount("12"));
  EXPECT_FALSE(ThreadsSettingIsACount(""));
}

// The cap counts the CPUs the process may use, not those the machine has:
// on one CPU a count asked for starts no thread.
TEST(ThreadTest, OneAllowedCpuStartsNoWorker) {
  cpu_set_t kept;
  ASSERT_EQ(sched_getaffinity(0, sizeof kept, &kept), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &kept)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  ScopedVariable threads("TARNWICK_THREADS", "4");
  const int beside = ThreadsBesideIntoMemory();
  ASSERT_EQ(sched_setaffinity(0, sizeof kept, &kept), 0);
  if (beside < 0) GTEST_SKIP() << "no tmpfs could be mounted";
  EXPECT_EQ(beside, 0);
}

// The threads that open the sources block every signal, so that a
// process-wide signal reaches a host's own thread.
struct Openers {
  std::mutex mutex;
  std::thread::id caller;
  int elsewhere = 0;
  int unblocked = 0;
} openers;

int OpenNotingTheMask(int folder, const char* name, int flags, mode_t mode) {
  if (tw_test::OpensANewFile(flags) &&
      std::this_thread::get_id() != openers.caller) {
    sigset_t mask;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    const std::lock_guard<std::mutex> hold(openers.mutex);
    ++openers.elsewhere;
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGCHLD, SIGPIPE})
      if (!::sigismember(&mask, signal)) ++openers.unblocked;
  }
  return kSystemCalls.openat(folder, name, flags, mode);
}

TEST(ThreadTest, TheBatchThreadsBlockEverySignal) {
  ScopedVariable setting("TARNWICK_THREADS", kAhead);
  ScratchFolder scratch;
  MakeSources(scratch.path(), 40);
  openers.caller = std::this_thread::get_id();
  ActiveSystemCalls().openat = OpenNotingTheMask;
  const int answer = CopyFolder(scratch.path());
  ActiveSystemCalls() = kSystemCalls;
  EXPECT_EQ(answer, 1);
  EXPECT_GT(openers.elsewhere, 0);
  EXPECT_EQ(openers.unblocked, 0);
}

// ---- Killed -----------------------------------------------------------------

// A list copied by a child killed at a random moment: the targets that are
// there are whole and are the first ones of the list, none missing before
// another; after a later copy's sweep, no temporary is left.
TEST(KillTest, LeavesAWholePrefixOfTheList) {
  const int files = 300;
  const int rounds = 6;
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchFolder scratch;
    const std::string root = scratch.path();
    MakeSources(root, files);
    if (round % 2 == 1) MakeTargets(root, files);  // replacing, every other
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("TARNWICK_THREADS", kAhead, 1);
      ::_exit(CopyList(root, Listed(files)) == 1 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    // A bounded poll for the batch to be under way, then a random moment.
    const std::string first = root + "/dst/" + Name(0);
    for (int poll = 0; poll < 2000; ++poll) {
      if (ReadFile(first) == ReadFile(root + "/src/" + Name(0))) break;
      ::poll(nullptr, 0, 1);
    }
    const struct timespec pause = {
        0, std::uniform_int_distribution<long>(0, 20'000'000)(random)};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    int made = 0;
    bool gap = false;
    for (int i = 0; i < files; ++i) {
      const std::string content = ReadFile(root + "/dst/" + Name(i));
      const bool fresh = content == ReadFile(root + "/src/" + Name(i));
      EXPECT_TRUE(fresh || content == (round % 2 == 1 ? "old" : "<missing>"))
          << Name(i);
      if (fresh && gap) ADD_FAILURE() << Name(i) << " copied after a gap";
      if (fresh) ++made;
      if (!fresh) gap = true;
    }
    RemoveLeftovers(root + "/dst");
    EXPECT_EQ(ListNames(root + "/dst").size(),
              static_cast<std::size_t>(round % 2 == 1 ? files : made));
  }
}

}  // namespace
}  // namespace tw::posix
