// The native library against the system's own tools, side by side in one
// run. Every figure is the wall time (or the peak memory) of one process,
// from its start to its end: the peers are cp, mkdir and plain loops of
// system calls, the library's is this program started again to make one
// call (--call). Each case runs every contender the same number of times in
// turn, the order rotating from run to run, after a sync and with the
// sources in the page cache, and reports the median.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick.h"

extern char** environ;

namespace {

using Command = std::vector<std::string>;

[[noreturn]] void Die(const std::string& what) {
  throw std::runtime_error(
      what +
      (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()));
}

// ---- Files ----------------------------------------------------------------

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) Die("mkdir " + path);
}

void WriteFile(const std::string& path, std::size_t size, std::uint64_t seed) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Die("create " + path);
  std::vector<std::uint64_t> block(std::min<std::size_t>(size, 1 << 20) / 8 +
                                   1);
  std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t left = size; left > 0;) {
    for (std::uint64_t& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    const std::size_t chunk = std::min(left, block.size() * 8);
    if (::write(fd, block.data(), chunk) != static_cast<ssize_t>(chunk))
      Die("write " + path);
    left -= chunk;
  }
  ::close(fd);
}

std::string FileName(int index) {
  char name[32];
  std::snprintf(name, sizeof name, "f%06d.dat", index);
  return name;
}

void MakeFiles(const std::string& folder, int count, std::size_t size) {
  MakeFolder(folder);
  for (int i = 0; i < count; ++i)
    WriteFile(folder + "/" + FileName(i), size, static_cast<std::uint64_t>(i));
}

// The names of the visible regular files in a folder, as listed.
std::vector<std::string> VisibleFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) Die("opendir " + folder);
  while (const dirent* entry = ::readdir(listing))
    if (entry->d_name[0] != '.' && entry->d_type == DT_REG)
      names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return ::remove(path) == 0 ? 0 : -1;
}

void RemoveTree(const std::string& path) {
  ::nftw(path.c_str(), RemoveEntry, 64, FTW_DEPTH | FTW_PHYS);
}

// Reads every byte once, so that each contender finds the sources cached.
void Warm(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) Die("stat " + path);
  if (S_ISDIR(status.st_mode)) {
    for (const std::string& name : VisibleFiles(path)) Warm(path + "/" + name);
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  static char buffer[1 << 20];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
}

// ---- Processes ------------------------------------------------------------

struct Outcome {
  double seconds = 0;
  std::string output;
};

// Runs the command to its end; its standard output is kept when asked.
Outcome Run(const Command& command, bool keep_output = false) {
  std::vector<char*> argv;
  for (const std::string& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (keep_output) {
    if (::pipe(pipe_ends) != 0) Die("pipe");
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  }
  Outcome outcome;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    errno = spawned;
    Die("cannot start " + command[0]);
  }
  if (keep_output) {
    ::close(pipe_ends[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0)
      outcome.output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) Die("waitpid");
  outcome.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = 0;
    std::string text;
    for (const std::string& word : command) text += word + " ";
    Die("failed: " + text.substr(0, 300));
  }
  return outcome;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// ---- The calls, each made by a process of its own -------------------------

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

std::vector<std::string> Chains(const std::string& root, int count, int depth) {
  std::vector<std::string> chains;
  for (int i = 0; i < count; ++i) {
    std::string path = root + "/c" + std::to_string(i);
    for (int level = 0; level < depth; ++level) path += "/d";
    chains.push_back(path);
  }
  return chains;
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

int CopyLoop(LoopWork work, const char* target_folder,
             const char* source_folder) {
  if (::mkdir(target_folder, 0777) != 0) return 0;
  DIR* listing = ::opendir(source_folder);
  if (listing == nullptr) return 0;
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
      return 0;
    const int out =
        work == LoopWork::kPublished
            ? ::open(target_folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)
            : ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) return 0;
    ssize_t copied;
    while ((copied = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0)) >
           0) {
    }
    if (copied < 0) return 0;
    if (work != LoopWork::kBytes) {
      const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
      if (::fchmod(out, status.st_mode & 0777) != 0 ||
          ::futimens(out, times) != 0)
        return 0;
    }
    if (work == LoopWork::kPublished) {
      std::snprintf(own, sizeof own, "/proc/self/fd/%d", out);
      if (::linkat(AT_FDCWD, own, AT_FDCWD, to, AT_SYMLINK_FOLLOW) != 0)
        return 0;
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

const std::map<std::string, int (*)(char**)> kCalls = {
    {"copy-folder", CallCopyFolder},
    {"move-file", CallMoveFile},
    {"move-list", CallMoveList},
    {"create-folders", CallCreateFolders},
    {"loop", CallLoop},
    {"loop-attributes", CallLoopWithAttributes},
    {"loop-published", CallLoopPublished},
};

// ---- Cases ----------------------------------------------------------------

struct Sizes {
  std::size_t big_file;
  int files;
  int chains;
  int memory_small;
  int memory_large;
  // Wine looks each new name up by a case-blind walk of the folder, so a
  // copy costs it the square of the count: a thousand files take seconds.
  int wine_files;
  int runs;
  // The runs of the cases that write the most: the big file and the
  // largest folder of the memory case.
  int long_runs;
};

constexpr Sizes kFull = {
    std::size_t{1} << 30, 20000, 200, 1000, 100000, 1000, 5, 3};
constexpr Sizes kShort = {std::size_t{1} << 20, 200, 10, 100, 1000, 100, 3, 3};

// The command of one contender for run r; what it makes is left to the
// case to remove.
using Contender = std::function<Command(int run)>;

// Where contender who writes in run r.
std::string Made(const std::string& folder, const char* who, int run) {
  return folder + "/" + who + std::to_string(run);
}

// cp copying what is in one folder into a new one. SRC/* would meet ARG_MAX
// long before 100,000 names, and SRC/. lists no hidden files here.
Command CopyWithCp(const std::string& from, const std::string& to) {
  return {"cp", "-r", from + "/.", to};
}

// Where a long run has got to, on the standard error.
void Progress(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median figure of each contender over the runs, taken in turn in an
// order that rotates from run to run. after_run removes what a run made.
std::vector<double> Measure(const std::vector<Contender>& contenders, int runs,
                            const std::function<double(const Command&)>& figure,
                            const std::function<void(int)>& after_run) {
  std::vector<std::vector<double>> figures(contenders.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      const std::size_t which =
          (k + static_cast<std::size_t>(run)) % contenders.size();
      ::sync();
      figures[which].push_back(figure(contenders[which](run)));
    }
    if (after_run) after_run(run);
  }
  std::vector<double> medians;
  for (const std::vector<double>& values : figures)
    medians.push_back(Median(values));
  return medians;
}

double Seconds(const Command& command) { return Run(command).seconds; }

struct Row {
  std::string what;
  std::string peer;
  double library;
  double peer_figure;
  std::string unit;
};

class Bench {
 public:
  Bench(const Sizes& sizes, std::string scratch, std::string self)
      : sizes_(sizes),
        scratch_(std::move(scratch)),
        self_(std::move(self)),
        peak_rss_(self_.substr(0, self_.rfind('/') + 1) + "peak_rss") {}

  void OneBigFile() {
    Progress("case 1, one big file");
    const std::string folder = scratch_ + "/one-file";
    MakeFolder(folder);
    const std::string source = folder + "/source.bin";
    WriteFile(source, sizes_.big_file, 1);
    Warm(source);
    const std::vector<double> figures =
        Measure({[=](int run) {
                   return Call("move-file", Made(folder, "lib", run), source);
                 },
                 [=](int run) {
                   return Command{"cp", source, Made(folder, "cp", run)};
                 }},
                sizes_.long_runs, Seconds, [&](int run) {
                  ::unlink(Made(folder, "lib", run).c_str());
                  ::unlink(Made(folder, "cp", run).c_str());
                });
    Add("1 one " + Size(sizes_.big_file) + " file: DoMoveFile", "cp",
        figures[0], figures[1], "s");
    RemoveTree(folder);
  }

  void ManyFiles() {
    Progress("cases 2 and 3, many small files");
    const Folders folders = SmallFiles("files", sizes_.files);
    const std::string& source = folders.source;
    const std::string& targets = folders.targets;
    const auto call = [=](const char* name, const char* who) {
      return
          [=](int run) { return Call(name, Made(targets, who, run), source); };
    };
    const Contender cp = [=](int run) {
      return CopyWithCp(source, Made(targets, "cp", run));
    };
    const std::string count = Count(sizes_.files) + " files of 4 KiB";
    const std::vector<double> copies =
        Measure({call("copy-folder", "lib"), cp, call("loop", "loop"),
                 call("loop-attributes", "attributes"),
                 call("loop-published", "published")},
                sizes_.runs, Seconds, nullptr);
    const std::string what = "2 " + count + ": DoCopyMultiFile";
    Add(what, "cp -r SRC/. DST", copies[0], copies[1], "s");
    Add("", "C loop open/copy_file_range/close", copies[0], copies[2], "s");
    Add("", "  the loop + mode and mtime", copies[0], copies[3], "s");
    Add("", "  the loop + mode, mtime, O_TMPFILE, linkat", copies[0], copies[4],
        "s");
    RemoveTree(targets);
    MakeFolder(targets);
    const std::vector<double> listed =
        Measure({call("move-list", "list"), cp}, sizes_.runs, Seconds, nullptr);
    Add("3 " + count + ": DoMoveMultiFile (string array)", "cp -r SRC/. DST",
        listed[0], listed[1], "s");
    RemoveTree(targets);
    // Kept for the system-call count.
  }

  void FolderChains() {
    Progress("case 4, folder chains");
    const std::string roots = scratch_ + "/chains";
    MakeFolder(roots);
    const int depth = 64;
    const std::vector<double> figures = Measure(
        {[=](int run) {
           Command command = Call("create-folders", Made(roots, "lib", run),
                                  std::to_string(sizes_.chains));
           command.push_back(std::to_string(depth));
           return command;
         },
         [=](int run) {
           Command command = {"mkdir", "-p"};
           for (const std::string& chain :
                Chains(Made(roots, "mkdir", run), sizes_.chains, depth))
             command.push_back(chain);
           return command;
         }},
        sizes_.runs, Seconds, nullptr);
    Add("4 " + std::to_string(sizes_.chains) + " chains of " +
            std::to_string(depth) + " folders: DoCreateFolder",
        "mkdir -p (one process, all chains)", figures[0], figures[1], "s");
    RemoveTree(roots);
  }

  void PeakMemory() {
    Progress("case 5, peak memory");
    std::vector<double> library;
    std::vector<double> cp;
    for (const int count : {sizes_.memory_small, sizes_.memory_large}) {
      const Folders folders =
          SmallFiles("memory-" + std::to_string(count), count);
      const std::string& source = folders.source;
      const std::string& targets = folders.targets;
      const std::vector<double> figures = Measure(
          {[=](int run) {
             return Call("copy-folder", Made(targets, "lib", run), source);
           },
           [=](int run) {
             return CopyWithCp(source, Made(targets, "cp", run));
           }},
          sizes_.long_runs,
          [this](const Command& command) { return PeakMiB(command); },
          [&](int run) {
            RemoveTree(Made(targets, "lib", run));
            RemoveTree(Made(targets, "cp", run));
          });
      library.push_back(figures[0]);
      cp.push_back(figures[1]);
      Add("5 peak memory, " + Count(count) + " files: DoCopyMultiFile",
          "cp -r SRC/. DST", figures[0], figures[1], "MiB");
      RemoveTree(targets);
      if (count != sizes_.memory_small) RemoveTree(source);
    }
    Add("5 growth of the peak, " + Count(sizes_.memory_small) + " -> " +
            Count(sizes_.memory_large) + " files",
        "cp -r SRC/. DST", library[1] / library[0], cp[1] / cp[0], "x");
  }

  // The DLL's own cost under Wine, measured by a Windows program in one
  // process against its own FindFirstFileA/CopyFileA loop.
  void UnderWine(const std::string& runner, const std::string& program) {
    Progress("case 6, under Wine");
    const Folders folders = SmallFiles("wine-files", sizes_.wine_files);
    const std::string& source = folders.source;
    const std::string& targets = folders.targets;
    const Outcome outcome =
        Run({runner, program, WindowsPath(source), WindowsPath(targets),
             std::to_string(WineRuns())},
            true);
    double library = 0;
    double loop = 0;
    std::istringstream lines(outcome.output);
    std::string word;
    while (lines >> word) {
      if (word == "library") lines >> library;
      if (word == "loop") lines >> loop;
    }
    if (library <= 0 || loop <= 0) {
      errno = 0;
      Die("no figures from the Wine program: " + outcome.output);
    }
    Add("6 Wine, " + Count(sizes_.wine_files) +
            " files of 4 KiB: DoCopyMultiFile",
        "FindFirstFileA/CopyFileA loop, same process", library, loop, "s");
    RemoveTree(targets);
    RemoveTree(source);
  }

  // System calls per copied file, from strace's counts of the same
  // command over two sizes of folder: the difference is what the extra
  // files cost, without what every process costs once.
  void SystemCalls() {
    Progress("system calls, under strace");
    const std::string small =
        scratch_ + "/memory-" + std::to_string(sizes_.memory_small);
    const std::string large = scratch_ + "/files";
    const double extra = sizes_.files - sizes_.memory_small;
    const std::string out = scratch_ + "/strace-copies";
    const std::string report = scratch_ + "/strace.txt";
    struct Counted {
      std::string label;
      std::function<Command(const std::string&, const std::string&)> command;
    };
    const std::vector<Counted> counted = {
        {"library (DoCopyMultiFile)",
         [&](const std::string& to, const std::string& from) {
           return Call("copy-folder", to, from);
         }},
        {"cp -r SRC/. DST",
         [&](const std::string& to, const std::string& from) {
           return CopyWithCp(from, to);
         }},
        {"C loop open/copy_file_range/close",
         [&](const std::string& to, const std::string& from) {
           return Call("loop", to, from);
         }}};
    for (const Counted& who : counted) {
      std::map<std::string, double> per_file;
      for (const std::string& from : {large, small}) {
        Command command = {"strace", "-f", "-c", "-o", report};
        for (const std::string& word : who.command(out, from))
          command.push_back(word);
        Run(command);
        const double sign = from == large ? 1 : -1;
        for (const auto& [name, calls] : StraceCounts(report))
          per_file[name] += sign * calls / extra;
        RemoveTree(out);
      }
      std::string detail;
      for (const auto& [name, calls] : per_file) {
        if (name == "total" || calls < 0.05) continue;
        char item[64];
        std::snprintf(item, sizeof item, "%s%s %.1f",
                      detail.empty() ? "" : ", ", name.c_str(), calls);
        detail += item;
      }
      char line[128];
      std::snprintf(line, sizeof line, "  %-36s %5.1f  (", who.label.c_str(),
                    per_file["total"]);
      calls_ += line + detail + ")\n";
    }
    ::unlink(report.c_str());
  }

  void Print(int runs) const {
    std::printf("%-58s %-44s %10s %10s %7s\n", "case", "peer", "library",
                "peer", "ratio");
    for (const Row& row : rows_) {
      const int digits = row.unit == "s" ? 3 : 1;
      std::printf("%-58s %-44s %8.*f %-2s %8.*f %-2s %6.2f\n", row.what.c_str(),
                  row.peer.c_str(), digits, row.library,
                  row.unit == "x" ? "" : row.unit.c_str(), digits,
                  row.peer_figure, row.unit == "x" ? "" : row.unit.c_str(),
                  row.library / row.peer_figure);
    }
    std::printf(
        "(median of %d runs, %d for cases 1 and 5, %d for case 6; ratio = "
        "library / peer, lower is faster or smaller)\n",
        runs, sizes_.long_runs, WineRuns());
    if (!calls_.empty()) {
      std::printf(
          "\nsystem calls per copied file (strace -f -c, %d files less "
          "%d):\n%s",
          sizes_.files, sizes_.memory_small, calls_.c_str());
    }
  }

 private:
  // A folder of files of 4 KiB in the page cache, and an empty one beside
  // it for the copies.
  struct Folders {
    std::string source;
    std::string targets;
  };
  Folders SmallFiles(const std::string& name, int count) const {
    const std::string source = scratch_ + "/" + name;
    MakeFiles(source, count, 4096);
    Warm(source);
    const std::string targets = source + "-copies";
    MakeFolder(targets);
    return {source, targets};
  }

  // This program started again to make one call.
  Command Call(const char* name, const std::string& first,
               const std::string& second) const {
    return {self_, "--call", name, first, second};
  }

  // Wine's figures vary more from run to run, and its runs are short.
  int WineRuns() const { return 2 * sizes_.runs - 1; }

  // The peak resident size of the command's process alone.
  double PeakMiB(const Command& command) const {
    Command measured = {peak_rss_};
    measured.insert(measured.end(), command.begin(), command.end());
    return std::atof(Run(measured, true).output.c_str()) / 1024;
  }
  static std::string Size(std::size_t bytes) {
    return bytes >= (1u << 30) ? std::to_string(bytes >> 30) + " GiB"
                               : std::to_string(bytes >> 20) + " MiB";
  }
  static std::string Count(int count) {
    std::string digits = std::to_string(count);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
      digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
  }
  static std::string WindowsPath(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
  }
  static std::map<std::string, double> StraceCounts(const std::string& file) {
    std::map<std::string, double> counts;
    FILE* report = std::fopen(file.c_str(), "r");
    if (report == nullptr) Die("no strace report");
    char text[512];
    while (std::fgets(text, sizeof text, report) != nullptr) {
      std::istringstream line(text);
      std::vector<std::string> words;
      std::string word;
      while (line >> word) words.push_back(word);
      // % time, seconds, usecs/call, calls, [errors,] name
      if (words.size() < 5 ||
          words[0].find_first_not_of("0123456789.") != std::string::npos)
        continue;
      counts[words.back()] += std::atof(words[3].c_str());
    }
    std::fclose(report);
    return counts;
  }
  void Add(std::string what, std::string peer, double library, double figure,
           std::string unit) {
    rows_.push_back(
        {std::move(what), std::move(peer), library, figure, std::move(unit)});
  }

  Sizes sizes_;
  std::string scratch_;
  std::string self_;
  std::string peak_rss_;
  std::vector<Row> rows_;
  std::string calls_;
};

std::string SelfPath() {
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) Die("readlink /proc/self/exe");
  return std::string(path, static_cast<std::size_t>(size));
}

int Usage() {
  std::fprintf(stderr,
               "usage: tarnwick_bench [--short] --scratch DIR "
               "[--wine RUNNER PROGRAM]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc >= 3 && std::strcmp(argv[1], "--call") == 0) {
    const auto call = kCalls.find(argv[2]);
    if (call == kCalls.end() || argc < 5) return Usage();
    return call->second(argv + 3) == 1 ? 0 : 1;
  }
  bool short_run = false;
  std::string scratch;
  std::string wine_runner;
  std::string wine_program;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--short") {
      short_run = true;
    } else if (option == "--scratch" && i + 1 < argc) {
      scratch = argv[++i];
    } else if (option == "--wine" && i + 2 < argc) {
      wine_runner = argv[++i];
      wine_program = argv[++i];
    } else {
      return Usage();
    }
  }
  if (scratch.empty()) return Usage();
  const Sizes& sizes = short_run ? kShort : kFull;
  RemoveTree(scratch);
  MakeFolder(scratch);

  struct utsname system;
  ::uname(&system);
  const std::string file_system =
      FirstLine(Run({"stat", "-f", "-c", "%T", scratch}, true).output);
  std::printf("Tarnwick benchmark%s: %u cores, %s %s, file system %s at %s\n",
              short_run ? " (short)" : "", std::thread::hardware_concurrency(),
              system.sysname, system.release, file_system.c_str(),
              scratch.c_str());
  std::printf("peer: %s\n\n",
              FirstLine(Run({"cp", "--version"}, true).output).c_str());
  std::fflush(stdout);

  Bench bench(sizes, scratch, SelfPath());
  bench.OneBigFile();
  bench.ManyFiles();
  bench.FolderChains();
  bench.PeakMemory();
  if (!wine_program.empty()) bench.UnderWine(wine_runner, wine_program);
  if (OnPath("strace")) bench.SystemCalls();
  bench.Print(sizes.runs);
  if (!OnPath("strace"))
    std::printf("\n(no strace: system calls not counted)\n");
  RemoveTree(scratch);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "tarnwick_bench: %s\n", error.what());
  return 1;
}
