// The Win32 backend's copy: CopyFileA's refusals and numbers, a target that
// a failure leaves as it was, kills at each step of the replacement (in a
// child process that ends itself there) and at random moments, and the
// sweep of the temporaries that killed copies leave.
#include "platform/win32/win32_copy.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "platform/durability.h"
#include "platform/leftover_looks.h"
#include "platform/platform.h"
#include "platform/process_identity.h"
#include "platform/temporary_name.h"
#include "platform/win32/win32_copy_hooks.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_target_holder.h"
#include "platform/win32/win32_wide_path.h"
#include "support/long_paths_win32.h"
#include "support/scratch.h"
#include "support/win32_rename_swap.h"
#include "unit/win32_copy_child.h"

namespace {

using tw::win32::ActiveCopyHooks;
using tw::win32::ActiveSystemCalls;
using tw::win32::CopyStep;
using tw_test::ReadFile;
using tw_test::ScratchFolder;
using tw_test::WriteFile;

constexpr char kOldTarget[] = "the old target text";  // 19 bytes
constexpr DWORD kChildTimeout = 60000;                // ms

// Bytes that differ from one position and one seed to the next, so that a
// target made of two files' pieces never equals either.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string text(size, '\0');
  std::uint32_t state = seed * 2654435761u + 1;
  for (char& byte : text) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return text;
}

std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::wstring& wide : tw_test::ListLong(tw_test::Long(folder))) {
    const std::string name(wide.begin(), wide.end());  // temporaries: ASCII
    tw::ProcessIdentity maker;
    if (tw::ParseTemporaryName(name, &maker)) found.push_back(name);
  }
  return found;
}

// The folders a copy's target is put in: the scratch folder itself, and one
// 300 bytes deep, past MAX_PATH. The deep one is removed with wide calls.
class TargetFolder {
 public:
  explicit TargetFolder(bool deep)
      : path_(deep ? tw_test::DeepBelow(scratch_.path(), 300, 'd')
                   : scratch_.path()) {
    if (deep) tw_test::MakeLongChain(path_);
  }
  ~TargetFolder() {
    for (const std::wstring& name :
         tw_test::ListLong(tw_test::Long(scratch_.path())))
      tw_test::RemoveLong(tw_test::Long(scratch_.path(), name));
  }
  TargetFolder(const TargetFolder&) = delete;
  TargetFolder& operator=(const TargetFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "\\" + name;
  }

 private:
  ScratchFolder scratch_;
  std::string path_;
};

std::string ReadAt(const std::string& path) {
  return tw_test::ReadLong(tw_test::Long(path));
}
void WriteAt(const std::string& path, const std::string& content) {
  tw_test::WriteLong(tw_test::Long(path), content);
}
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::wstring& name : tw_test::ListLong(tw_test::Long(folder)))
    names.emplace_back(name.begin(), name.end());
  return names;
}

// The copy tests replace calls of the copy; each test gets the system's
// back, and a look at every folder again.
class Win32CopyTest : public testing::Test {
 protected:
  void SetUp() override {
    tw::ForgetLeftoverLooks();
    tw::win32::SingleCopiesStandingReaders().Found(false);
  }
  void TearDown() override {
    tw_test::PutSystemCallsBack();
    tw::ForgetLeftoverLooks();
    tw::win32::SingleCopiesStandingReaders().Found(false);
  }

  std::uint32_t Copy(const std::string& from, const std::string& to,
                     bool fail_if_exists = false) {
    return tw::ErrorNumber(tw::NativeFileSystem()
                               .Copy(from.c_str(), to.c_str(), fail_if_exists)
                               .error);
  }
};

// ---- A child process -------------------------------------------------------

std::string ChildProgram() {
  char self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, length);
  path.resize(path.find_last_of('\\') + 1);
  return path + "win32_copy_child.exe";
}

class Child {
 public:
  explicit Child(const std::string& arguments) {
    std::string line = "\"" + ChildProgram() + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &startup, &process_))
      ADD_FAILURE() << "cannot start " << line << ": " << ::GetLastError();
    else
      ::CloseHandle(process_.hThread);
  }
  ~Child() {
    if (process_.hProcess == nullptr) return;
    ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, kChildTimeout);
    ::CloseHandle(process_.hProcess);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return process_.hProcess != nullptr; }
  tw::ProcessIdentity identity() const {
    return {process_.dwProcessId, tw::win32::StartOf(process_.hProcess)};
  }
  // Waits for the end (bounded); its exit code, or STILL_ACTIVE.
  DWORD Wait(DWORD ms = kChildTimeout) {
    DWORD code = STILL_ACTIVE;
    if (started() &&
        ::WaitForSingleObject(process_.hProcess, ms) == WAIT_OBJECT_0)
      ::GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  DWORD Kill() {
    ::TerminateProcess(process_.hProcess, 1);
    return Wait();
  }

 private:
  PROCESS_INFORMATION process_{};
};

// ---- Refusals
// ----------------------------------------------------------------

// Every refusal comes before anything is written: the target, when there
// is one, is as it was, and no temporary is left.
TEST_F(Win32CopyTest, RefusesAsCopyFileADoesAndLeavesTheTarget) {
  const struct {
    const char* name;
    bool source_exists;
    const char* target;    // under the folder; "t.txt" is made beforehand
    const char* prepared;  // what `prepare` is given, under the folder
    void (*prepare)(const std::string& path);
    bool fail_if_exists;
    std::uint32_t error;
  } cases[] = {
      {"missing source", false, "t.txt", nullptr, nullptr, false, 2},
      {"missing folder", true, "no-such\\t.txt", nullptr, nullptr, false, 3},
      {"target is a folder", true, "sub", "sub", tw_test::MakeFolder, false, 5},
      {"read-only target", true, "t.txt", "t.txt",
       [](const std::string& t) { tw_test::SetReadOnly(t, true); }, false, 5},
      {"hidden target", true, "t.txt", "t.txt", tw_test::SetHidden, false, 5},
      {"existing, told to fail", true, "t.txt", nullptr, nullptr, true, 80},
      {"the source under another spelling", true, "sub\\..\\s.txt", "sub",
       tw_test::MakeFolder, false, 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string source = folder / "s.txt";
    if (c.source_exists) WriteFile(source, "new content");
    WriteFile(folder / "t.txt", kOldTarget);
    if (c.prepare != nullptr) c.prepare(folder / c.prepared);
    const std::string target = folder / c.target;
    const std::string before = ReadFile(target);
    ::SetLastError(0);
    EXPECT_EQ(Copy(source, target, c.fail_if_exists), c.error);
    EXPECT_EQ(::GetLastError(), c.error);
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_EQ(ReadFile(folder / "t.txt"), kOldTarget);
    if (c.source_exists) {
      EXPECT_EQ(ReadFile(source), "new content");
    }
    EXPECT_TRUE(Temporaries(folder.path()).empty());
    tw_test::SetReadOnly(folder / "t.txt", false);
  }
}

// ---- Copies that succeed
// -------------------------------------------------------

TEST_F(Win32CopyTest, ReplacesOrMakesTheTargetWithTheSourcesBytesAndMarks) {
  const struct {
    const char* name;
    bool target_exists;
    bool source_read_only;
    std::size_t size;
  } cases[] = {
      {"new target", false, false, 10},
      {"replaced target", true, false, 700 * 1024},
      {"empty source", true, false, 0},
      {"read-only source", true, true, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string source = folder / "s.txt";
    const std::string target = folder / "t.txt";
    const std::string content = Pattern(c.size, 1);
    WriteFile(source, content);
    if (c.source_read_only) tw_test::SetReadOnly(source, true);
    if (c.target_exists) WriteFile(target, kOldTarget);
    EXPECT_EQ(Copy(source, target), 0u);
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(tw_test::IsReadOnly(target), c.source_read_only);
    WIN32_FILE_ATTRIBUTE_DATA from;
    WIN32_FILE_ATTRIBUTE_DATA to;
    ASSERT_TRUE(
        ::GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &from));
    ASSERT_TRUE(
        ::GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &to));
    EXPECT_EQ(::CompareFileTime(&from.ftLastWriteTime, &to.ftLastWriteTime), 0);
    // Written hidden, the target is not hidden when the source is not.
    EXPECT_EQ(to.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(tw_test::ListNames(folder.path()),
              (std::vector<std::string>{"s.txt", "t.txt"}));
    tw_test::SetReadOnly(source, false);
    tw_test::SetReadOnly(target, false);
  }
}

// A folder that leaves no room for a temporary's name beside the target
// within MAX_PATH: the temporary goes beside it all the same, past MAX_PATH.
TEST_F(Win32CopyTest, ATargetTooDeepForATemporaryBesideItIsStillCopied) {
  ScratchFolder folder;
  const std::size_t room = MAX_PATH - 1 - folder.path().size() - 1;
  const std::string deep = folder / std::string(room - 30, 'd');
  tw_test::MakeFolder(deep);
  const std::string target = deep + "\\t.txt";
  ASSERT_LT(target.size(), static_cast<std::size_t>(MAX_PATH));
  WriteFile(folder / "s.txt", "new content");
  WriteFile(target, kOldTarget);
  EXPECT_EQ(Copy(folder / "s.txt", target), 0u);
  EXPECT_EQ(ReadFile(target), "new content");
  EXPECT_EQ(tw_test::ListNames(deep), std::vector<std::string>{"t.txt"});
}

class ProgressRecord final : public tw::CopyProgress {
 public:
  bool BytesCopied(std::uint64_t done, std::uint64_t total) override {
    told.push_back({done, total});
    return told.size() < stop_at;
  }
  std::size_t stop_at = SIZE_MAX;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
};

TEST_F(Win32CopyTest, TellsProgressAsTheBytesGoThroughTheSameCopy) {
  ScratchFolder folder;
  const std::size_t size = 600 * 1024 + 7;  // three chunks
  const std::string content = Pattern(size, 2);
  WriteFile(folder / "s.txt", content);
  WriteFile(folder / "t.txt", kOldTarget);
  ProgressRecord progress;
  EXPECT_EQ(tw::NativeFileSystem().CopyReporting((folder / "s.txt").c_str(),
                                                 (folder / "t.txt").c_str(),
                                                 false, progress),
            tw::win32_error::kNone);
  EXPECT_EQ(ReadFile(folder / "t.txt"), content);
  ASSERT_EQ(progress.told.size(), 3u);
  for (std::size_t i = 0; i < progress.told.size(); ++i) {
    EXPECT_EQ(progress.told[i].second, size);
    if (i > 0) {
      EXPECT_GT(progress.told[i].first, progress.told[i - 1].first);
    }
  }
  EXPECT_EQ(progress.told.back().first, size);
}

// The progress routine's stop leaves the old target as it was and nothing
// of the copy beside it, as CopyFileEx's PROGRESS_CANCEL does.
TEST_F(Win32CopyTest, AStopFromTheProgressLeavesTheOldTarget) {
  ScratchFolder folder;
  WriteFile(folder / "s.txt", Pattern(600 * 1024 + 7, 3));
  WriteFile(folder / "t.txt", kOldTarget);
  ProgressRecord progress;
  progress.stop_at = 1;
  EXPECT_EQ(tw::ErrorNumber(tw::NativeFileSystem()
                                .CopyReporting((folder / "s.txt").c_str(),
                                               (folder / "t.txt").c_str(),
                                               false, progress)
                                .error),
            static_cast<std::uint32_t>(ERROR_REQUEST_ABORTED));
  EXPECT_EQ(progress.told.size(), 1u);
  EXPECT_EQ(ReadFile(folder / "t.txt"), kOldTarget);
  EXPECT_EQ(tw_test::ListNames(folder.path()),
            (std::vector<std::string>{"s.txt", "t.txt"}));
}

// ---- Failures while writing or renaming
// ------------------------------------------

int writes_allowed = 0;
int writes_refused = 0;

BOOL WINAPI FillsUp(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                    LPOVERLAPPED overlapped) {
  if (writes_allowed > 0) {
    --writes_allowed;
    return ::WriteFile(file, data, size, written, overlapped);
  }
  ++writes_refused;
  *written = 0;
  ::SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

DWORD rename_error = 0;
int renames_refused = 0;

BOOL WINAPI RefusesRename(HANDLE, LPCWSTR, BOOL) {
  ++renames_refused;
  ::SetLastError(rename_error);
  return FALSE;
}

// The system's CopyFileA left a full disk's target as 45,056 bytes of the
// new source; here the old one stays, byte for byte, on both paths, and in
// a folder past MAX_PATH as well.
TEST_F(Win32CopyTest, AFullDiskKeepsTheOldTargetByteForByte) {
  for (bool deep : {false, true}) {
    for (bool reporting : {false, true}) {
      for (int allowed : {0, 1}) {
        SCOPED_TRACE(testing::Message()
                     << "deep " << deep << ", reporting " << reporting
                     << ", chunks written " << allowed);
        const TargetFolder folder(deep);
        WriteAt(folder / "s.txt", Pattern(700 * 1024, 3));
        WriteAt(folder / "t.txt", kOldTarget);
        writes_allowed = allowed;
        writes_refused = 0;
        ActiveSystemCalls().WriteFile = FillsUp;
        ProgressRecord progress;
        ::SetLastError(0);
        const std::uint32_t error =
            reporting
                ? tw::ErrorNumber(tw::NativeFileSystem()
                                      .CopyReporting((folder / "s.txt").c_str(),
                                                     (folder / "t.txt").c_str(),
                                                     false, progress)
                                      .error)
                : Copy(folder / "s.txt", folder / "t.txt");
        EXPECT_EQ(writes_refused, 1);
        EXPECT_EQ(error, static_cast<std::uint32_t>(ERROR_DISK_FULL));
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        EXPECT_EQ(ReadAt(folder / "t.txt"), kOldTarget);
        EXPECT_EQ(NamesIn(folder.path()),
                  (std::vector<std::string>{"s.txt", "t.txt"}));
      }
    }
  }
}

// A target another program holds open without sharing deletion cannot be
// renamed over. When the holder shares writing (a viewer, an indexer), the
// copy writes it in place as the system's CopyFileA does; when it does not,
// the copy fails as CopyFileA fails, and the target stays as it was.
TEST_F(Win32CopyTest,
       ATargetHeldOpenIsWrittenInPlaceWhenItsHolderSharesWriting) {
  const struct {
    const char* name;
    DWORD share;
    std::uint32_t error;
  } cases[] = {
      {"read and write shared", FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
      {"read shared", FILE_SHARE_READ, 32},
  };
  const std::string content = Pattern(300 * 1024, 6);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "s.txt", content);
    WriteFile(folder / "t.txt", std::string(400 * 1024, 'o'));
    const HANDLE holder = ::CreateFileA(
        (folder / "t.txt").c_str(), GENERIC_READ | GENERIC_WRITE, c.share,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), c.error);
    ::CloseHandle(holder);
    EXPECT_EQ(ReadFile(folder / "t.txt"),
              c.error == 0 ? content : std::string(400 * 1024, 'o'));
    EXPECT_TRUE(Temporaries(folder.path()).empty());
  }
}

// Another program's reader of the file, sharing what `share` says
// (everything unless told): INVALID_HANDLE_VALUE when the open is refused.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
HANDLE OpenToRead(const std::string& path, DWORD share = kShareAll) {
  return ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file a name stands for: another one once a rename has replaced it,
// the same one when it was written in place.
std::uint64_t FileIndexOf(const std::string& path) {
  const HANDLE file =
      ::CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION information{};
  if (file != INVALID_HANDLE_VALUE) {
    ::GetFileInformationByHandle(file, &information);
    ::CloseHandle(file);
  }
  return (std::uint64_t{information.nFileIndexHigh} << 32) |
         information.nFileIndexLow;
}

// What refuses the renames of the test below, in turn.
struct PassingRefusal {
  bool descheduled = false;            // the first refusal takes 700 ms
  HANDLE look = INVALID_HANDLE_VALUE;  // shares everything
  int look_lasts = 0;  // renames refused while the look is open; then closed
  int tries = 0;
};
PassingRefusal passing;

BOOL WINAPI RefusesWhileALookLasts(HANDLE file, LPCWSTR to, BOOL replace) {
  ++passing.tries;
  if (passing.descheduled && passing.tries == 1) {
    ::Sleep(700);  // stands for a thread the scheduler left out that long
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (passing.look != INVALID_HANDLE_VALUE) {
    if (passing.tries <= passing.look_lasts) {
      ::SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    ::CloseHandle(passing.look);
    passing.look = INVALID_HANDLE_VALUE;
  }
  return tw_test::SystemRename(file, to, replace);
}

// A rename refused by a look that has ended by the next try, or because
// this thread got no turn, replaces the target. One refused by a reader
// that stays past what writing the temporary took is written in place, as
// CopyFileA writes it, however long the reader keeps it.
TEST_F(Win32CopyTest, ARenameRefusedByAReaderThatStaysWritesInPlace) {
  const struct {
    const char* name;
    bool descheduled;
    int look_lasts;  // 0: no look
    bool in_place;
  } cases[] = {
      {"the copy's thread left out for 700 ms", true, 0, false},
      {"a look sharing deletion, ended by the next try", false, 1, false},
      {"a holder sharing everything that stays", false, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "s.txt", "new content");
    WriteFile(folder / "t.txt", kOldTarget);
    const std::uint64_t old_file = FileIndexOf(folder / "t.txt");
    passing = PassingRefusal{};
    passing.descheduled = c.descheduled;
    passing.look_lasts = c.look_lasts;
    if (c.look_lasts > 0) {
      passing.look = OpenToRead(folder / "t.txt");
      ASSERT_NE(passing.look, INVALID_HANDLE_VALUE);
    }
    tw_test::SwapRename(RefusesWhileALookLasts);
    EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), 0u);
    if (passing.look != INVALID_HANDLE_VALUE) ::CloseHandle(passing.look);
    if (c.in_place) {
      EXPECT_GE(passing.tries, 2);
    } else {
      EXPECT_EQ(passing.tries, 2);
    }
    EXPECT_EQ(ReadFile(folder / "t.txt"), "new content");
    EXPECT_EQ(FileIndexOf(folder / "t.txt") == old_file, c.in_place);
    EXPECT_TRUE(Temporaries(folder.path()).empty());
  }
}

TEST_F(Win32CopyTest, ARefusedRenameKeepsTheTargetAndRemovesTheTemporary) {
  const struct {
    const char* name;
    bool target_exists;
    bool fail_if_exists;
    DWORD rename_error;
    std::uint32_t error;
  } cases[] = {
      {"write-protected", true, false, ERROR_WRITE_PROTECT, 19},
      // Made between the check and the rename.
      {"made meanwhile, told to fail", false, true, ERROR_ALREADY_EXISTS, 80},
      {"no room for the name", false, false, ERROR_DISK_FULL, 112},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "s.txt", "new content");
    if (c.target_exists) WriteFile(folder / "t.txt", kOldTarget);
    rename_error = c.rename_error;
    renames_refused = 0;
    tw_test::SwapRename(RefusesRename);
    EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt", c.fail_if_exists),
              c.error);
    EXPECT_EQ(::GetLastError(), c.error);
    EXPECT_EQ(renames_refused, 1);
    EXPECT_EQ(ReadFile(folder / "t.txt"),
              c.target_exists ? kOldTarget : "<missing>");
    EXPECT_TRUE(Temporaries(folder.path()).empty());
  }
}

// ---- Batches
// -----------------------------------------------------------------------

// One copy of a batch, told and named at once; its answer.
std::uint32_t CopyInBatch(tw::CopyBatch& batch, const std::string& from,
                          const std::string& to,
                          tw::CopyWhen when = tw::CopyWhen::kAlways) {
  if (!batch.Tell(from.c_str(), to.c_str(), when)) return ~0u;
  return tw::ErrorNumber(batch.NameNext().error);
}

// A batch lists each target folder once, at its first copy into it, and
// writes a target its listing did not have before looking at it. A target
// made after the listing is still refused or replaced as CopyFileA would
// (the rename will not replace it unlooked at), and one the listing had is
// looked at before anything is written: a full disk then does not hide its
// refusal.
TEST_F(Win32CopyTest, ABatchMakesCopyFileAsRefusalsWhateverItsListingSaw) {
  const struct {
    const char* name;
    bool before_listing;  // made before the batch's first copy, or after
    void (*prepare)(const std::string& path);
    bool disk_full;
    std::uint32_t error;
  } cases[] = {
      {"plain target made after the listing", false, nullptr, false, 0},
      {"read-only target made after the listing", false,
       [](const std::string& t) { tw_test::SetReadOnly(t, true); }, false, 5},
      {"hidden target made after the listing", false, tw_test::SetHidden, false,
       5},
      {"read-only target listed, disk full", true,
       [](const std::string& t) { tw_test::SetReadOnly(t, true); }, true, 5},
      {"plain target listed, disk full", true, nullptr, true, 112},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "s.txt", "new content");
    const std::string target = folder / "t.txt";
    const auto make_target = [&] {
      WriteFile(target, kOldTarget);
      if (c.prepare != nullptr) c.prepare(target);
    };
    if (c.before_listing) make_target();
    tw_test::PutSystemCallsBack();
    const std::unique_ptr<tw::CopyBatch> batch =
        tw::NativeFileSystem().BeginCopyBatch();
    EXPECT_EQ(CopyInBatch(*batch, folder / "s.txt", folder / "first.txt"), 0u);
    if (!c.before_listing) make_target();
    if (c.disk_full) {
      writes_allowed = 0;
      ActiveSystemCalls().WriteFile = FillsUp;
    }
    EXPECT_EQ(CopyInBatch(*batch, folder / "s.txt", target), c.error);
    EXPECT_EQ(ReadFile(target), c.error == 0 ? "new content" : kOldTarget);
    EXPECT_TRUE(Temporaries(folder.path()).empty());
    tw_test::SetReadOnly(target, false);
  }
}

// A batch's copy made only when its source is visible passes over a hidden
// source, told by the source it opens, or by its path when it cannot open
// it: nothing is made and nothing fails.
TEST_F(Win32CopyTest, ABatchPassesOverAHiddenSourceEvenOneItCannotOpen) {
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held open by another" : "free");
    ScratchFolder folder;
    WriteFile(folder / "s.txt", "hidden content");
    tw_test::SetHidden(folder / "s.txt");
    const HANDLE holder =
        held ? OpenToRead(folder / "s.txt", 0) : INVALID_HANDLE_VALUE;
    const std::unique_ptr<tw::CopyBatch> batch =
        tw::NativeFileSystem().BeginCopyBatch();
    EXPECT_EQ(CopyInBatch(*batch, folder / "s.txt", folder / "t.txt",
                          tw::CopyWhen::kIfVisible),
              0u);
    EXPECT_EQ(CopyInBatch(*batch, folder / "s.txt", folder / "u.txt"),
              held ? 32u : 0u);
    if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
    EXPECT_EQ(ReadFile(folder / "t.txt"), "<missing>");
    EXPECT_TRUE(Temporaries(folder.path()).empty());
  }
}

// A batch's copies are written ahead of their naming, but each target
// appears only at its naming, in order; the first copy that fails answers
// as it would alone, and once the batch ends after it nothing of a later
// copy is left, not even a temporary.
TEST_F(Win32CopyTest, ABatchNamesInOrderAndLeavesNothingAfterItsFirstFailure) {
  constexpr int kCopies = 60;
  constexpr int kMissing = 45;  // the copy whose source is not there
  ScratchFolder folder;
  const auto source = [&](int i) { return folder / ("s" + std::to_string(i)); };
  const auto target = [&](int i) { return folder / ("t" + std::to_string(i)); };
  for (int i = 0; i < kCopies; ++i)
    if (i != kMissing) WriteFile(source(i), "content " + std::to_string(i));
  std::vector<std::uint32_t> answers;
  {
    const std::unique_ptr<tw::CopyBatch> batch =
        tw::NativeFileSystem().BeginCopyBatch();
    bool failed = false;
    const auto name_oldest = [&] {
      const int named = static_cast<int>(answers.size());
      answers.push_back(tw::ErrorNumber(batch->NameNext().error));
      EXPECT_EQ(ReadFile(target(named)),
                answers.back() == 0 ? "content " + std::to_string(named)
                                    : "<missing>");
      // Not one target beyond the one named is there yet.
      EXPECT_EQ(ReadFile(target(named + 1)), "<missing>");
      failed = answers.back() != 0;
    };
    for (int i = 0; i < kCopies && !failed; ++i) {
      if (batch->Full()) name_oldest();
      if (failed) break;
      ASSERT_TRUE(batch->Tell(source(i).c_str(), target(i).c_str(),
                              tw::CopyWhen::kAlways));
    }
    while (!failed && batch->Waiting() > 0) name_oldest();
  }
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kMissing + 1));
  EXPECT_EQ(answers.back(), 2u);
  for (int i = kMissing; i < kCopies; ++i)
    EXPECT_EQ(ReadFile(target(i)), "<missing>") << i;
  EXPECT_TRUE(Temporaries(folder.path()).empty());
}

DWORD batch_caller = 0;  // the thread that tells and names the batch

// Runs out of memory once, on any thread but the batch's caller.
BOOL WINAPI ThrowsOnceAhead(HANDLE file, LPCVOID data, DWORD size,
                            LPDWORD written, LPOVERLAPPED overlapped) {
  static std::atomic<bool> thrown{false};
  if (::GetCurrentThreadId() != batch_caller && !thrown.exchange(true))
    throw std::bad_alloc();
  return ::WriteFile(file, data, size, written, overlapped);
}

// What fails on the batch's own thread never leaves it: that copy is made
// again at its naming, and every copy of the batch is made.
TEST_F(Win32CopyTest, ABatchWhoseThreadRunsOutOfMemoryStillMakesEveryCopy) {
  constexpr int kCopies = 40;
  ScratchFolder folder;
  for (int i = 0; i < kCopies; ++i)
    WriteFile(folder / ("s" + std::to_string(i)),
              "content " + std::to_string(i));
  batch_caller = ::GetCurrentThreadId();
  ActiveSystemCalls().WriteFile = ThrowsOnceAhead;
  {
    const std::unique_ptr<tw::CopyBatch> batch =
        tw::NativeFileSystem().BeginCopyBatch();
    for (int i = 0; i < kCopies; ++i) {
      if (batch->Full()) {
        EXPECT_EQ(batch->NameNext().error, tw::win32_error::kNone);
      }
      const std::string n = std::to_string(i);
      ASSERT_TRUE(batch->Tell((folder / ("s" + n)).c_str(),
                              (folder / ("t" + n)).c_str(),
                              tw::CopyWhen::kAlways));
    }
    while (batch->Waiting() > 0)
      EXPECT_EQ(batch->NameNext().error, tw::win32_error::kNone);
  }
  for (int i = 0; i < kCopies; ++i)
    EXPECT_EQ(ReadFile(folder / ("t" + std::to_string(i))),
              "content " + std::to_string(i));
  EXPECT_TRUE(Temporaries(folder.path()).empty());
}

// A batch killed while its copies are written ahead leaves each target it
// named whole and no other, and the temporaries written ahead are removed
// by the next copy into the folder.
TEST_F(Win32CopyTest, ABatchKilledWhileWritingAheadLeavesWholeTargetsOnly) {
  constexpr int kCopies = 60;
  ScratchFolder folder;
  std::vector<std::string> contents;
  for (int i = 0; i < kCopies; ++i) {
    contents.push_back(Pattern(64 * 1024, 100 + i));
    WriteFile(folder / ("s" + std::to_string(i)), contents.back());
  }
  {
    Child child("batch-kill 40 " + std::to_string(kCopies) + " \"" +
                (folder / "s") + "\" \"" + (folder / "t") + "\"");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.Wait(), kKilled);
  }
  int named = 0;
  for (int i = 0; i < kCopies; ++i) {
    const std::string now = ReadFile(folder / ("t" + std::to_string(i)));
    if (now == "<missing>") continue;
    EXPECT_EQ(now, contents[i]) << i;
    ++named;
  }
  EXPECT_LT(named, 40);
  tw::ForgetLeftoverLooks();
  EXPECT_EQ(Copy(folder / "s0", folder / "after"), 0u);
  EXPECT_TRUE(Temporaries(folder.path()).empty());
}

// What the system's copy was asked, by a stand-in that then copies as the
// system's copy does, or fails as told.
struct SystemCopyAsked {
  int calls = 0;
  std::wstring source;
  std::wstring target;
  DWORD flags = 0;
  DWORD fail_with = 0;
};
SystemCopyAsked asked;

BOOL WINAPI RecordsSystemCopy(LPCWSTR source, LPCWSTR target,
                              LPPROGRESS_ROUTINE progress, LPVOID context,
                              LPBOOL cancel, DWORD flags) {
  ++asked.calls;
  asked.source = source;
  asked.target = target;
  asked.flags = flags;
  if (asked.fail_with != 0) {
    ::SetLastError(asked.fail_with);
    return FALSE;
  }
  return ::CopyFileExW(source, target, progress, context, cancel, flags);
}

BOOL WINAPI NoLoopWrite(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
  ADD_FAILURE() << "the temporary was written by the loop";
  ::SetLastError(ERROR_GEN_FAILURE);
  return FALSE;
}

bool UnderWine() {
  return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"),
                          "wine_get_version") != nullptr;
}

// On Windows the system's own copy fills the temporary, so that it keeps
// what CopyFileA keeps (named streams, extended attributes, the encrypted,
// sparse and compressed states), asked never to replace anything; the
// copy's marks, its rename and its refusals stay the copy's own. Wine keeps
// none of those, and there the loop fills it.
TEST_F(Win32CopyTest, TheSystemsCopyFillsTheTemporaryOnWindows) {
  EXPECT_EQ(tw::win32::DefaultCopyHooks().fill,
            UnderWine() ? tw::win32::FillWay::kLoop
                        : tw::win32::FillWay::kSystemCopy);
  const struct {
    const char* name;
    bool in_batch;
    DWORD fail_with;
  } cases[] = {
      {"alone", false, 0},
      {"in a batch", true, 0},
      {"the system's copy finds the disk full", false, ERROR_DISK_FULL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "s.txt", "new content");
    tw_test::SetReadOnly(folder / "s.txt", true);
    WriteFile(folder / "t.txt", kOldTarget);
    asked = SystemCopyAsked{};
    asked.fail_with = c.fail_with;
    ActiveCopyHooks().fill = tw::win32::FillWay::kSystemCopy;
    ActiveSystemCalls().CopyFileExW = RecordsSystemCopy;
    ActiveSystemCalls().WriteFile = NoLoopWrite;
    std::uint32_t answer = 0;
    if (c.in_batch) {
      const std::unique_ptr<tw::CopyBatch> batch =
          tw::NativeFileSystem().BeginCopyBatch();
      answer = CopyInBatch(*batch, folder / "s.txt", folder / "t.txt");
    } else {
      answer = Copy(folder / "s.txt", folder / "t.txt");
    }
    EXPECT_EQ(answer, c.fail_with);
    EXPECT_EQ(asked.calls, 1);
    const std::string source(asked.source.begin(), asked.source.end());
    EXPECT_EQ(source.substr(source.size() - 6), "\\s.txt");
    const std::size_t slash = asked.target.find_last_of(L'\\');
    const std::string made(asked.target.begin() + slash + 1,
                           asked.target.end());
    tw::ProcessIdentity maker;
    EXPECT_TRUE(tw::ParseTemporaryName(made, &maker)) << made;
    EXPECT_NE(asked.flags & COPY_FILE_FAIL_IF_EXISTS, 0u);
    EXPECT_EQ(ReadFile(folder / "t.txt"),
              c.fail_with == 0 ? "new content" : kOldTarget);
    EXPECT_EQ(tw_test::IsReadOnly(folder / "t.txt"), c.fail_with == 0);
    EXPECT_TRUE(Temporaries(folder.path()).empty());
    tw_test::SetReadOnly(folder / "s.txt", false);
    tw_test::SetReadOnly(folder / "t.txt", false);
  }
}

// A target the path rules take for a device answers as it answers the
// system's CopyFileA, alone and in a batch, and leaves no file behind.
TEST_F(Win32CopyTest, ADeviceTargetAnswersAsCopyFileADoes) {
  for (const char* device : {"NUL", "nul.txt", "sub\\NUL", "aux.txt", "Nul ",
                             "nul.tar.gz", "COM9.log"}) {
    SCOPED_TRACE(device);
    ScratchFolder folder;
    tw_test::MakeFolder(folder / "sub");
    const std::string source = folder / "s.txt";
    WriteFile(source, "content");
    const std::string target = folder / device;
    const BOOL system_copied =
        ::CopyFileA(source.c_str(), target.c_str(), FALSE);
    const std::uint32_t system_error = system_copied ? 0u : ::GetLastError();
    EXPECT_EQ(Copy(source, target), system_error);
    const std::unique_ptr<tw::CopyBatch> batch =
        tw::NativeFileSystem().BeginCopyBatch();
    EXPECT_EQ(CopyInBatch(*batch, source, target), system_error);
    EXPECT_EQ(tw_test::ListNames(folder.path()),
              (std::vector<std::string>{"s.txt", "sub"}));
  }
}

// ---- Batches among other programs
// --------------------------------------------

// What the batches below see of the copy's calls: the copies written ahead
// (their temporaries whole on the batch's own thread), and every rename
// tried, refused or not.
std::atomic<int> written_ahead{0};
std::atomic<int> temporaries_made{0};  // on any thread
std::atomic<int> renames_tried{0};

void CountsWrittenAhead(CopyStep step) {
  if (step == CopyStep::kTemporaryMade) ++temporaries_made;
  if (step == CopyStep::kAttributesSet &&
      ::GetCurrentThreadId() != batch_caller)
    ++written_ahead;
}

BOOL WINAPI CountsRenames(HANDLE file, LPCWSTR to, BOOL replace) {
  ++renames_tried;
  return tw_test::SystemRename(file, to, replace);
}

// Under Wine any holder refuses the rename. A reader that shares deletion
// as well stays, as its sharing says, and is written in place at the
// second refusal, with no wait; one that shares writing alone, as most
// programs read for a moment, is waited for before it is.
TEST_F(Win32CopyTest, AReaderSharingDeletionIsWrittenInPlaceWithoutAWait) {
  const struct {
    const char* name;
    DWORD share;
    bool waited;
  } cases[] = {
      {"sharing reading, writing and deletion", kShareAll, false},
      {"sharing reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    WriteFile(folder / "s.txt", "new content");
    WriteFile(folder / "t.txt", kOldTarget);
    const std::uint64_t old_file = FileIndexOf(folder / "t.txt");
    const HANDLE holder = OpenToRead(folder / "t.txt", c.share);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    renames_tried = 0;
    tw_test::SwapRename(CountsRenames);
    EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), 0u);
    ::CloseHandle(holder);
    if (c.waited) {
      EXPECT_GT(renames_tried, 2);
    } else {
      EXPECT_EQ(renames_tried, 2);
    }
    EXPECT_EQ(ReadFile(folder / "t.txt"), "new content");
    EXPECT_EQ(FileIndexOf(folder / "t.txt"), old_file);
    EXPECT_TRUE(Temporaries(folder.path()).empty());
  }
}

// The files a copy wrote, each with whether it was flushed since its last
// write: a durable copy answers only once each is.
struct Writes {
  std::mutex mutex;
  std::vector<std::pair<HANDLE, bool>> handles;  // written, flushed since
  void Wrote(HANDLE file) {
    const std::lock_guard<std::mutex> hold(mutex);
    for (auto& [handle, flushed] : handles)
      if (handle == file) {
        flushed = false;
        return;
      }
    handles.emplace_back(file, false);
  }
  void Flushed(HANDLE file) {
    const std::lock_guard<std::mutex> hold(mutex);
    for (auto& [handle, flushed] : handles)
      if (handle == file) flushed = true;
  }
} writes;

BOOL WINAPI WriteNoted(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                       LPOVERLAPPED overlapped) {
  writes.Wrote(file);
  return tw::win32::DefaultSystemCalls().WriteFile(file, data, size, written,
                                                   overlapped);
}

BOOL WINAPI FlushNoted(HANDLE file) {
  writes.Flushed(file);
  return tw::win32::DefaultSystemCalls().FlushFileBuffers(file);
}

// A durable copy onto a target that a reader holds sharing everything is
// written in place, and that write is on the disk before the copy answers,
// as the temporary's is before a rename.
TEST_F(Win32CopyTest, ADurableCopyWrittenInPlaceIsFlushedBeforeItAnswers) {
  tw::ChooseDurability(tw::Durability::kOn);
  ScratchFolder folder;
  WriteFile(folder / "s.txt", "new content");
  WriteFile(folder / "t.txt", kOldTarget);
  const std::uint64_t old_file = FileIndexOf(folder / "t.txt");
  const HANDLE holder = OpenToRead(folder / "t.txt");
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  writes.handles.clear();
  ActiveSystemCalls().WriteFile = WriteNoted;
  ActiveSystemCalls().FlushFileBuffers = FlushNoted;
  EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), 0u);
  tw_test::PutSystemCallsBack();
  ::CloseHandle(holder);
  tw::ChooseDurability(tw::Durability::kByDefault);
  EXPECT_EQ(FileIndexOf(folder / "t.txt"), old_file);  // written in place
  EXPECT_EQ(ReadFile(folder / "t.txt"), "new content");
  EXPECT_EQ(writes.handles.size(), 2u);  // the temporary and the target
  for (const auto& [handle, flushed] : writes.handles) EXPECT_TRUE(flushed);
}

std::atomic<int> temporaries_of_copies_alone{0};

void CountsTemporaries(CopyStep step) {
  if (step == CopyStep::kTemporaryMade) ++temporaries_of_copies_alone;
}

// Copies made alone start to look for a standing reader before they write
// once one of them has met one: the next copies onto held targets write
// them in place with no temporary; a target nobody holds is replaced whole
// by its rename, and ends the looking; a source longer than the buffer
// goes through its temporary, and its target is still written in place.
TEST_F(Win32CopyTest, CopiesMadeAloneLookForAStandingReaderOnceTheyMetOne) {
  const struct {
    const char* name;
    bool held;
    std::size_t length;
    bool temporary;  // made one
  } cases[] = {
      {"the first onto a held target", true, 9, true},
      {"the next onto a held target", true, 9, false},
      {"a long source onto a held target", true, 300 * 1024, true},
      {"onto a target nobody holds", false, 9, true},
      {"onto a held target once more", true, 9, true},
  };
  ScratchFolder folder;
  ActiveCopyHooks().reached = CountsTemporaries;
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(i++);
    const std::string content(c.length, static_cast<char>('a' + i));
    WriteFile(folder / ("s" + n), content);
    const std::string target = folder / ("t" + n);
    WriteFile(target, kOldTarget);
    const std::uint64_t old_file = FileIndexOf(target);
    const HANDLE holder = c.held ? OpenToRead(target) : INVALID_HANDLE_VALUE;
    temporaries_of_copies_alone = 0;
    EXPECT_EQ(Copy(folder / ("s" + n), target), 0u);
    if (holder != INVALID_HANDLE_VALUE) ::CloseHandle(holder);
    EXPECT_TRUE(ReadFile(target) == content);
    EXPECT_EQ(FileIndexOf(target) == old_file, c.held);
    EXPECT_EQ(temporaries_of_copies_alone, c.temporary ? 1 : 0);
    EXPECT_TRUE(Temporaries(folder.path()).empty());
  }
}

std::atomic<int> ends_set{0};

BOOL WINAPI EndNoted(HANDLE file) {
  ++ends_set;
  return tw::win32::DefaultSystemCalls().SetEndOfFile(file);
}

// A target written in place is cut to its new length only where the old
// content was longer. Wine sets an end at or past a file's size by writing
// a zero byte past it and cutting that off again, so a reader of a target
// written in place with content as long as its old one, or longer, saw a
// zero byte after the new content, in neither content.
TEST_F(Win32CopyTest, ATargetWrittenInPlaceIsCutOnlyWhereItWasLonger) {
  const struct {
    const char* old_content;
    bool cut;
  } cases[] = {
      {"a longer old content", true},
      {"same length", false},  // as "new content"
      {"short", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_content);
    ScratchFolder folder;
    WriteFile(folder / "s.txt", "new content");
    WriteFile(folder / "t.txt", c.old_content);
    const HANDLE holder = OpenToRead(folder / "t.txt");
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::uint64_t old_file = FileIndexOf(folder / "t.txt");
    ends_set = 0;
    ActiveSystemCalls().SetEndOfFile = EndNoted;
    EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), 0u);
    tw_test::PutSystemCallsBack();
    ::CloseHandle(holder);
    EXPECT_EQ(FileIndexOf(folder / "t.txt"), old_file);  // written in place
    EXPECT_EQ(ReadFile(folder / "t.txt"), "new content");
    EXPECT_EQ(ends_set, c.cut ? 1 : 0);
  }
}

// Waits, a bounded while, for the batch's thread to have written `count`
// copies ahead.
bool WrittenAhead(int count) {
  for (int waited = 0; waited < 10000 && written_ahead < count; ++waited)
    ::Sleep(1);
  return written_ahead >= count;
}

class Win32BatchTest : public Win32CopyTest {
 protected:
  void SetUp() override {
    Win32CopyTest::SetUp();
    batch_caller = ::GetCurrentThreadId();
    written_ahead = 0;
    temporaries_made = 0;
    renames_tried = 0;
    ActiveCopyHooks().reached = CountsWrittenAhead;
    tw_test::SwapRename(CountsRenames);
  }

  // Tells every copy, calls `meanwhile`, then names them in order until one
  // fails; the answers.
  static std::vector<std::uint32_t> RunBatch(
      const std::vector<std::pair<std::string, std::string>>& copies,
      const std::function<void()>& meanwhile = [] {}) {
    const std::unique_ptr<tw::CopyBatch> batch =
        tw::NativeFileSystem().BeginCopyBatch();
    std::vector<std::uint32_t> answers;
    for (const auto& [from, to] : copies) {
      if (batch->Full())
        answers.push_back(tw::ErrorNumber(batch->NameNext().error));
      EXPECT_TRUE(batch->Tell(from.c_str(), to.c_str(), tw::CopyWhen::kAlways));
    }
    meanwhile();
    while (batch->Waiting() > 0 && (answers.empty() || answers.back() == 0))
      answers.push_back(tw::ErrorNumber(batch->NameNext().error));
    return answers;
  }
};

// A copy whose source is an earlier copy's target, under another spelling,
// reads what that copy wrote, as one copy at a time reads it: it is not
// written ahead, and nothing of the batch holds the earlier target open
// when it is renamed over, so no rename is refused and none waits.
TEST_F(Win32BatchTest, ACopyOfAnEarlierTargetReadsWhatThatCopyWrote) {
  constexpr int kPairs = 15;  // every copy told before the first is named
  ScratchFolder folder;
  tw_test::MakeFolder(folder / "in");
  tw_test::MakeFolder(folder / "out");
  std::vector<std::pair<std::string, std::string>> copies;
  for (int i = 0; i < kPairs; ++i) {
    const std::string n = std::to_string(i);
    WriteFile(folder / ("in\\f" + n), "new " + n);
    WriteFile(folder / ("out\\f" + n), "old " + n);
    copies.emplace_back(folder / ("in\\f" + n), folder / ("out\\f" + n));
    copies.emplace_back(folder / ("OUT/F" + n), folder / ("out\\g" + n));
  }
  const DWORD started = ::GetTickCount();
  // The thread has written ahead every copy it may before any is named.
  const std::vector<std::uint32_t> answers =
      RunBatch(copies, [] { EXPECT_TRUE(WrittenAhead(kPairs)); });
  const DWORD took = ::GetTickCount() - started;
  EXPECT_EQ(answers, std::vector<std::uint32_t>(2 * kPairs, 0u));
  for (int i = 0; i < kPairs; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(ReadFile(folder / ("out\\f" + n)), "new " + n);
    EXPECT_EQ(ReadFile(folder / ("out\\g" + n)), "new " + n);
  }
  // Each copy written once: none written ahead was found changed at its
  // naming, and none was made twice.
  EXPECT_EQ(temporaries_made, 2 * kPairs);
  EXPECT_EQ(renames_tried, 2 * kPairs);
  std::printf("%d chained copies took %lu ms\n", 2 * kPairs,
              static_cast<unsigned long>(took));
  EXPECT_TRUE(Temporaries(folder / "out").empty());
}

// Another program changes a source or a target after the batch's thread
// has written that copy ahead, before its naming: the copy answers, and
// makes or keeps, what one made at its turn would.
TEST_F(Win32BatchTest, ACopyWrittenAheadIsNamedOnlyAsItWouldBeMadeAtItsTurn) {
  constexpr int kCopies = 30;
  constexpr int kTouched = 20;
  const struct {
    const char* name;
    bool target_exists;
    void (*change)(const std::string& source, const std::string& target);
    std::uint32_t error;
    const char* target_after;  // null: the source's content at its turn
  } cases[] = {
      {"source rewritten", true,
       [](const std::string& s, const std::string&) { WriteFile(s, "later"); },
       0, nullptr},
      {"source removed", true,
       [](const std::string& s, const std::string&) {
         EXPECT_TRUE(::DeleteFileA(s.c_str()));
       },
       2, kOldTarget},
      {"source saved over by a rename", false,
       [](const std::string& s, const std::string&) {
         WriteFile(s + ".new", "saved");
         EXPECT_TRUE(::MoveFileExA((s + ".new").c_str(), s.c_str(),
                                   MOVEFILE_REPLACE_EXISTING))
             << ::GetLastError();
       },
       0, nullptr},
      {"target made read-only", true,
       [](const std::string&, const std::string& t) {
         tw_test::SetReadOnly(t, true);
       },
       5, kOldTarget},
      {"target made hidden", true,
       [](const std::string&, const std::string& t) { tw_test::SetHidden(t); },
       5, kOldTarget},
      {"target made, read-only", false,
       [](const std::string&, const std::string& t) {
         WriteFile(t, kOldTarget);
         tw_test::SetReadOnly(t, true);
       },
       5, kOldTarget},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    written_ahead = 0;
    temporaries_made = 0;
    ScratchFolder folder;
    tw_test::MakeFolder(folder / "in");
    tw_test::MakeFolder(folder / "out");
    std::vector<std::pair<std::string, std::string>> copies;
    for (int i = 0; i < kCopies; ++i) {
      const std::string n = std::to_string(i);
      WriteFile(folder / ("in\\s" + n), "content " + n);
      if (c.target_exists) WriteFile(folder / ("out\\t" + n), kOldTarget);
      copies.emplace_back(folder / ("in\\s" + n), folder / ("out\\t" + n));
    }
    const std::string source = copies[kTouched].first;
    const std::string target = copies[kTouched].second;
    const std::vector<std::uint32_t> answers = RunBatch(copies, [&] {
      ASSERT_TRUE(WrittenAhead(kTouched + 1));
      c.change(source, target);
    });
    std::vector<std::uint32_t> expected(kTouched, 0u);
    expected.push_back(c.error);
    if (c.error == 0) expected.resize(kCopies, 0u);
    EXPECT_EQ(answers, expected);
    EXPECT_EQ(ReadFile(target),
              c.target_after != nullptr ? c.target_after : ReadFile(source));
    EXPECT_EQ(ReadFile(copies[kTouched - 1].second),
              "content " + std::to_string(kTouched - 1));
    // Only the changed copy was made again, and none that failed.
    if (c.error == 0) {
      EXPECT_EQ(temporaries_made, kCopies + 1);
    } else {
      EXPECT_LE(temporaries_made, kCopies);
    }
    tw_test::SetReadOnly(target, false);
  }
}

// Targets in a folder of their own, each held open by another program
// sharing reading, writing and deletion (a viewer, a program following a
// log) until this ends; the sources in `sources`, named as the targets.
class HeldTargets {
 public:
  static constexpr int kCopies = 50;

  HeldTargets(const std::string& sources, const std::string& folder) {
    tw_test::MakeFolder(folder);
    for (int i = 0; i < kCopies; ++i) {
      const std::string n = std::to_string(i);
      WriteFile(folder + "\\t" + n, kOldTarget);
      copies_.emplace_back(sources + "\\s" + n, folder + "\\t" + n);
      holders_.push_back(OpenToRead(copies_.back().second));
      EXPECT_NE(holders_.back(), INVALID_HANDLE_VALUE);
      files_.push_back(FileIndexOf(copies_.back().second));
    }
  }
  ~HeldTargets() {
    for (const HANDLE holder : holders_) ::CloseHandle(holder);
  }
  // The reader of one target lets it go.
  void Release(int i) {
    ::CloseHandle(holders_[i]);
    holders_[i] = INVALID_HANDLE_VALUE;
  }
  std::uint64_t FileIndex(int i) const { return files_[i]; }
  HeldTargets(const HeldTargets&) = delete;
  HeldTargets& operator=(const HeldTargets&) = delete;

  const std::vector<std::pair<std::string, std::string>>& copies() const {
    return copies_;
  }
  // Each target has its source's content and is the file it was: written
  // in place.
  void ExpectWrittenInPlace() const {
    for (int i = 0; i < kCopies; ++i) {
      EXPECT_EQ(ReadFile(copies_[i].second), "content " + std::to_string(i));
      EXPECT_EQ(FileIndexOf(copies_[i].second), files_[i]);
    }
  }

 private:
  std::vector<std::pair<std::string, std::string>> copies_;
  std::vector<HANDLE> holders_;
  std::vector<std::uint64_t> files_;
};

double Seconds(const std::function<void()>& run) {
  LARGE_INTEGER frequency;
  LARGE_INTEGER start;
  LARGE_INTEGER end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  run();
  ::QueryPerformanceCounter(&end);
  return static_cast<double>(end.QuadPart - start.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// The median of the ratios and their lowest and highest, as one line.
std::string RatioLine(std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  const double median =
      n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  char line[96];
  std::snprintf(line, sizeof line, "median %.2f, rounds %.2f to %.2f", median,
                ratios.front(), ratios.back());
  return line;
}

// Targets that another program holds open, sharing reading, writing and
// deletion: each is written in place at once, as CopyFileA writes it,
// however long the holder keeps it, by a batch and by one copy at a time.
// The time of each is told beside CopyFileA's onto as many held targets,
// in rounds taken in turns; what is asserted is the answers and contents.
TEST_F(Win32BatchTest, TargetsHeldByAnotherProgramAreWrittenInPlaceAtOnce) {
  constexpr int kRounds = 7;
  ScratchFolder folder;
  const std::string sources = folder / "in";
  tw_test::MakeFolder(sources);
  for (int i = 0; i < HeldTargets::kCopies; ++i)
    WriteFile(sources + "\\s" + std::to_string(i),
              "content " + std::to_string(i));
  enum Way { kBatch, kOneAtATime, kSystem, kWays };
  const char* const way_names[kWays] = {"batch", "one", "system"};
  std::vector<double> ratios[kSystem];
  for (int round = 0; round < kRounds; ++round) {
    double seconds[kWays] = {};
    for (int turn = 0; turn < kWays; ++turn) {
      const int way = (turn + round) % kWays;
      const HeldTargets held(sources,
                             folder / (way_names[way] + std::to_string(round)));
      std::vector<std::uint32_t> answers;
      seconds[way] = Seconds([&] {
        if (way == kBatch) answers = RunBatch(held.copies());
        for (const auto& [from, to] : held.copies()) {
          if (way == kOneAtATime)
            answers.push_back(
                tw::ErrorNumber(tw::NativeFileSystem()
                                    .Copy(from.c_str(), to.c_str(), false)
                                    .error));
          if (way == kSystem)
            answers.push_back(
                ::CopyFileA(from.c_str(), to.c_str(), FALSE) ? 0u : 1u);
        }
      });
      EXPECT_EQ(answers, std::vector<std::uint32_t>(HeldTargets::kCopies, 0u));
      held.ExpectWrittenInPlace();
      EXPECT_TRUE(Temporaries(folder / (way_names[way] + std::to_string(round)))
                      .empty());
    }
    ratios[kBatch].push_back(seconds[kBatch] / seconds[kSystem]);
    ratios[kOneAtATime].push_back(seconds[kOneAtATime] / seconds[kSystem]);
  }
  std::printf(
      "%d held targets, time over CopyFileA's in %d rounds: batch %s; one at "
      "a time %s\n",
      HeldTargets::kCopies, kRounds, RatioLine(ratios[kBatch]).c_str(),
      RatioLine(ratios[kOneAtATime]).c_str());
}

// The looks made ahead, on the batch's own thread, at the last target of
// the batch below.
std::atomic<int> looks_at_last_target{0};
std::wstring last_target;

HANDLE WINAPI CountsLooksAtLastTarget(LPCWSTR name, DWORD access, DWORD share,
                                      LPSECURITY_ATTRIBUTES security,
                                      DWORD disposition, DWORD flags,
                                      HANDLE model) {
  if (access == (GENERIC_WRITE | DELETE) &&
      ::GetCurrentThreadId() != batch_caller && last_target == name)
    ++looks_at_last_target;
  return tw::win32::DefaultSystemCalls().CreateFileW(
      name, access, share, security, disposition, flags, model);
}

// Once the batch has met a target held by a standing reader, the copies
// after it look for one ahead and are left to their turn, when they look
// again: a reader gone meanwhile leaves its target to be replaced whole, as
// one copy at a time replaces it; one still there has its target written
// in place from the source, as a temporary would have been written into
// it, a source longer than the batch's buffer as well.
TEST_F(Win32BatchTest, ACopyLeftToItsTurnByAStandingReaderLooksAgain) {
  constexpr int kReleased = 40;  // and the four after it
  constexpr int kLong = 45;      // and the last
  const int last = HeldTargets::kCopies - 1;
  ScratchFolder folder;
  const std::string sources = folder / "in";
  tw_test::MakeFolder(sources);
  auto content = [](int i) {
    return i == kLong || i == HeldTargets::kCopies - 1
               ? std::string(300 * 1024, static_cast<char>('a' + i % 26)) +
                     std::to_string(i)
               : "content " + std::to_string(i);
  };
  for (int i = 0; i < HeldTargets::kCopies; ++i)
    WriteFile(sources + "\\s" + std::to_string(i), content(i));
  HeldTargets held(sources, folder / "out");
  last_target = tw::win32::WidePath(held.copies()[last].second.c_str());
  looks_at_last_target = 0;
  ActiveSystemCalls().CreateFileW = CountsLooksAtLastTarget;
  const std::vector<std::uint32_t> answers = RunBatch(held.copies(), [&] {
    for (int waited = 0; waited < 10000 && looks_at_last_target == 0; ++waited)
      ::Sleep(1);
    ASSERT_EQ(looks_at_last_target, 1);
    for (int i = kReleased; i < kLong; ++i) held.Release(i);
  });
  EXPECT_EQ(answers, std::vector<std::uint32_t>(HeldTargets::kCopies, 0u));
  for (int i = 0; i < HeldTargets::kCopies; ++i) {
    const std::string& target = held.copies()[i].second;
    // Compared whole, without the long contents in a failure's text.
    EXPECT_TRUE(ReadFile(target) == content(i)) << target;
    const bool released = i >= kReleased && i < kLong;
    EXPECT_EQ(FileIndexOf(target) == held.FileIndex(i), !released) << target;
  }
  EXPECT_TRUE(Temporaries(folder / "out").empty());
}

// Sources s0, s1, ... holding "content 0", "content 1", ..., each copied
// to out\t0, out\t1, ... of the same folder.
std::vector<std::pair<std::string, std::string>> CopiesIntoOut(
    const ScratchFolder& folder, int count) {
  tw_test::MakeFolder(folder / "out");
  std::vector<std::pair<std::string, std::string>> copies;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    WriteFile(folder / ("s" + n), "content " + n);
    copies.emplace_back(folder / ("s" + n), folder / ("out\\t" + n));
  }
  return copies;
}

// A durable batch's flushes are made in groups; whatever the batch's size
// against the group and the window, each copy is flushed and named, and
// none waits for a group that never fills.
TEST_F(Win32BatchTest, DurableBatchesOfEverySizeNameEveryCopy) {
  tw::ChooseDurability(tw::Durability::kOn);
  for (const int copies_told : {8, 9, 15, 16, 17, 33, 41}) {
    SCOPED_TRACE(copies_told);
    ScratchFolder folder;
    const auto copies = CopiesIntoOut(folder, copies_told);
    writes.handles.clear();
    ActiveSystemCalls().WriteFile = WriteNoted;
    ActiveSystemCalls().FlushFileBuffers = FlushNoted;
    EXPECT_EQ(RunBatch(copies), std::vector<std::uint32_t>(copies.size(), 0u));
    tw_test::PutSystemCallsBack();
    for (int i = 0; i < copies_told; ++i)
      EXPECT_EQ(ReadFile(copies[i].second), "content " + std::to_string(i));
    // A handle's value may serve a later temporary once closed.
    EXPECT_FALSE(writes.handles.empty());
    for (const auto& [handle, flushed] : writes.handles) EXPECT_TRUE(flushed);
  }
  tw::ChooseDurability(tw::Durability::kByDefault);
}

// Flushes made on the calling thread; every other thread's fails.
std::atomic<int> flushed_by_caller{0};

BOOL WINAPI FlushFailsAhead(HANDLE file) {
  if (::GetCurrentThreadId() != batch_caller) {
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
  }
  ++flushed_by_caller;
  return tw::win32::DefaultSystemCalls().FlushFileBuffers(file);
}

// A durable batch whose temporaries cannot be flushed ahead names none of
// them: the copy whose flush failed, and every one after it, is made again
// at its naming, flushed there, and answers as that copy answers.
TEST_F(Win32BatchTest, ACopyWhoseFlushAheadFailsIsMadeAgainAtItsNaming) {
  constexpr int kCopies = 40;
  tw::ChooseDurability(tw::Durability::kOn);
  ScratchFolder folder;
  const auto copies = CopiesIntoOut(folder, kCopies);
  flushed_by_caller = 0;
  ActiveSystemCalls().FlushFileBuffers = FlushFailsAhead;
  const std::vector<std::uint32_t> answers = RunBatch(copies);
  tw_test::PutSystemCallsBack();
  tw::ChooseDurability(tw::Durability::kByDefault);
  EXPECT_EQ(answers, std::vector<std::uint32_t>(kCopies, 0u));
  for (int i = 0; i < kCopies; ++i)
    EXPECT_EQ(ReadFile(copies[i].second), "content " + std::to_string(i));
  // Each copy's temporary, and no more than the target folder besides.
  EXPECT_GE(flushed_by_caller, kCopies);
  EXPECT_LE(flushed_by_caller, kCopies + 1);
  EXPECT_TRUE(Temporaries(folder / "out").empty());
}

// A temporary written ahead is held open until its naming: no other
// program can remove it meanwhile.
TEST_F(Win32BatchTest, ALiveTemporaryCannotBeRemovedByAnotherProgram) {
  constexpr int kCopies = 20;
  ScratchFolder folder;
  const auto copies = CopiesIntoOut(folder, kCopies);
  std::size_t tried = 0;
  const std::vector<std::uint32_t> answers = RunBatch(copies, [&] {
    ASSERT_TRUE(WrittenAhead(kCopies));
    for (const std::string& name : Temporaries(folder / "out")) {
      ++tried;
      EXPECT_FALSE(::DeleteFileA((folder / ("out\\" + name)).c_str()));
      EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
  });
  EXPECT_GT(tried, 0u);
  EXPECT_EQ(answers, std::vector<std::uint32_t>(kCopies, 0u));
  for (int i = 0; i < kCopies; ++i)
    EXPECT_EQ(ReadFile(copies[i].second), "content " + std::to_string(i));
}

// Two programs copying a onto b and b onto a at the same moment: every
// copy answers as CopyFileA's would, and neither waits long on the other.
TEST_F(Win32BatchTest, TwoBatchesCopyingEachWayAtOnceNeitherWaits) {
  constexpr int kCopies = 10;
  ScratchFolder folder;
  tw_test::MakeFolder(folder / "a");
  tw_test::MakeFolder(folder / "b");
  std::vector<std::pair<std::string, std::string>> there;
  std::vector<std::pair<std::string, std::string>> back;
  for (int i = 0; i < kCopies; ++i) {
    const std::string n = std::to_string(i);
    WriteFile(folder / ("a\\f" + n), "a " + n);
    WriteFile(folder / ("b\\f" + n), "b " + n);
    there.emplace_back(folder / ("a\\f" + n), folder / ("b\\f" + n));
    back.emplace_back(folder / ("b\\f" + n), folder / ("a\\f" + n));
  }
  std::vector<std::uint32_t> back_answers;
  std::thread other([&] { back_answers = RunBatch(back); });
  const std::vector<std::uint32_t> there_answers = RunBatch(there);
  other.join();
  EXPECT_EQ(there_answers, std::vector<std::uint32_t>(kCopies, 0u));
  EXPECT_EQ(back_answers, std::vector<std::uint32_t>(kCopies, 0u));
  for (int i = 0; i < kCopies; ++i) {
    const std::string n = std::to_string(i);
    const std::string a = ReadFile(folder / ("a\\f" + n));
    EXPECT_TRUE(a == "a " + n || a == "b " + n) << a;
  }
}

// ---- Kills
// -------------------------------------------------------------------------

// A copy killed at each of its steps leaves the target old and whole until
// the rename and new and whole from it, in a folder past MAX_PATH as well;
// what it leaves beside the target the next copy into the folder removes.
TEST_F(Win32CopyTest, AKillAtEachStepLeavesAWholeTargetAndNoLeftover) {
  const std::string content = Pattern(700 * 1024, 4);
  for (bool deep : {false, true})
    for (const NamedStep& step : kNamedSteps) {
      SCOPED_TRACE(testing::Message() << step.name << ", deep " << deep);
      const bool replaced = step.step == CopyStep::kReplaced;
      const TargetFolder folder(deep);
      WriteAt(folder / "s.txt", content);
      WriteAt(folder / "t.txt", kOldTarget);
      {
        Child child(std::string("kill ") + step.name + " \"" +
                    (folder / "s.txt") + "\" \"" + (folder / "t.txt") + "\"");
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.Wait(), kKilled);
      }
      EXPECT_EQ(ReadAt(folder / "t.txt"), replaced ? content : kOldTarget);
      EXPECT_EQ(Temporaries(folder.path()).size(), replaced ? 0u : 1u);

      WriteAt(folder / "other.txt", "other");
      EXPECT_EQ(Copy(folder / "other.txt", folder / "copy.txt"), 0u);
      EXPECT_TRUE(Temporaries(folder.path()).empty());
      EXPECT_EQ(ReadAt(folder / "t.txt"), replaced ? content : kOldTarget);
    }
}

void SetLongAgo(const std::string& path) {
  const HANDLE file =
      ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SYSTEMTIME long_ago{};
  long_ago.wYear = 2001;
  long_ago.wMonth = 1;
  long_ago.wDay = 1;
  FILETIME when;
  ::SystemTimeToFileTime(&long_ago, &when);
  EXPECT_TRUE(::SetFileTime(file, &when, &when, &when));
  ::CloseHandle(file);
}

// A process id and its start mean something only on the machine that gave
// them: a temporary another machine made (a network folder's other host,
// another Wine prefix) is kept, whatever this machine knows of that id; one
// of this machine's whose process has ended is removed.
TEST_F(Win32CopyTest, TheSweepLeavesAnotherMachinesTemporariesAlone) {
  ScratchFolder folder;
  tw::ProcessIdentity ended;
  {
    Child child("hold");
    ASSERT_TRUE(child.started());
    ended = child.identity();
    EXPECT_NE(child.Kill(), static_cast<DWORD>(STILL_ACTIVE));
  }
  tw::ProcessIdentity elsewhere = ended;
  elsewhere.on.machine ^= 1;
  const std::string here = tw::TemporaryName(ended, 1);
  const std::string there = tw::TemporaryName(elsewhere, 2);
  WriteFile(folder / here, "this machine's, its process ended");
  WriteFile(folder / there, "another machine's");
  WriteFile(folder / "s.txt", "s");
  EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), 0u);
  EXPECT_FALSE(tw_test::Exists(folder / here));
  EXPECT_EQ(ReadFile(folder / there), "another machine's");
}

// A temporary is removed only once the process its name gives is gone, and
// only when it is a file named exactly as a temporary is named. A process
// that has its maker's id but started at another time is not the maker.
TEST_F(Win32CopyTest, TheSweepRemovesOnlyTemporariesOfProcessesThatAreGone) {
  ScratchFolder folder;
  Child holder("hold");
  ASSERT_TRUE(holder.started());
  const tw::ProcessIdentity alive = holder.identity();
  ASSERT_NE(alive.start, 0u);
  const tw::ProcessIdentity self = tw::ThisProcess();
  const std::string held = tw::TemporaryName(alive, 1);
  const std::string own = tw::TemporaryName(self, 0xabc);
  const std::string folder_named = tw::TemporaryName({alive.id + 1, 1}, 2);
  const std::string before_holder =
      tw::TemporaryName({alive.id, alive.start - 1}, 3);
  const std::string before_self =
      tw::TemporaryName({self.id, self.start - 1}, 4);
  // A maker whose start was not told may be the process that has its id.
  const std::string start_untold = tw::TemporaryName({alive.id, 0}, 5);
  // Spelled as temporaries once were: once the holder is gone, only a
  // user's own file can have this name.
  const std::string old_spelling =
      ".tarnwick-" + std::to_string(alive.id) + "-1.tmp";
  WriteFile(folder / held, "held");
  // A copy sets its temporary's last-write time to the source's before the
  // rename; Wine tells that as the creation time too.
  SetLongAgo(folder / held);
  WriteFile(folder / own, "own");
  WriteFile(folder / start_untold, "held, its start untold");
  WriteFile(folder / before_holder, "left by an earlier process of that id");
  WriteFile(folder / before_self, "left by an earlier process of this id");
  tw_test::MakeFolder(folder / folder_named);
  WriteFile(folder / ".tarnwick-x-1.tmp", "not a temporary's name");
  WriteFile(folder / old_spelling, "a user's file");
  WriteFile(folder / "s.txt", "s");

  EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), 0u);
  EXPECT_EQ(ReadFile(folder / held), "held");
  EXPECT_EQ(ReadFile(folder / own), "own");
  EXPECT_EQ(ReadFile(folder / start_untold), "held, its start untold");
  EXPECT_FALSE(tw_test::Exists(folder / before_holder));
  EXPECT_FALSE(tw_test::Exists(folder / before_self));
  EXPECT_TRUE(tw_test::IsFolder(folder / folder_named));
  EXPECT_EQ(ReadFile(folder / ".tarnwick-x-1.tmp"), "not a temporary's name");
  EXPECT_EQ(ReadFile(folder / old_spelling), "a user's file");

  EXPECT_NE(holder.Kill(), static_cast<DWORD>(STILL_ACTIVE));
  tw::ForgetLeftoverLooks();
  EXPECT_EQ(Copy(folder / "s.txt", folder / "t.txt"), 0u);
  EXPECT_FALSE(tw_test::Exists(folder / held));
  EXPECT_FALSE(tw_test::Exists(folder / start_untold));
  EXPECT_EQ(ReadFile(folder / own), "own");
  EXPECT_TRUE(tw_test::IsFolder(folder / folder_named));
  EXPECT_EQ(ReadFile(folder / old_spelling), "a user's file");
}

constexpr char kRefused[] = "<refused>";

// How much of each end of the target the reader reads.
constexpr DWORD kEndBytes = 4096;

// The first and last kEndBytes of a file's content.
std::string EndsOf(const std::string& content) {
  return content.substr(0, kEndBytes) +
         content.substr(content.size() - kEndBytes);
}

// What a reader sees of the target, opened as most programs open what they
// read: without sharing deletion, so that a handle with delete access (the
// one a rename is made through, until it is closed) refuses the open with
// 32. It reads both ends of the file, as a program that looks at a header
// and a trailer does, so that its hold is brief whatever the machine's
// load: a target being written in place shows the new bytes at its head and
// the old ones, or a length that is neither file's, at its tail.
std::string ReadEnds(const std::string& path) {
  const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return ::GetLastError() == ERROR_SHARING_VIOLATION ? kRefused
                                                       : "<not opened>";
  std::string ends(2 * kEndBytes, '\0');
  DWORD head = 0;
  DWORD tail = 0;
  LARGE_INTEGER size{};
  const bool read =
      ::GetFileSizeEx(file, &size) && size.QuadPart >= kEndBytes &&
      ::ReadFile(file, &ends[0], kEndBytes, &head, nullptr) &&
      [&] {
        LARGE_INTEGER at;
        at.QuadPart = size.QuadPart - kEndBytes;
        return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
      }() &&
      ::ReadFile(file, &ends[kEndBytes], kEndBytes, &tail, nullptr);
  ::CloseHandle(file);
  return read && head == kEndBytes && tail == kEndBytes ? ends : "<short>";
}

struct ReadCounts {
  int reads = 0;
  int torn = 0;     // opened, and neither file whole; or not there at all
  int refused = 0;  // the open refused for a moment (32)
  int copies_failed = 0;
};

// A reader thread reads the target while this one copies two files onto it
// in turn, with this backend's copy or the system's.
ReadCounts ReadWhileCopying(bool system) {
  const std::string first = Pattern(1 << 20, 7);
  const std::string second = Pattern(768 << 10, 8);
  ScratchFolder folder;
  WriteFile(folder / "a.bin", first);
  WriteFile(folder / "b.bin", second);
  const std::string target = folder / "t.bin";
  WriteFile(target, first);
  ReadCounts counts;
  std::atomic<bool> done{false};
  const std::string first_ends = EndsOf(first);
  const std::string second_ends = EndsOf(second);
  std::thread reader([&] {
    while (!done) {
      const std::string seen = ReadEnds(target);
      ++counts.reads;
      if (seen == kRefused)
        ++counts.refused;
      else if (seen != first_ends && seen != second_ends)
        ++counts.torn;
      ::Sleep(1);  // room between two reads for a rename to find
    }
  });
  for (int copy = 0; copy < 60; ++copy) {
    const std::string source = folder / (copy % 2 == 0 ? "b.bin" : "a.bin");
    const bool copied =
        system ? ::CopyFileA(source.c_str(), target.c_str(), FALSE) != 0
               : tw::NativeFileSystem()
                     .Copy(source.c_str(), target.c_str(), false)
                     .Succeeded();
    if (!copied) ++counts.copies_failed;
  }
  done = true;
  reader.join();
  return counts;
}

// Readers of the system's CopyFileA's target saw it half-written; readers of
// this backend's see the old file or the new one. Counted side by side.
TEST_F(Win32CopyTest, AReaderSeesTheOldTargetOrTheNewNeverHalf) {
  const ReadCounts ours = ReadWhileCopying(false);
  const ReadCounts system = ReadWhileCopying(true);
  for (const auto& [copy, counts] :
       {std::pair{"this backend's copy", ours},
        std::pair{"the system's CopyFileA", system}})
    std::printf(
        "a reader during 60 copies by %s: %d reads, %d torn, %d refused for "
        "a moment; %d copies failed\n",
        copy, counts.reads, counts.torn, counts.refused, counts.copies_failed);
  EXPECT_GT(ours.reads - ours.refused, 0);
  EXPECT_EQ(ours.torn, 0);
}

std::uint64_t SizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
    return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
         data.nFileSizeLow;
}

struct KillCounts {
  int torn = 0;  // neither the old target nor one of the sources, whole
  int old_targets = 0;
  int new_targets = 0;
  int left = 0;  // temporaries beside the target after the kill
  int left_after_sweep = 0;
};

// Kills of a child copying two large files in turn onto one target, each at
// a random moment once the first copy is under way (a temporary is there,
// or the target has changed).
KillCounts RandomKills(const char* mode, int rounds, std::mt19937& random) {
  const std::string first = Pattern(24 << 20, 5);
  const std::string second = Pattern(16 << 20, 6);
  KillCounts counts;
  ScratchFolder folder;
  WriteFile(folder / "a.bin", first);
  WriteFile(folder / "b.bin", second);
  WriteFile(folder / "small.txt", "s");
  const std::string target = folder / "t.bin";
  std::uniform_int_distribution<DWORD> after(0, 200);  // ms
  for (int round = 0; round < rounds; ++round) {
    WriteFile(target, kOldTarget);
    {
      Child child(std::string(mode) + " \"" + (folder / "a.bin") + "\" \"" +
                  (folder / "b.bin") + "\" \"" + target + "\"");
      if (!child.started()) return counts;
      const DWORD started = ::GetTickCount();
      while (Temporaries(folder.path()).empty() &&
             SizeOf(target) == sizeof kOldTarget - 1 &&
             ::GetTickCount() - started < kChildTimeout &&
             child.Wait(1) == STILL_ACTIVE) {
      }
      EXPECT_EQ(child.Wait(after(random)), static_cast<DWORD>(STILL_ACTIVE));
      child.Kill();
    }
    const std::string now = ReadFile(target);
    if (now == kOldTarget)
      ++counts.old_targets;
    else if (now == first || now == second)
      ++counts.new_targets;
    else
      ++counts.torn;
    counts.left += static_cast<int>(Temporaries(folder.path()).size());
    tw::ForgetLeftoverLooks();
    EXPECT_EQ(
        tw::NativeFileSystem().Copy((folder / "small.txt").c_str(),
                                    (folder / "small-copy.txt").c_str(), false),
        tw::win32_error::kNone);
    counts.left_after_sweep +=
        static_cast<int>(Temporaries(folder.path()).size());
  }
  return counts;
}

void Print(const char* copy, int rounds, const KillCounts& counts) {
  std::printf(
      "random kills of %s replacing a 16/24 MiB file: %d kills, %d targets "
      "torn, %d old, %d new; %d temporaries left, %d after the next copy\n",
      copy, rounds, counts.torn, counts.old_targets, counts.new_targets,
      counts.left, counts.left_after_sweep);
}

// The same kills of the system's CopyFileA, which writes in place, are
// counted beside them in the same run; only this backend's are judged.
TEST_F(Win32CopyTest, RandomKillsLeaveAWholeTargetAndTheNextCopySweeps) {
  constexpr int kRounds = 16;
  const unsigned seed = std::random_device{}();
  std::printf("random kills: seed %u\n", seed);
  std::mt19937 random(seed);
  const KillCounts ours = RandomKills("loop", kRounds, random);
  const KillCounts system = RandomKills("loop-system", kRounds, random);
  Print("this backend's copy", kRounds, ours);
  Print("the system's CopyFileA", kRounds, system);
  EXPECT_EQ(ours.torn, 0);
  EXPECT_EQ(ours.left_after_sweep, 0);
}

}  // namespace
