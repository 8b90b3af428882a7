/*
 * Builds the folder of entries that the POSIX tests act on, describes single entries so that
 * states can be compared, and runs calls that may block in a child process. SetUp stores the root
 * first, because the path helpers build every later name from it. Take records an entry without
 * following links, so comparing two records shows whether a call changed the entry itself.
 * AnswerWithin passes the child's result through a pipe and bounds the wait with one fixed
 * deadline.
 */
#include "unit/posix_world.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tw::posix_test {
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  // A passed deadline gives a negative count, which poll would take as a wait without end, so it
  // is cut to 0.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

mode_t PermissionsOf(const std::string& path) {
  struct stat status;
  // stat follows links, so a link answers with its target's permissions. The mask keeps the
  // setuid, setgid and sticky bits and drops the file type.
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot) {
  if (!snapshot.exists) return out << "(missing)";
  return out << "mode " << std::oct << snapshot.mode << std::dec << " body \""
             << snapshot.body << "\"";
}

Snapshot Take(const std::string& path) {
  Snapshot snapshot;
  struct stat status;
  // lstat describes a link itself, so a link replaced by a copy of its target gives a different
  // record.
  if (::lstat(path.c_str(), &status) != 0) return snapshot;
  snapshot.exists = true;
  snapshot.mode = status.st_mode;
  // Other kinds, such as the pipe, are recorded by mode alone; opening a pipe to read it would
  // block until a writer came.
  if (S_ISREG(status.st_mode)) {
    snapshot.body = tw_test::ReadFile(path);
  } else if (S_ISLNK(status.st_mode)) {
    char target[4096];
    const ssize_t size = ::readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminator, so the length has to come from its result.
    if (size > 0) snapshot.body.assign(target, static_cast<std::size_t>(size));
  } else if (S_ISDIR(status.st_mode)) {
    // A slash cannot occur in a name, so it marks where each one ends: "nonempty" is recorded as
    // "child.txt/".
    for (const std::string& name : tw_test::ListNames(path))
      snapshot.body += name + "/";
  }
  return snapshot;
}

std::string Windows(const std::string& root, std::string_view relative) {
  return root + "\\" + std::string(relative);
}

std::string Host(const std::string& root, std::string_view relative) {
  std::string path = root + "/" + std::string(relative);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string Quoted(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (const char c : text) {
    // Plain char may be signed, and a byte such as 0xE2 would then be negative and index outside
    // kHex.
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
std::optional<int> AnswerWithin(const std::function<int()>& call) {
  int answer_pipe[2];
  if (::pipe(answer_pipe) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(answer_pipe[0]);
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffers copied from the parent.
    const int answer = call();
    ::_exit(::write(answer_pipe[1], &answer, sizeof answer) ==
                    static_cast<ssize_t>(sizeof answer)
                ? 0
                : 1);
  }
  ::close(answer_pipe[1]);
  std::optional<int> answer;
  const Clock::time_point deadline = Clock::now() + kPatience;
  // The parent has closed its write end, so a child that dies silently, or a failed fork, ends the
  // wait early: poll reports the hangup, read gets no bytes and the answer stays empty.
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
    // The kill has to come before waitpid, which would otherwise wait on a blocked child for ever.
    if (!answer.has_value()) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return answer;
}

void WorldTest::SetUp() {
  root_ = scratch_.path();
  // Files as a user's umask leaves them would make no difference to the
  // calls, but the modes the cases expect are spelled from these.
  for (const auto& [name, content] :
       {std::pair<const char*, const char*>{"file.txt", "source data"},
        {"other.txt", "other data"},
        {"readonly.txt", "read-only data"},
        {".hidden.txt", "hidden data"},
        {"marked.txt", "marked data"}}) {
    tw_test::WriteFile(H(name), content);
    ASSERT_EQ(::chmod(H(name).c_str(), 0644), 0) << name;
  }
  ASSERT_EQ(::chmod(H("readonly.txt").c_str(), 0444), 0);
  // The size 4 counts the characters of the value without its terminator. Failure is recorded
  // rather than asserted, since not every file system takes user attributes.
  marks_supported_ =
      ::setxattr(H("marked.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
  ASSERT_EQ(::mkdir(H("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(H("nonempty").c_str(), 0755), 0);
  tw_test::WriteFile(H("nonempty/child.txt"), "child data");
  ASSERT_EQ(::chmod(H("nonempty/child.txt").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(H("rofolder").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(H("rofolder").c_str(), 0555), 0);
  // Link targets are relative and resolve from the folder that holds the link.
  ASSERT_EQ(::symlink("file.txt", H("link_to_file").c_str()), 0);
  ASSERT_EQ(::symlink("folder", H("link_to_folder").c_str()), 0);
  ASSERT_EQ(::symlink("readonly.txt", H("link_to_readonly").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.txt", H("dangling").c_str()), 0);
  // Both names share one inode, so a change of mode or content through one shows through the
  // other.
  ASSERT_EQ(::link(H("file.txt").c_str(), H("hardlink").c_str()), 0);
  ASSERT_EQ(::mkfifo(H("fifo").c_str(), 0644), 0);
}

}  // namespace tw::posix_test
