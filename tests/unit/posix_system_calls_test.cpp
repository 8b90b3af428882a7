// Each row of the backend's table of calls that the log, the look at a
// missing entry's folder and the process identities go through, failed
// once: the call that uses it answers as that failure means and leaves
// nothing half done.
#include "platform/posix/posix_system_calls.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_errors.h"
#include "platform/posix/posix_log.h"
#include "platform/posix/posix_process.h"
#include "platform/process_identity.h"
#include "support/scratch.h"

namespace tw::posix {
namespace {

bool row_reached = false;

int Refused(int error) {
  row_reached = true;
  errno = error;
  return -1;
}

constexpr const char* kLine = "one whole line\n";

struct RowFault {
  const char* row;
  void (*fail)(SystemCalls& calls);
  // Runs the call through the failed row in folder and checks its answer
  // and what it left.
  void (*check)(const std::string& folder);
};

void LogFailsAndHoldsNoLine(const std::string& folder) {
  const std::string log = folder + "/tarnwick.log";
  EXPECT_EQ(AppendLine(log, kLine), LogAppend::kFailed);
  const std::string body = tw_test::ReadFile(log);
  EXPECT_TRUE(body == "<missing>" || body.empty()) << body;
}

void StartIsUnknown(const std::string&) {
  const ProcessIdentity identity = IdentityOf(::getpid());
  EXPECT_EQ(identity.id, static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(identity.start, 0u);
}

const RowFault kRowFaults[] = {
    {"open (the log)",
     [](SystemCalls& calls) {
       calls.open = [](const char*, int, mode_t) { return Refused(EACCES); };
     },
     [](const std::string& folder) {
       LogFailsAndHoldsNoLine(folder);
       EXPECT_EQ(tw_test::ReadFile(folder + "/tarnwick.log"), "<missing>");
     }},
    {"fstat (the log)",
     [](SystemCalls& calls) {
       calls.fstat = [](int, struct stat*) { return Refused(EIO); };
     },
     LogFailsAndHoldsNoLine},
    {"write (the log)",
     [](SystemCalls& calls) {
       calls.write = [](int, const void*, std::size_t) -> ssize_t {
         return Refused(ENOSPC);
       };
     },
     LogFailsAndHoldsNoLine},
    // The flags only make the writes wait as any file's do: the line is
    // written all the same.
    {"fcntl (the log)",
     [](SystemCalls& calls) {
       calls.fcntl = [](int, int, int) { return Refused(EBADF); };
     },
     [](const std::string& folder) {
       const std::string log = folder + "/tarnwick.log";
       EXPECT_EQ(AppendLine(log, kLine), LogAppend::kWritten);
       EXPECT_EQ(tw_test::ReadFile(log), kLine);
     }},
    // A folder that cannot be looked at is no folder that holds the entry.
    {"fstatat (the folder of a missing entry)",
     [](SystemCalls& calls) {
       calls.fstatat = [](int, const char*, struct stat*, int) {
         return Refused(EACCES);
       };
     },
     [](const std::string& folder) {
       const Win32Result answer = Win32Failure(ENOENT, folder + "/missing");
       EXPECT_EQ(answer.error, win32_error::kPathNotFound);
       EXPECT_EQ(answer.native, ENOENT);
     }},
    // A start that cannot be read is unknown: the id alone.
    {"open (a process's start)",
     [](SystemCalls& calls) {
       calls.open = [](const char*, int, mode_t) { return Refused(EACCES); };
     },
     StartIsUnknown},
    {"read (a process's start)",
     [](SystemCalls& calls) {
       calls.read = [](int, void*, std::size_t) -> ssize_t {
         return Refused(EIO);
       };
     },
     StartIsUnknown},
    // No process to signal is a maker gone, even this one.
    {"kill (whether a maker is there)",
     [](SystemCalls& calls) {
       calls.kill = [](pid_t, int) { return Refused(ESRCH); };
     },
     [](const std::string&) {
       EXPECT_TRUE(ProcessIsGone(IdentityOf(::getpid())));
     }},
};

class RowFaultTest : public ::testing::TestWithParam<RowFault> {
 protected:
  void TearDown() override { ActiveSystemCalls() = kSystemCalls; }
};

// Each case's call first as the system answers, so that the failure is the
// row's: the log takes the line, the folder is there, the start is known,
// this process is not gone.
TEST(SystemCallRowsTest, TheCallsAnswerAsTheSystemDoesWhereNothingFails) {
  tw_test::ScratchFolder scratch;
  const std::string log = scratch.path() + "/tarnwick.log";
  EXPECT_EQ(AppendLine(log, kLine), LogAppend::kWritten);
  EXPECT_EQ(tw_test::ReadFile(log), kLine);
  EXPECT_EQ(Win32Failure(ENOENT, scratch.path() + "/missing").error,
            win32_error::kFileNotFound);
  EXPECT_NE(IdentityOf(::getpid()).start, 0u);
  EXPECT_FALSE(ProcessIsGone(IdentityOf(::getpid())));
}

TEST_P(RowFaultTest, TheCallAnswersTheFailureAndLeavesNothingHalfDone) {
  const RowFault& c = GetParam();
  tw_test::ScratchFolder scratch;
  row_reached = false;
  c.fail(ActiveSystemCalls());
  c.check(scratch.path());
  EXPECT_TRUE(row_reached);
}

std::string RowName(const ::testing::TestParamInfo<RowFault>& info) {
  std::string name;
  for (const char* at = info.param.row; *at != '\0'; ++at)
    if ((*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z')) name += *at;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, RowFaultTest, ::testing::ValuesIn(kRowFaults),
                         RowName);

}  // namespace
}  // namespace tw::posix
