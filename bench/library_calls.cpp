#include "library_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "scratch_files.h"
#include "tarnwick.h"

namespace bench {
namespace {

int CallCopyFolder(char** args) { return DoCopyMultiFile(args[0], args[1]); }

int CallMoveFile(char** args) { return DoMoveFile(args[0], args[1], 0); }

int CallMoveList(char** args) {
  const std::string source = args[1];
  std::vector<std::string> paths;
  for (const std::string& name : VisibleFiles(source))
    paths.push_back(source + "/" + name);
  tarnwick::PathList list(std::move(paths));
  return DoMoveMultiFile(args[0], 0, list.Array(), 0);
}

int CallCreateFolders(char** args) {
  for (const std::string& chain :
       Chains(args[0], std::atoi(args[1]), std::atoi(args[2])))
    if (DoCreateFolder(chain.c_str()) != 1) return 0;
  return 1;
}

// What a plain program does for the same copy, with more of the library's
// work added step by step: the permission bits and the last-write time,
// then the unnamed file that is linked in once whole.
enum class LoopWork { kBytes, kAttributes, kPublished };

// Says which step of the loop failed and why, for the harness to show.
int LoopFailed(int line) {
  std::fprintf(stderr, "loop: step at line %d: %s\n", line,
               std::strerror(errno));
  return 0;
}

// A target folder that exists already is copied into, its files replaced
// in place, as cp replaces them.
int CopyLoop(LoopWork work, const char* target_folder,
             const char* source_folder) {
  if (::mkdir(target_folder, 0777) != 0 && errno != EEXIST)
    return LoopFailed(__LINE__);
  DIR* listing = ::opendir(source_folder);
  if (listing == nullptr) return LoopFailed(__LINE__);
  char from[4096];
  char to[4096];
  char own[64];
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    std::snprintf(from, sizeof from, "%s/%s", source_folder, entry->d_name);
    std::snprintf(to, sizeof to, "%s/%s", target_folder, entry->d_name);
    const int in = ::open(from, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (in < 0 || (work != LoopWork::kBytes && ::fstat(in, &status) != 0))
      return LoopFailed(__LINE__);
    const int out =
        work == LoopWork::kPublished
            ? ::open(target_folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
            : ::open(to, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) return LoopFailed(__LINE__);
    ssize_t copied;
    while ((copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0)) >
           0) {
    }
    if (copied < 0) return LoopFailed(__LINE__);
    if (work != LoopWork::kBytes) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
      if (::fchmod(out, status.st_mode & 0777) != 0 ||
          ::futimens(out, times) != 0)
        return LoopFailed(__LINE__);
    }
    if (work == LoopWork::kPublished) {
      std::snprintf(own, sizeof own, "/proc/self/fd/%d", out);
      if (::linkat(AT_FDCWD, own, AT_FDCWD, to, AT_SYMLINK_FOLLOW) != 0)
        return LoopFailed(__LINE__);
    }
    ::close(out);
    ::close(in);
  }
  ::closedir(listing);
  return 1;
}

int CallLoop(char** args) {
  return CopyLoop(LoopWork::kBytes, args[0], args[1]);
}
int CallLoopWithAttributes(char** args) {
  return CopyLoop(LoopWork::kAttributes, args[0], args[1]);
}
int CallLoopPublished(char** args) {
  return CopyLoop(LoopWork::kPublished, args[0], args[1]);
}

}  // namespace

std::vector<std::string> Chains(const std::string& root, int count, int depth) {
  std::vector<std::string> chains;
  for (int i = 0; i < count; ++i) {
    std::string path = root + "/c" + std::to_string(i);
    for (int level = 0; level < depth; ++level) path += "/d";
    chains.push_back(path);
  }
  return chains;
}

int RunCall(std::string name, char** args) {
  // The library's copies durable, as they are by default, or as cp's
  // ("unflushed-", TARNWICK_DURABLE=0).
  const std::string unflushed = "unflushed-";
  if (name.compare(0, unflushed.size(), unflushed) == 0) {
    ::setenv("TARNWICK_DURABLE", "0", 1);
    name.erase(0, unflushed.size());
  } else {
    ::unsetenv("TARNWICK_DURABLE");
  }
  // The library's copies one at a time, as TARNWICK_THREADS=1 asks, or
  // on the threads that "threadsN-" asks for.
  const std::string alone = "alone-";
  const std::string threads = "threads";
  if (name.compare(0, alone.size(), alone) == 0) {
    ::setenv("TARNWICK_THREADS", "1", 1);
    name.erase(0, alone.size());
  } else if (name.compare(0, threads.size(), threads) == 0) {
    const std::size_t dash = name.find('-');
    if (dash == std::string::npos) return 2;
    const std::string count =
        name.substr(threads.size(), dash - threads.size());
    ::setenv("TARNWICK_THREADS", count.c_str(), 1);
    name.erase(0, dash + 1);
  }
  static const std::map<std::string, int (*)(char**)> kCalls = {
      {"copy-folder", CallCopyFolder},
      {"move-file", CallMoveFile},
      {"move-list", CallMoveList},
      {"create-folders", CallCreateFolders},
      {"loop", CallLoop},
      {"loop-attributes", CallLoopWithAttributes},
      {"loop-published", CallLoopPublished},
  };
  const auto call = kCalls.find(name);
  if (call == kCalls.end()) return 2;
  return call->second(args) == 1 ? 0 : 1;
}

}  // namespace bench
