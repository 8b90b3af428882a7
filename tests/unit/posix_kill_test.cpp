// Copies that replace a large file, killed at random moments: the target is
// always the old file or the new one whole, and whatever temporaries the
// kills leave, a later copy into the folder removes. Each run prints how
// many kills left a temporary.
//
// TARNWICK_KILL_ROUNDS and TARNWICK_KILL_MIB make the run longer and the
// file larger (a file of a GiB or more shows the file system writing the
// data out inside the rename); TARNWICK_KILL_DIR puts the files on another
// file system.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/leftover_looks.h"
#include "platform/posix/posix_copy.h"
#include "platform/posix/posix_leftovers.h"
#include "platform/posix/posix_system_calls.h"
#include "support/scratch.h"

namespace tw::posix {
namespace {

using tw_test::ListNames;

int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int number = value != nullptr ? std::atoi(value) : 0;
  return number > 0 ? number : fallback;
}

// A file of mib MiB whose every 8 bytes depend on seed and position, and the
// hash of such content, to tell which of two files a target holds.
std::uint64_t Step(std::uint64_t hash, const char* data, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, 8);
    hash = (hash ^ word) * 0x100000001B3ull;
  }
  for (; i < size; ++i)
    hash = (hash ^ static_cast<unsigned char>(data[i])) * 0x100000001B3ull;
  return hash;
}

constexpr std::uint64_t kHashStart = 0xCBF29CE484222325ull;
constexpr std::size_t kBlock = 1 << 20;

std::uint64_t MakeFile(const std::string& path, int mib, std::uint64_t seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_GE(fd, 0) << path;
  std::vector<std::uint64_t> words(kBlock / 8);
  std::uint64_t hash = kHashStart;
  for (int block = 0; block < mib; ++block) {
    for (std::size_t i = 0; i < words.size(); ++i)
      words[i] = (seed + static_cast<std::uint64_t>(block) * words.size() + i) *
                 0x9E3779B97F4A7C15ull;
    const char* bytes = reinterpret_cast<const char*>(words.data());
    EXPECT_EQ(::write(fd, bytes, kBlock), static_cast<ssize_t>(kBlock));
    hash = Step(hash, bytes, kBlock);
  }
  ::close(fd);
  return hash;
}

std::uint64_t HashOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<char> buffer(kBlock);
  std::uint64_t hash = kHashStart;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    hash = Step(hash, buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(fd);
  return hash;
}

// O_TMPFILE refused, as where /proc is missing: the named temporary.
int OpenRefusingUnnamed(int folder, const char* name, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return kSystemCalls.openat(folder, name, flags, mode);
}

// Waits for the child's end by polls bounded to a minute.
bool Reap(pid_t child, int* status) {
  for (int poll = 0; poll < 6000; ++poll) {
    const pid_t done = ::waitpid(child, status, WNOHANG);
    if (done == child) return true;
    if (done < 0) return false;
    ::poll(nullptr, 0, 10);
  }
  return false;
}

// The copy in a child that says when it starts; answers the child.
pid_t StartCopy(const std::string& source, const std::string& target,
                int* started) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    const char go = 1;
    (void)::write(pipe_ends[1], &go, 1);
    ::_exit(CopyPath(source, target, false) == win32_error::kNone ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  *started = pipe_ends[0];
  return child;
}

bool AwaitStart(int started) {
  struct pollfd ready = {started, POLLIN, 0};
  const bool seen = ::poll(&ready, 1, 10000) == 1;
  char byte;
  if (seen) (void)::read(started, &byte, 1);
  ::close(started);
  return seen;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

class RandomKillTest : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { ActiveSystemCalls() = kSystemCalls; }
};

TEST_P(RandomKillTest, LeavesWholeTargetsAndNoTemporaryForLong) {
  const bool named = GetParam();
  const int rounds = Setting("TARNWICK_KILL_ROUNDS", 8);
  const int mib = Setting("TARNWICK_KILL_MIB", 32);
  tw_test::ScratchFolder scratch;
  const char* elsewhere = std::getenv("TARNWICK_KILL_DIR");
  std::string folder = scratch.path();
  if (elsewhere != nullptr && *elsewhere != '\0') {
    folder = std::string(elsewhere) + "/tarnwick-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr) << folder;
  }
  const std::string source = folder + "/source.bin";
  const std::string target = folder + "/target.bin";
  const std::uint64_t fresh = MakeFile(source, mib, 1);
  const std::uint64_t old = MakeFile(target, mib, 2);
  if (named) ActiveSystemCalls().openat = OpenRefusingUnnamed;
  const auto temporaries = [&] {
    return ListNames(folder).size() - 2;  // beside the source and target
  };

  // How long a whole copy takes, for the kills to fall anywhere in it.
  int started = -1;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = StartCopy(source, target, &started);
  ASSERT_GT(child, 0);
  ASSERT_TRUE(AwaitStart(started));
  int status = 0;
  ASSERT_TRUE(Reap(child, &status));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const double whole = Since(start);

  std::mt19937_64 random(std::random_device{}());
  std::uniform_real_distribution<double> moment(0, whole * 1.1);
  int kills = 0;
  int leftovers = 0;
  int left_after_sweep = 0;
  for (int round = 0; round < rounds; ++round) {
    if (HashOf(target) == fresh) MakeFile(target, mib, 2);
    child = StartCopy(source, target, &started);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(AwaitStart(started));
    // The moment of the kill, not a wait for anything.
    const double delay = moment(random);
    const struct timespec pause = {
        static_cast<time_t>(delay),
        static_cast<long>(
            (delay - static_cast<double>(static_cast<time_t>(delay))) * 1e9)};
    ::nanosleep(&pause, nullptr);
    ::kill(child, SIGKILL);
    ASSERT_TRUE(Reap(child, &status));
    if (WIFSIGNALED(status)) ++kills;
    const std::uint64_t now = HashOf(target);
    EXPECT_TRUE(now == old || now == fresh) << "round " << round;
    const std::size_t left = temporaries();
    if (left > 0) ++leftovers;
#if !defined(TARNWICK_KILL_WITHOUT_SWEEP)
    ForgetLeftoverLooks();
    RemoveLeftovers(folder);
    left_after_sweep += static_cast<int>(temporaries());
#endif
    // Cleared for the next round either way, to count each kill alone.
    for (const std::string& name : ListNames(folder))
      if (name != "source.bin" && name != "target.bin")
        ::unlink((folder + "/" + name).c_str());
  }
  EXPECT_EQ(left_after_sweep, 0);
  std::printf(
      "random kills (%s, %d MiB, a whole copy %.3f s): %d kills of %d rounds, "
      "%d left a temporary, %d remained after the next copy's sweep\n",
      named ? "named temporary" : "unnamed file", mib, whole, kills, rounds,
      leftovers, left_after_sweep);
  if (folder != scratch.path()) tw_test::RemoveTree(folder);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RandomKillTest, ::testing::Bool(),
                         [](const auto& param) {
                           return param.param ? "Named" : "Unnamed";
                         });

}  // namespace
}  // namespace tw::posix
