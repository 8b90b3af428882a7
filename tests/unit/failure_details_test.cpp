// Why an export answered 0, told where callers look: the thread's error
// slot (GetLastError, errno), the failure details of the native API and the
// TARNWICK_LOG line, for each failure a user meets, on both targets. The
// failures that the test's user (root here) or Wine cannot bring about on
// the disk are injected at the seam, as the system would answer them.
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/posix_system_calls.h"
#include "support/new_file_opens.h"
#endif

#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::FaultPlatform;
using tw_test::Native;
using tw_test::Operation;
using tw_test::ScratchFolder;

// The numbers a row expects: Windows' and, natively, the host's errno.
struct Cause {
  // Compared with the error slot on Windows, with win32_error natively, and with win32= in the log
  // on both targets.
  std::uint32_t win32;
  int native;
};

#if defined(_WIN32)
// The checks that read the native number are compiled only outside Windows, so these zeros just
// let the rows build and are never compared.
constexpr int kNoEntry = 0, kAccess = 0, kIsFolder = 0, kNoSpace = 0,
              kNotSupported = 0;
#else
constexpr int kNoEntry = ENOENT, kAccess = EACCES, kIsFolder = EISDIR,
              kNoSpace = ENOSPC, kNotSupported = ENOTSUP;
#endif

// Whether the permission bits stop this process, as they stop a user's:
// not for root, and Wine keeps no read-only folder.
bool PermissionsBind() {
#if defined(_WIN32)
  return false;
#else
  return geteuid() != 0;
#endif
}

// One failure to bring about, with what must be reported of it. The first test below gives each
// row a scratch folder and a platform of its own.
struct Row {
  const char* name;
  const char* export_name;
  int step;  // TarnwickStep
  Cause cause;
  // Lays out the disk (and injections) and makes the call; path and path2
  // are the step's paths as the library was given them.
  std::function<int(const ScratchFolder& data, FaultPlatform& platform,
                    std::string* path, std::string* path2)>
      run;
  bool native_only = false;
};

// Notes the paths in the order the details give them, source first and then target. DoMoveFile
// takes them the other way round, target first.
int CopyPath(const std::string& target, const std::string& source,
             std::string* path, std::string* path2) {
  *path = source;
  *path2 = target;
  return DoMoveFile(target.c_str(), source.c_str(), 0);
}

std::vector<Row> Rows() {
  std::vector<Row> rows = {
      {"missing source",
       "DoMoveFile",
       2,
       {2, kNoEntry},
       [](const ScratchFolder& data, FaultPlatform&, std::string* p,
          std::string* p2) {
         return CopyPath(data / "out.txt", data / "missing.txt", p, p2);
       }},
      {"read-only target",
       "DoMoveFile",
       2,
       {5, kAccess},
       [](const ScratchFolder& data, FaultPlatform& platform, std::string* p,
          std::string* p2) {
         tw_test::WriteFile(data / "in.txt", "new");
         tw_test::WriteFile(data / "out.txt", "old");
         // The target is writable until this line, so its read-only mark is the cause. Outside a
         // Windows build nothing is injected: the copy itself must refuse, even for root.
         tw_test::SetReadOnly(data / "out.txt", true);
         // Wine lets root write over a read-only file; Windows refuses.
         if (tw_test::kWindowsBuild)
           platform.Inject(Operation::kCopy, data / "in.txt",
                           tw::win32_error::kAccessDenied);
         return CopyPath(data / "out.txt", data / "in.txt", p, p2);
       }},
      {"folder as target",
       "DoMoveFile",
       2,
       {5, kIsFolder},
       [](const ScratchFolder& data, FaultPlatform&, std::string* p,
          std::string* p2) {
         tw_test::WriteFile(data / "in.txt", "new");
         tw_test::MakeFolder(data / "out");
         return CopyPath(data / "out", data / "in.txt", p, p2);
       }},
      {"missing parent",
       "DoMoveFile",
       2,
       {3, kNoEntry},
       [](const ScratchFolder& data, FaultPlatform&, std::string* p,
          std::string* p2) {
         tw_test::WriteFile(data / "in.txt", "new");
         // The source exists and the folder "no" does not. Windows tells 2, a missing file, from
         // 3, a missing folder, while the errno is ENOENT for both.
         return CopyPath(data / "no\\out.txt", data / "in.txt", p, p2);
       }},
      {"unwritable folder",
       "DoMoveMultiFile",
       2,
       {5, kAccess},
       [](const ScratchFolder& data, FaultPlatform& platform, std::string* p,
          std::string* p2) {
         tw_test::WriteFile(data / "a.txt", "a");
         tw_test::WriteFile(data / "b.txt", "b");
         tw_test::MakeFolder(data / "out");
         // Where permission bits hold, the folder itself refuses and the copy stops at a.txt.
         // Elsewhere the injection waits for b.txt, so a.txt is copied first and the details must
         // name the second file.
         if (PermissionsBind())
           tw_test::SetReadOnly(data / "out", true);
         else
           platform.Inject(Operation::kCopy, data / "b.txt",
                           tw::win32_error::kAccessDenied);
         tarnwick::PathList list{data / "a.txt", data / "b.txt"};
         // A folder that refuses its user refuses the first file already.
         const char* first_refused = PermissionsBind() ? "a.txt" : "b.txt";
         *p = data / first_refused;
         *p2 = data / (std::string("out\\") + first_refused);
         return DoMoveMultiFile((data / "out").c_str(), 0, list.Array(), 0);
       }},
      {"unreadable source",
       "DoMoveFile",
       2,
       {5, kAccess},
       [](const ScratchFolder& data, FaultPlatform& platform, std::string* p,
          std::string* p2) {
         tw_test::WriteFile(data / "in.txt", "secret");
#if !defined(_WIN32)
         // The else right before #endif takes the block after it as its branch. On Windows the
         // whole if is compiled out and that block stands alone, so the injection is always laid
         // there.
         if (PermissionsBind()) {
           EXPECT_EQ(chmod(Native(data / "in.txt").c_str(), 0), 0);
         } else
#endif
         {
           platform.Inject(Operation::kCopy, data / "in.txt",
                           tw::win32_error::kAccessDenied);
         }
         return CopyPath(data / "out.txt", data / "in.txt", p, p2);
       }},
      {"full disk",
       "DoCopyMultiFile",
       2,
       {112, kNoSpace},
       [](const ScratchFolder& data, FaultPlatform& platform, std::string* p,
          std::string* p2) {
         tw_test::MakeFolder(data / "in");
         tw_test::WriteFile(data / "in\\big.bin", std::string(4096, 'x'));
         // The seam answers as a full disk would when this one file is copied. The call is given
         // two folders, yet the details must name the file within them.
         platform.Inject(Operation::kCopy, data / "in\\big.bin",
                         tw::win32_error::kDiskFull);
         *p = data / "in\\big.bin";
         *p2 = data / "out\\big.bin";
         return DoCopyMultiFile((data / "out").c_str(), (data / "in").c_str());
       }},
      {"one-letter first folder",
       "DoCreateFolder",
       5,
       {3, kNoEntry},
       [](const ScratchFolder& data, FaultPlatform&, std::string* p,
          std::string* p2) {
         // Relative paths below start from the scratch folder. The object has a name so that it
         // lives until DoCreateFolder has returned; an unnamed one would be gone at the end of
         // this line.
         tw_test::CurrentFolder here(data.path());
         *p = "q\\made";
         *p2 = "q";
         // Neither q nor q\made exists. The row expects the failure to be told of q\made, with q
         // as second path, not of the deeper folder the call asked for.
         return DoCreateFolder("q\\made\\deeper");
       }},
  };
#if !defined(_WIN32)
  rows.push_back({"dangling link",
                  "DoMoveFile",
                  2,
                  {2, kNoEntry},
                  [](const ScratchFolder& data, FaultPlatform&, std::string* p,
                     std::string* p2) {
                    // The link exists but what it names does not, which must give the numbers of a
                    // missing source. Without the check on symlink, a link that could not be made
                    // would give the same numbers unnoticed.
                    EXPECT_EQ(symlink("nowhere", Native(data / "link").c_str()),
                              0);
                    return CopyPath(data / "out.txt", data / "link", p, p2);
                  },
                  true});
  rows.push_back({"link loop",
                  "DoMoveFile",
                  2,
                  {1921, ELOOP},
                  [](const ScratchFolder& data, FaultPlatform&, std::string* p,
                     std::string* p2) {
                    EXPECT_EQ(symlink("loop", Native(data / "loop").c_str()),
                              0);
                    return CopyPath(data / "out.txt", data / "loop", p, p2);
                  },
                  true});
  rows.push_back(
      {"fifo in a copied folder",
       "DoCopyMultiFile",
       2,
       {5, kNotSupported},
       [](const ScratchFolder& data, FaultPlatform&, std::string* p,
          std::string* p2) {
         tw_test::MakeFolder(data / "in");
         // Opening a fifo to read waits for a writer and none comes here, so a copy that simply
         // opened it would hang the test. The row expects a refusal with ENOTSUP instead.
         EXPECT_EQ(mkfifo(Native(data / "in\\pipe").c_str(), 0644), 0);
         *p = data / "in\\pipe";
         *p2 = data / "out\\pipe";
         return DoCopyMultiFile((data / "out").c_str(), (data / "in").c_str());
       },
       true});
  // An empty folder text names no folder on POSIX: refused before anything
  // is touched (here the copies would only be pretended, and none is made).
  const auto refused_empty = [](const char* refused,
                                std::function<int(const ScratchFolder&)> call) {
    // Both captures are copies, because this function is kept in a row and called after Rows has
    // returned; a reference to a local would dangle by then.
    return [refused, call](const ScratchFolder& data, FaultPlatform& platform,
                           std::string* p, std::string* p2) {
      tw_test::MakeFolder(data / "in");
      tw_test::WriteFile(data / "in\\a.txt", "a");
      platform.Pretend(Operation::kCopy);
      platform.Pretend(Operation::kMakeDirectory);
      *p = refused;
      p2->clear();
      const int answer = call(data);
      EXPECT_TRUE(platform.Calls().empty());
      return answer;
    };
  };
  rows.push_back({"empty destination of a listed copy",
                  "DoMoveMultiFile",
                  1,
                  {3, kNoEntry},
                  refused_empty("destination_folder",
                                [](const ScratchFolder& data) {
                                  tarnwick::PathList list{data / "in\\a.txt"};
                                  return DoMoveMultiFile("", 0, list.Array(),
                                                         0);
                                }),
                  true});
  rows.push_back({"empty destination of a folder copy",
                  "DoCopyMultiFile",
                  1,
                  {3, kNoEntry},
                  refused_empty("destination_folder",
                                [](const ScratchFolder& data) {
                                  return DoCopyMultiFile("",
                                                         (data / "in").c_str());
                                }),
                  true});
  rows.push_back({"empty source of a folder copy",
                  "DoCopyMultiFile",
                  1,
                  {3, kNoEntry},
                  refused_empty("source_folder",
                                [](const ScratchFolder& data) {
                                  return DoCopyMultiFile((data / "out").c_str(),
                                                         "");
                                }),
                  true});
#endif
  return rows;
}

std::string LastLine(const std::string& file) {
  std::string text = tw_test::ReadFile(file);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Without a newline rfind gives npos, and npos + 1 wraps to 0, so a log of one line comes back
  // whole. For "a\nb\n" the last newline is dropped first and "b" is left.
  return text.substr(text.rfind('\n') + 1);
}

// How the log quotes a path: backslashes doubled.
std::string Logged(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    // E:\in becomes "E:\\in", quotes included. Other bytes pass as they are, so this serves paths
    // without the control and high bytes that the log writes as \x escapes.
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

TEST(FailureDetailsTest, EachFailureLeavesItsCauseWhereCallersLook) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // Declared first to be destroyed last. At the end of each round the platform goes first and
    // reports injections that never fired, and the folder that holds the log goes after the
    // variables.
    ScratchFolder data;
    const std::string log = Native(data / "calls.log");
    tw_test::ScopedVariable logging("TARNWICK_LOG", log.c_str());
    tw_test::ScopedVariable quiet("TARNWICK_NOTICES", "none");
    FaultPlatform platform;
    std::string path, path2;
    tw_test::SetErrorSlot(0);
    const int answer = row.run(data, platform, &path, &path2);
    // Read at once, since a check, a stream or a file access below may itself change errno or the
    // last error.
    const long slot = tw_test::ErrorSlot();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(platform.Boxes().empty());  // none: no box, no prompt
#if defined(_WIN32)
    EXPECT_EQ(slot, static_cast<long>(row.cause.win32));
#else
    EXPECT_EQ(slot, row.cause.native) << strerror(static_cast<int>(slot));
    const TarnwickFailure* failure = TarnwickLastFailure();
    // An ASSERT, because the pointer is read below. It leaves the whole test, so when it fails the
    // rows after this one are not run.
    ASSERT_NE(failure, nullptr);
    EXPECT_STREQ(failure->export_name, row.export_name);
    EXPECT_EQ(failure->step, row.step);
    EXPECT_EQ(failure->path, Native(path));
    EXPECT_EQ(failure->path2, Native(path2));
    EXPECT_EQ(failure->win32_error, row.cause.win32);
    EXPECT_EQ(failure->native_errno, row.cause.native);
    EXPECT_NE(std::string(failure->message).find(strerror(row.cause.native)),
              std::string::npos)
        << failure->message;
    EXPECT_NE(std::string(failure->message).find(Native(path)),
              std::string::npos)
        << failure->message;
#endif
    const std::string line = LastLine(log);
    EXPECT_NE(line.find(std::string(row.export_name) + "("), std::string::npos)
        << line;
    EXPECT_NE(line.find(") = 0 step="), std::string::npos) << line;
    EXPECT_NE(line.find("path=" + Logged(Native(path))), std::string::npos)
        << line;
    // The blanks on both sides keep one number from matching the start of another: without the
    // last one, 2 would also be found in win32=21.
    EXPECT_NE(line.find(" win32=" + std::to_string(row.cause.win32) + " "),
              std::string::npos)
        << line;
  }
}

TEST(FailureDetailsTest, ASuccessLeavesNoFailureAndTheSlotAsTheTargetWants) {
  ScratchFolder data;
  tw_test::WriteFile(data / "in.txt", "x");
  FaultPlatform platform;
  // A failure comes first so that there is a record to clear: natively, null details after the
  // success then show that the success removed it.
  EXPECT_EQ(
      DoMoveFile((data / "out.txt").c_str(), (data / "missing").c_str(), 0), 0);
  // A mark set after the failed call, so that the slot shows what the successful one does: Windows
  // must change it to 0, natively it must stay.
  tw_test::SetErrorSlot(1234);
  EXPECT_EQ(
      DoMoveFile((data / "out.txt").c_str(), (data / "in.txt").c_str(), 0), 1);
  const long slot = tw_test::ErrorSlot();
#if defined(_WIN32)
  EXPECT_EQ(slot, 0);  // ERROR_SUCCESS
#else
  EXPECT_EQ(slot, 1234);  // as the call found it
  EXPECT_EQ(TarnwickLastFailure(), nullptr);
#endif
}

TEST(FailureDetailsTest, NullArgumentsAndNoMatchHaveTheirOwnCauses) {
  FaultPlatform platform;
  ScratchFolder data;
  EXPECT_EQ(DoCreateFolder(nullptr), 0);
  long slot = tw_test::ErrorSlot();
#if defined(_WIN32)
  EXPECT_EQ(slot, 87);  // ERROR_INVALID_PARAMETER
#else
  EXPECT_EQ(slot, EINVAL);
  ASSERT_NE(TarnwickLastFailure(), nullptr);
  EXPECT_EQ(TarnwickLastFailure()->step, TARNWICK_STEP_ARGUMENTS);
#endif
  // The scratch folder is empty, so nothing matches. That counts as a failure too, at the search
  // step and not at the arguments step of the null call above.
  EXPECT_EQ(DoCheckFile((data / "nothing*").c_str()), 0);
  slot = tw_test::ErrorSlot();
#if defined(_WIN32)
  EXPECT_EQ(slot, 2);  // ERROR_FILE_NOT_FOUND
#else
  EXPECT_EQ(slot, ENOENT);
  ASSERT_NE(TarnwickLastFailure(), nullptr);
  EXPECT_EQ(TarnwickLastFailure()->step, TARNWICK_STEP_SEARCH);
#endif
}

TEST(FailureDetailsTest, TheLogEscapesArgumentsAndRecordsNotices) {
  ScratchFolder data;
  const std::string log = Native(data / "calls.log");
  tw_test::ScopedVariable logging("TARNWICK_LOG", log.c_str());
  FaultPlatform platform;
  platform.AnswerBoxes({tw::box::kCancel});
  // Two high bytes and a control byte give the log something to escape. The escape \x01 ends at
  // the dot; a hex digit in its place would be taken into it.
  const std::string missing = data / "\xd4\xb4\x01.txt";
  // Not a name Windows takes: the cause comes from the seam.
  platform.Inject(Operation::kCopy, missing, tw::win32_error::kFileNotFound);
  EXPECT_EQ(DoMoveFile((data / "out").c_str(), missing.c_str(), 7), 0);
  const std::string text = tw_test::ReadFile(log);
  // The notice first, with the button that answered it, then the call.
  EXPECT_NE(text.find("notice DoMoveFile style=1 caption=\"\\xcc\\xe1\\xca"
                      "\\xbe\\xd0\\xc5\\xcf\\xa2\" text=\"\\xd4\\xb4\\xce"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("shown=box answer=Cancel\n"), std::string::npos) << text;
  // The doubled backslashes here are single ones in the log, where each escaped byte takes four
  // characters. The 7 passed above must come back unquoted.
  EXPECT_NE(text.find("\\xd4\\xb4\\x01.txt\", 7) = 0 step=copy"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("notice DoMoveFile"), text.find("DoMoveFile(\""));
  EXPECT_EQ(DoCheckPath(5), 1);
  EXPECT_NE(LastLine(log).find(" DoCheckPath(5) = 1"), std::string::npos);
}

TEST(FailureDetailsTest, ALogThatCannotBeWrittenChangesNothing) {
  ScratchFolder data;
  // A folder at the log's path makes opening it for writing fail for any user, root too, without
  // an injection.
  tw_test::MakeFolder(data / "log-is-a-folder");
  const std::string log = Native(data / "log-is-a-folder");
  tw_test::ScopedVariable logging("TARNWICK_LOG", log.c_str());
  FaultPlatform platform;
  tw_test::WriteFile(data / "in.txt", "x");
  EXPECT_EQ(
      DoMoveFile((data / "out.txt").c_str(), (data / "in.txt").c_str(), 0), 1);
  EXPECT_EQ(DoMoveFile((data / "out.txt").c_str(), (data / "none").c_str(), 0),
            0);
#if defined(_WIN32)
  EXPECT_EQ(tw_test::ErrorSlot(), 2);
#else
  // The cause of the missing source, not the EISDIR that the failed opening of the log would give.
  EXPECT_EQ(tw_test::ErrorSlot(), ENOENT);
#endif
  EXPECT_TRUE(tw_test::IsFolder(data / "log-is-a-folder"));
}

// Long lines from several threads at once: each one whole, on its own line.
TEST(FailureDetailsTest, LogLinesOfThreadsSharingALogNeverMix) {
  ScratchFolder data;
  const std::string log = Native(data / "calls.log");
  tw_test::ScopedVariable logging("TARNWICK_LOG", log.c_str());
  constexpr int kThreads = 4;
  constexpr int kCalls = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured as a copy because the loop changes it while earlier threads run. The rest is
    // shared by reference and outlives the threads, which are joined in this function.
    threads.emplace_back([&, t] {
      const std::string pattern =
          data / (std::string(3000, static_cast<char>('a' + t)) + "*");
      for (int i = 0; i < kCalls; ++i) DoCheckFile(pattern.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream lines(tw_test::ReadFile(log));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_NE(line.find(" DoCheckFile(\""), std::string::npos)
        << line.substr(0, 200);
    // One thread's pattern whole, then the end of that thread's line.
    int whole = 0;
    for (int t = 0; t < kThreads; ++t) {
      const std::string run(3000, static_cast<char>('a' + t));
      // Adds 1 for a thread whose pattern stands unbroken up to the end of its call. A line cut
      // into by another gives 0, and two calls run together give 2.
      whole += line.find(run + "*\") = 0 step=search") != std::string::npos;
    }
    EXPECT_EQ(whole, 1) << line.substr(0, 200);
  }
  // 4 threads with 40 calls each make 160 lines; a lost line gives fewer and a torn one can give
  // more.
  EXPECT_EQ(count, kThreads * kCalls);
}

#if !defined(_WIN32)
// The system calls of the copy itself fail: errno is the one they said,
// not one that stands for the Windows number.
TEST(FailureDetailsTest, TheNativeErrnoIsTheSystemCallsOwn) {
  struct Swap {
    const char* name;
    void (*swap)(tw::posix::SystemCalls& calls);
    Cause cause;
  };
  const Swap swaps[] = {
      {"read-only file system",
       [](tw::posix::SystemCalls& calls) {
         calls.openat = [](int folder, const char* name, int flags,
                           mode_t mode) {
           // Opening what exists goes to kSystemCalls, the unchanged table, so the source can
           // still be read; going through the swapped table would come back here without end.
           if (!tw_test::OpensANewFile(flags))
             return tw::posix::kSystemCalls.openat(folder, name, flags, mode);
           errno = EROFS;
           return -1;
         };
       },
       {5, EROFS}},
      {"disk full in the kernel's copy",
       [](tw::posix::SystemCalls& calls) {
         // Refusing the clone sends the copy on to copy_file_range, whose ENOSPC is the errno the
         // row expects, not this EOPNOTSUPP.
         calls.ioctl_ficlone = [](int, int) {
           errno = EOPNOTSUPP;
           return -1;
         };
         calls.copy_file_range = [](int, int, std::size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       {112, ENOSPC}},
      {"quota while writing",
       [](tw::posix::SystemCalls& calls) {
         calls.ioctl_ficlone = [](int, int) {
           errno = EOPNOTSUPP;
           return -1;
         };
         // EXDEV sends the copy on to plain writes. EDQUOT from write must then come out as
         // itself, with 112 as its Windows number, the same as for ENOSPC.
         calls.copy_file_range = [](int, int, std::size_t) -> ssize_t {
           errno = EXDEV;
           return -1;
         };
         calls.write = [](int, const void*, std::size_t) -> ssize_t {
           errno = EDQUOT;
           return -1;
         };
       },
       {112, EDQUOT}},
  };
  for (const Swap& swap : swaps) {
    SCOPED_TRACE(swap.name);
    ScratchFolder data;
    tw_test::WriteFile(data / "in.txt", "content");
    tw_test::WriteFile(data / "out.txt", "old");
    tw::posix::SystemCalls& calls = tw::posix::ActiveSystemCalls();
    swap.swap(calls);
    errno = 0;
    const int answer =
        DoMoveFile((data / "out.txt").c_str(), (data / "in.txt").c_str(), 0);
    // Saved before anything else runs, since the checks below may change errno.
    const int slot = errno;
    // Put back before the checks: an ASSERT that fails leaves the function, and later tests would
    // then run on the swapped calls.
    calls = tw::posix::kSystemCalls;
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(slot, swap.cause.native) << strerror(slot);
    ASSERT_NE(TarnwickLastFailure(), nullptr);
    EXPECT_EQ(TarnwickLastFailure()->win32_error, swap.cause.win32);
    EXPECT_EQ(TarnwickLastFailure()->native_errno, swap.cause.native);
    // The old target must survive the failed copy, which is why out.txt was written with other
    // content than the source.
    EXPECT_EQ(tw_test::ReadFile(data / "out.txt"), "old");
  }
}
#endif

}  // namespace
