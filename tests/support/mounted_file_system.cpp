#include "support/mounted_file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tw_test {
namespace {

// Large enough for each type's mkfs (xfs takes no less than 300 MiB); the
// loop file is sparse, so only what is written takes room.
long long LoopFileBytes(const std::string& type) {
  return (type == "xfs" ? 300LL : 128LL) << 20;
}

// Runs a command found on PATH with its output silenced; true when it
// exits with 0.
bool Succeeds(std::vector<std::string> words) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      ::dup2(quiet, 1);
      ::dup2(quiet, 2);
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

MountedFileSystem::MountedFileSystem(const std::string& type)
    : mount_point_(scratch_.path() + "/mounted") {
  MakeFolder(mount_point_);
  if (::geteuid() != 0) {
    why_ = type + " not mounted: mounting takes root";
    return;
  }
  if (type == "tmpfs") {
    mounted_ = ::mount("tarnwick-test", mount_point_.c_str(), "tmpfs", 0,
                       "size=64m") == 0;
    if (!mounted_)
      why_ = "no tmpfs could be mounted: " + std::string(std::strerror(errno));
    return;
  }
  mounted_ = MakeOnLoopFile(type);
}

bool MountedFileSystem::MakeOnLoopFile(const std::string& type) {
  const std::string mkfs = "mkfs." + type;
  if (!Succeeds({"sh", "-c", "command -v " + mkfs})) {
    why_ = type + " not mounted: no " + mkfs + " (xfsprogs, btrfs-progs)";
    return false;
  }
  const std::string image = scratch_.path() + "/" + type + ".img";
  const int file = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const bool sized = file >= 0 && ::ftruncate(file, LoopFileBytes(type)) == 0;
  if (file >= 0) ::close(file);
  if (!sized || !Succeeds({mkfs, "-q", image})) {
    why_ = type + " not mounted: " + mkfs + " failed";
    return false;
  }
  if (!Succeeds({"mount", "-o", "loop", image, mount_point_})) {
    why_ = type + " not mounted: mount -o loop failed (no loop devices?)";
    return false;
  }
  return true;
}

MountedFileSystem::~MountedFileSystem() {
  // A loop mount frees its loop device as it is unmounted; one still busy
  // goes once its last user lets go.
  if (mounted_ && ::umount2(mount_point_.c_str(), 0) != 0)
    ::umount2(mount_point_.c_str(), MNT_DETACH);
}

}  // namespace tw_test
