// The POSIX backend's errno values in the two Windows numberings, held to
// what the systems themselves say: each cause is met for real (a missing
// file opened, a full folder removed, /dev/full written) or, where no call
// here can meet it, found by the host's own wording of it, and what the
// backend answers for the errno the host gave is what Windows says for the
// same cause: GetLastError's number and msvcrt's errno. A refusal with no
// call behind it carries the errno a real call gives for its cause.
#include "platform/posix/posix_errors.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/platform.h"
#include "support/scratch.h"

namespace tw::posix {
namespace {

// The causes a test can meet.
enum class Cause {
  kMissingFile,
  kMissingFolderOnTheWay,
  kFileOnTheWay,
  kExistingFolder,
  kFolderNotEmpty,
  kNameTooLong,
  kFolderOpenedForWriting,
  kNoRightToRun,
  kHardLinkToAFolder,
  kReadOnlyFileSystem,
  kDeviceFull,
  kQuotaMet,
  kFileTooBig,
  kNoMemory,
  kRootRemoved,
  kRunningProgramWritten,
  kBadOffset,
  kLinkLoop,
  kTooManyOpen,
  kOtherFileSystem,
  kCanceled,
  kBrokenPipe,
  kFifoWithoutReader,
  kInputOutput,
  kOutOfRange,
  kNotSupported,
};

// What the host said for a cause met: its errno, and the path the call was
// given when it took one.
struct Said {
  int error = 0;
  std::string path;
};

// The errno the host's own words (in the C locale) name: the causes no call
// here can meet, a read-only file system or a disk error, are found by what
// the host calls them rather than by the <errno.h> name the table uses.
int ErrnoWorded(const char* words) {
  const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  int found = 0;
  for (int error = 1; error < 4096 && found == 0; ++error)
    if (std::string(::strerror_l(error, c_locale)) == words) found = error;
  ::freelocale(c_locale);
  return found;
}

// The errno of a call that returned -1, else 0: a call that did not fail
// met no cause.
int Failed(long result) { return result == -1 ? errno : 0; }

class CausesMet {
 public:
  CausesMet() {
    tw_test::WriteFile(At("file"), "x");
    tw_test::WriteFile(At("unrunnable"), "#!/bin/sh\n");
    ::chmod(At("unrunnable").c_str(), 0644);
    tw_test::MakeFolder(At("folder"));
    tw_test::MakeFolder(At("full"));
    tw_test::WriteFile(At("full/inside"), "x");
    ::symlink("loop", At("loop").c_str());
    ::mkfifo(At("fifo").c_str(), 0600);
  }

  std::string At(const std::string& name) const {
    return scratch_.path() + "/" + name;
  }

  Said Meet(Cause cause) const {
    switch (cause) {
      case Cause::kMissingFile:
        return Open(At("missing"), O_RDONLY);
      case Cause::kMissingFolderOnTheWay:
        return Open(At("none/missing"), O_RDONLY);
      case Cause::kFileOnTheWay:
        return Open(At("file/missing"), O_RDONLY);
      case Cause::kExistingFolder:
        return {Failed(::mkdir(At("folder").c_str(), 0755)), At("folder")};
      case Cause::kFolderNotEmpty:
        return {Failed(::rmdir(At("full").c_str())), At("full")};
      case Cause::kNameTooLong:
        return Open(At(std::string(300, 'n')), O_RDONLY);
      case Cause::kFolderOpenedForWriting:
        return Open(At("folder"), O_WRONLY);
      case Cause::kNoRightToRun:
        // Refused even to root, which may run only what someone may run.
        return {Failed(::access(At("unrunnable").c_str(), X_OK)),
                At("unrunnable")};
      case Cause::kHardLinkToAFolder:
        return {Failed(::link(At("folder").c_str(), At("linked").c_str())),
                At("linked")};
      case Cause::kReadOnlyFileSystem:
        return {ErrnoWorded("Read-only file system"), ""};
      case Cause::kDeviceFull:
        return Written("/dev/full");
      case Cause::kQuotaMet:
        return {ErrnoWorded("Disk quota exceeded"), ""};
      case Cause::kFileTooBig:
        return BeyondTheSizeLimit();
      case Cause::kNoMemory: {
        void* const mapped = ::mmap(nullptr, std::size_t{1} << 62, PROT_READ,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) ::munmap(mapped, std::size_t{1} << 62);
        return {mapped == MAP_FAILED ? errno : 0, ""};
      }
      case Cause::kRootRemoved:
        return {Failed(::rmdir("/")), "/"};
      case Cause::kRunningProgramWritten:
        return {ErrnoWorded("Text file busy"), ""};
      case Cause::kBadOffset: {
        const int file = ::open(At("file").c_str(), O_RDONLY);
        const int error = Failed(::lseek(file, -1, SEEK_SET));
        ::close(file);
        return {error, ""};
      }
      case Cause::kLinkLoop:
        return Open(At("loop"), O_RDONLY);
      case Cause::kTooManyOpen:
        return WithNoDescriptorLeft();
      case Cause::kOtherFileSystem:
        return AcrossFileSystems();
      case Cause::kCanceled:
        return {ErrnoWorded("Operation canceled"), ""};
      case Cause::kBrokenPipe:
        return IntoABrokenPipe();
      case Cause::kFifoWithoutReader:
        return Open(At("fifo"), O_WRONLY | O_NONBLOCK);
      case Cause::kInputOutput:
        return {ErrnoWorded("Input/output error"), ""};
      case Cause::kOutOfRange:
        return {ErrnoWorded("Numerical result out of range"), ""};
      case Cause::kNotSupported:
        return {ErrnoWorded("Operation not supported"), ""};
    }
    return {};
  }

 private:
  static Said Open(const std::string& path, int flags) {
    const int opened = ::open(path.c_str(), flags);
    const int error = opened == -1 ? errno : 0;
    if (opened != -1) ::close(opened);
    return {error, path};
  }

  static Said Written(const std::string& path) {
    const int file = ::open(path.c_str(), O_WRONLY);
    const int error = Failed(::write(file, "x", 1));
    ::close(file);
    return {error, path};
  }

  Said BeyondTheSizeLimit() const {
    rlimit kept{};
    ::getrlimit(RLIMIT_FSIZE, &kept);
    const auto kept_signal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = kept;
    small.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int file = ::open(At("big").c_str(), O_WRONLY | O_CREAT, 0644);
    const int error = Failed(::pwrite(file, "x", 1, 4096));
    ::close(file);
    ::setrlimit(RLIMIT_FSIZE, &kept);
    ::signal(SIGXFSZ, kept_signal);
    return {error, At("big")};
  }

  Said WithNoDescriptorLeft() const {
    rlimit kept{};
    ::getrlimit(RLIMIT_NOFILE, &kept);
    rlimit none = kept;
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_NOFILE, &none);
    const Said said = Open(At("file"), O_RDONLY);
    ::setrlimit(RLIMIT_NOFILE, &kept);
    return said;
  }

  Said AcrossFileSystems() const {
    struct stat here;
    struct stat there;
    if (::stat(scratch_.path().c_str(), &here) != 0 ||
        ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
      return {};  // no second file system at hand: not met
    const std::string away =
        "/dev/shm/tarnwick-errno-" + std::to_string(::getpid());
    const int error = Failed(::rename(At("file").c_str(), away.c_str()));
    if (error == 0) ::rename(away.c_str(), At("file").c_str());
    return {error, At("file")};
  }

  static Said IntoABrokenPipe() {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    ::close(ends[0]);
    const auto kept_signal = ::signal(SIGPIPE, SIG_IGN);
    const int error = Failed(::write(ends[1], "x", 1));
    ::signal(SIGPIPE, kept_signal);
    ::close(ends[1]);
    return {error, ""};
  }

  tw_test::ScratchFolder scratch_;
};

// What a Windows call answers for a cause: GetLastError's number, what
// the number alone says when the host's errno cannot tell a missing file
// from a missing folder on the way, and msvcrt's errno.
struct CauseRow {
  const char* label;
  Cause cause;
  std::uint32_t win32;           // Win32Failure, with the call's path
  std::uint32_t win32_of_errno;  // Win32FromErrno, the errno alone
  int runtime;                   // RuntimeFromErrno
  bool may_be_unmet = false;     // met only where the machine allows
};

// The numbers are Windows' own: winerror.h's ERROR_* and msvcrt's errno.h.
const CauseRow kCauseRows[] = {
    {"MissingFile", Cause::kMissingFile, 2, 2, 2},  // FILE_NOT_FOUND, ENOENT
    {"MissingFolderOnTheWay", Cause::kMissingFolderOnTheWay, 3, 2,
     2},                                                  // PATH_NOT_FOUND
    {"FileOnTheWay", Cause::kFileOnTheWay, 3, 3, 2},      // PATH_NOT_FOUND
    {"ExistingFolder", Cause::kExistingFolder, 183, 183,  // ALREADY_EXISTS
     17},                                                 // EEXIST
    {"FolderNotEmpty", Cause::kFolderNotEmpty, 145, 145,  // DIR_NOT_EMPTY
     41},                                                 // ENOTEMPTY
    {"NameTooLong", Cause::kNameTooLong, 206, 206,  // FILENAME_EXCED_RANGE
     38},                                           // ENAMETOOLONG
    {"FolderOpenedForWriting", Cause::kFolderOpenedForWriting, 5, 5,
     13},                                              // ACCESS_DENIED
    {"NoRightToRun", Cause::kNoRightToRun, 5, 5, 13},  // EACCES
    {"HardLinkToAFolder", Cause::kHardLinkToAFolder, 5, 5, 13},
    {"ReadOnlyFileSystem", Cause::kReadOnlyFileSystem, 5, 5, 13},
    {"DeviceFull", Cause::kDeviceFull, 112, 112, 28},  // DISK_FULL, ENOSPC
    {"QuotaMet", Cause::kQuotaMet, 112, 112, 28},
    {"FileTooBig", Cause::kFileTooBig, 112, 112, 27},  // EFBIG
    {"NoMemory", Cause::kNoMemory, 8, 8, 12},     // NOT_ENOUGH_MEMORY, ENOMEM
    {"RootRemoved", Cause::kRootRemoved, 32, 32,  // SHARING_VIOLATION
     13},                                         // msvcrt's EACCES for it
    {"RunningProgramWritten", Cause::kRunningProgramWritten, 32, 32, 13},
    {"BadOffset", Cause::kBadOffset, 87, 87, 22},  // INVALID_PARAMETER
    {"LinkLoop", Cause::kLinkLoop, 1921, 1921,     // CANT_RESOLVE_FILENAME
     22},                                          // EINVAL
    {"TooManyOpen", Cause::kTooManyOpen, 4, 4,     // TOO_MANY_OPEN_FILES
     24},                                          // EMFILE
    {"OtherFileSystem", Cause::kOtherFileSystem, 17, 17,  // NOT_SAME_DEVICE
     18, true},                                           // EXDEV
    {"Canceled", Cause::kCanceled, 1235, 1235, 22},       // REQUEST_ABORTED
    // Causes Windows has no number of its own for: a general failure, and
    // in msvcrt's numbering the errno itself where its classic range (1 to
    // 34) numbers it as the host does, else EINVAL.
    {"BrokenPipe", Cause::kBrokenPipe, 31, 31, 32},  // GEN_FAILURE, EPIPE
    {"FifoWithoutReader", Cause::kFifoWithoutReader, 31, 31, 6},  // ENXIO
    {"InputOutput", Cause::kInputOutput, 31, 31, 5},              // EIO
    {"OutOfRange", Cause::kOutOfRange, 31, 31, 34},               // ERANGE
    {"NotSupported", Cause::kNotSupported, 31, 31, 22},
};

void PrintTo(const CauseRow& row, std::ostream* out) { *out << row.label; }

class CausesInWindowsNumbers : public ::testing::TestWithParam<CauseRow> {
 protected:
  CausesMet world_;
};

TEST_P(CausesInWindowsNumbers, AreWhatWindowsSaysForThem) {
  const CauseRow& row = GetParam();
  const Said said = world_.Meet(row.cause);
  if (said.error == 0 && row.may_be_unmet)
    GTEST_SKIP() << "this machine cannot meet the cause";
  ASSERT_NE(said.error, 0) << "the cause was not met";
  SCOPED_TRACE(testing::Message() << "errno " << said.error << " ("
                                  << ::strerror(said.error) << ")");

  const Win32Result failure = Win32Failure(said.error, said.path);
  EXPECT_EQ(ErrorNumber(failure.error), row.win32);
  EXPECT_EQ(failure.Cause().native, said.error);
  const Win32Result of_errno = Win32FromErrno(said.error);
  EXPECT_EQ(ErrorNumber(of_errno.error), row.win32_of_errno);
  EXPECT_EQ(ErrorNumber(of_errno.Cause().win32), row.win32_of_errno);
  EXPECT_EQ(of_errno.Cause().native, said.error);

  const RuntimeResult runtime = RuntimeFromErrno(said.error);
  EXPECT_EQ(ErrorNumber(runtime.error), row.runtime);
  EXPECT_EQ(runtime.Cause().native, said.error);
}

INSTANTIATE_TEST_SUITE_P(Met, CausesInWindowsNumbers,
                         ::testing::ValuesIn(kCauseRows),
                         [](const auto& param) { return param.param.label; });

TEST(NoError, IsNoneInEitherNumbering) {
  EXPECT_EQ(Win32FromErrno(0), win32_error::kNone);
  EXPECT_EQ(Win32FromErrno(0).native, 0);
  EXPECT_EQ(Win32Refusal(win32_error::kNone).native, 0);
}

// A refusal of the backend's own, or a fault a test injects, made of a
// Windows number with no call behind it: the errno it carries is what a
// real call says for the cause the number names, so that the failure is
// worded as that call's would be. A runtime refusal carries the Win32
// number that the Windows call behind the runtime's says for it too.
struct RefusalRow {
  const char* label;
  std::uint32_t number;  // Win32 (GetLastError) or runtime (msvcrt errno)
  Cause cause;           // whose errno the refusal carries
  std::uint32_t win32_behind = 0;  // for a runtime number: the Win32 one
  bool may_be_unmet = false;
};

const RefusalRow kWin32Refusals[] = {
    {"FileNotFound", 2, Cause::kMissingFile},
    {"PathNotFound", 3, Cause::kMissingFolderOnTheWay},
    {"TooManyOpenFiles", 4, Cause::kTooManyOpen},
    {"AccessDenied", 5, Cause::kNoRightToRun},
    {"NotEnoughMemory", 8, Cause::kNoMemory},
    {"NotSameDevice", 17, Cause::kOtherFileSystem, 0, true},
    {"SharingViolation", 32, Cause::kRootRemoved},
    {"FileExists", 80, Cause::kExistingFolder},
    {"AlreadyExists", 183, Cause::kExistingFolder},
    {"InvalidParameter", 87, Cause::kBadOffset},
    {"InvalidName", 123, Cause::kBadOffset},
    {"DiskFull", 112, Cause::kDeviceFull},
    {"DirNotEmpty", 145, Cause::kFolderNotEmpty},
    {"FilenameTooLong", 206, Cause::kNameTooLong},
    {"CantResolveFilename", 1921, Cause::kLinkLoop},
    // No errno of its own: a disk error, as the host words a general
    // failure.
    {"GeneralFailure", 31, Cause::kInputOutput},
    {"WriteProtect", 19, Cause::kInputOutput},
    {"NotADirectory", 267, Cause::kInputOutput},
};

const RefusalRow kRuntimeRefusals[] = {
    {"NoEntry", 2, Cause::kMissingFolderOnTheWay, 3},  // PATH_NOT_FOUND
    {"Access", 13, Cause::kNoRightToRun, 5},           // ACCESS_DENIED
    {"Exists", 17, Cause::kExistingFolder, 183},       // ALREADY_EXISTS
    {"NotFolder", 20, Cause::kFileOnTheWay, 3},        // PATH_NOT_FOUND
    {"NoMemory", 12, Cause::kNoMemory, 8},             // NOT_ENOUGH_MEMORY
    {"Busy", 16, Cause::kRootRemoved, 32},             // SHARING_VIOLATION
    {"Invalid", 22, Cause::kBadOffset, 123},           // INVALID_NAME
    {"TooManyOpen", 24, Cause::kTooManyOpen, 4},       // TOO_MANY_OPEN_FILES
    {"NoSpace", 28, Cause::kDeviceFull, 112},          // DISK_FULL
    {"ReadOnly", 30, Cause::kReadOnlyFileSystem, 19},  // WRITE_PROTECT
    {"NameTooLong", 38, Cause::kNameTooLong, 206},     // FILENAME_EXCED_RANGE
    {"NotEmpty", 41, Cause::kFolderNotEmpty, 145},     // DIR_NOT_EMPTY
    // Numbers the runtime has no row for: the host's own errno where the
    // classic range numbers it alike, else EINVAL; a general failure.
    {"ClassicRange", 34, Cause::kOutOfRange, 31},
    {"PastTheClassicRange", 35, Cause::kBadOffset, 31},
    {"FarPast", 99, Cause::kBadOffset, 31},
};

void PrintTo(const RefusalRow& row, std::ostream* out) { *out << row.label; }

class RefusalErrnos : public ::testing::TestWithParam<RefusalRow> {
 protected:
  Said Met() {
    const Said said = world_.Meet(GetParam().cause);
    if (said.error == 0 && !GetParam().may_be_unmet)
      ADD_FAILURE() << "the cause was not met";
    return said;
  }

 private:
  CausesMet world_;
};

class Win32Refusals : public RefusalErrnos {};
class RuntimeRefusals : public RefusalErrnos {};

TEST_P(Win32Refusals, CarryTheErrnoOfTheirCause) {
  const RefusalRow& row = GetParam();
  const Said said = Met();
  if (said.error == 0) GTEST_SKIP() << "this machine cannot meet the cause";
  const Win32Result refused = Win32Refusal(Win32Error{row.number});
  EXPECT_EQ(ErrorNumber(refused.Cause().win32), row.number);
  EXPECT_EQ(refused.native, said.error)
      << ::strerror(refused.native) << ", not " << ::strerror(said.error);
}

TEST_P(RuntimeRefusals, CarryTheErrnoOfTheirCause) {
  const RefusalRow& row = GetParam();
  const Said said = Met();
  if (said.error == 0) GTEST_SKIP() << "this machine cannot meet the cause";
  const RuntimeResult refused =
      RuntimeRefusal(RuntimeError{static_cast<int>(row.number)});
  const SystemError cause = refused.Cause();
  EXPECT_EQ(cause.native, said.error)
      << ::strerror(cause.native) << ", not " << ::strerror(said.error);
  EXPECT_EQ(ErrorNumber(cause.win32), row.win32_behind);
}

INSTANTIATE_TEST_SUITE_P(Met, Win32Refusals,
                         ::testing::ValuesIn(kWin32Refusals),
                         [](const auto& param) { return param.param.label; });
INSTANTIATE_TEST_SUITE_P(Met, RuntimeRefusals,
                         ::testing::ValuesIn(kRuntimeRefusals),
                         [](const auto& param) { return param.param.label; });

// The errno a call said travels with the answer it was said for and with
// no other: an answer made afterwards without a call has the errno that
// fits its own number.
TEST(SaidErrno, BelongsToItsOwnAnswerOnly) {
  EXPECT_EQ(Win32FromErrno(EDQUOT), win32_error::kDiskFull);
  EXPECT_EQ(Win32Refusal(win32_error::kAccessDenied).native, EACCES);
  EXPECT_EQ(Win32FromErrno(EDQUOT), win32_error::kDiskFull);
  EXPECT_EQ(Win32Refusal(win32_error::kDiskFull).native, ENOSPC);
  const Win32Result said = Win32FromErrno(EDQUOT);
  EXPECT_EQ(said, win32_error::kDiskFull);
  EXPECT_EQ(said.Cause().native, EDQUOT);
  EXPECT_EQ(Win32Refusal(win32_error::kDiskFull).native, ENOSPC);
}

// A search that found nothing, or could not open its folder.
struct SearchRow {
  int said;  // 0: nothing said
  Win32Error win32;
  int error;
};

const SearchRow kSearchRows[] = {
    {0, win32_error::kFileNotFound, ENOENT},
    {ENOENT, win32_error::kFileNotFound, ENOENT},
    {ENOTDIR, win32_error::kPathNotFound, ENOTDIR},
    {EACCES, win32_error::kAccessDenied, EACCES},
    {EMFILE, win32_error::kTooManyOpenFiles, EMFILE},
};

void PrintTo(const SearchRow& row, std::ostream* out) {
  *out << "errno " << row.said;
}

class SearchCauses : public ::testing::TestWithParam<SearchRow> {};

TEST_P(SearchCauses, NameWhatTheFolderSaid) {
  const SearchRow& row = GetParam();
  const SearchStart start = NothingFound(row.said);
  EXPECT_EQ(start.search, nullptr);
  const SystemError cause = start.cause;
  EXPECT_EQ(cause.win32, row.win32) << "errno " << row.said;
  EXPECT_EQ(cause.native, row.error) << "errno " << row.said;
}

INSTANTIATE_TEST_SUITE_P(Table, SearchCauses, ::testing::ValuesIn(kSearchRows));

// A missing entry against a missing folder on the way, which the host's
// ENOENT and ENOTDIR do not tell apart and Windows does.
TEST(MissingEntries, TellAMissingFileFromAMissingFolder) {
  tw_test::ScratchFolder scratch;
  const std::string root = scratch.path();
  tw_test::WriteFile(root + "/file", "x");
  struct Row {
    int error;
    std::string path;
    Win32Error win32;
  };
  const Row rows[] = {
      {ENOENT, root + "/missing", win32_error::kFileNotFound},
      {ENOENT, root + "/none/missing", win32_error::kPathNotFound},
      {ENOTDIR, root + "/file/missing", win32_error::kPathNotFound},
      {ENOENT, "", win32_error::kPathNotFound},
      {EACCES, root + "/missing", win32_error::kAccessDenied},
  };
  for (const Row& row : rows) {
    const Win32Result answer = Win32Failure(row.error, row.path);
    EXPECT_EQ(answer, row.win32) << row.path;
    EXPECT_EQ(answer.Cause().native, row.error);
  }
}

}  // namespace
}  // namespace tw::posix
