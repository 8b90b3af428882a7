// The native library against the system's own tools, side by side in one
// run. Every figure is the wall time (or the peak memory) of one process,
// from its start to its end: the peers are cp, mkdir and plain loops of
// system calls, the library's is this program started again to make one
// call (--call). Each case runs every contender the same number of times in
// turn, the order rotating from run to run, after a sync and with the
// sources in the page cache, and reports the median.
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

#include "bench_error.h"
#include "library_calls.h"
#include "process_runner.h"
#include "scratch_files.h"

namespace bench {
namespace {

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// ---- Cases ----------------------------------------------------------------

// A folder of files of one size, copied whole.
struct Shape {
  int files;
  std::size_t size;
};

struct Sizes {
  std::size_t big_file;
  // The folders copied by each contender, the library both ways.
  std::vector<Shape> folders;
  int files;
  int chains;
  int memory_small;
  int memory_large;
  // Wine looks each new name up by a case-blind walk of the folder, so a
  // copy costs it the square of the count: a thousand files take seconds.
  // The smaller count is run WineRuns() times, the larger long_runs times.
  int wine_files;
  int wine_more_files;
  int runs;
  // The runs of the cases that write the most: the big file and the
  // largest folder of the memory case; and the slow FUSE mount's.
  int long_runs;
  // The files copied onto the slow FUSE mount.
  int far_files;
};

const Sizes kFull = {std::size_t{1} << 30,
                     {{20000, 4096},
                      {2000, 256 << 10},
                      {200, 16 << 20},
                      {1, std::size_t{1} << 30}},
                     20000,
                     200,
                     1000,
                     100000,
                     1000,
                     5000,
                     5,
                     3,
                     2000};
const Sizes kShort = {
    std::size_t{1} << 20,
    {{200, 4096}, {20, 256 << 10}, {4, 4 << 20}, {1, 16 << 20}},
    200,
    10,
    100,
    1000,
    100,
    500,
    3,
    3,
    20};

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

// Each copy is removed as soon as it is timed, so that a memory file system
// holds the source and one copy at most.
std::function<double(const Command&)> SecondsThenEmptied(
    const std::string& targets) {
  return [targets](const Command& command) {
    const double seconds = Seconds(command);
    RemoveTree(targets);
    MakeFolder(targets);
    return seconds;
  };
}

struct Row {
  std::string what;
  std::string peer;
  double library;
  double peer_figure;
  std::string unit;
};

class Bench {
 public:
  // A folder of files in the page cache, and an empty one beside it for
  // the copies.
  struct Folders {
    std::string source;
    std::string targets;
  };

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
    const auto call = [=](const char* name, const char* who) {
      return [=](int run) { return Call(name, Made(folder, who, run), source); };
    };
    const std::vector<double> figures = Measure(
        {call("move-file", "lib"), call("unflushed-move-file", "unflushed"),
         [=](int run) {
           return Command{"cp", source, Made(folder, "cp", run)};
         },
         [=](int run) {
           return Command{"sh", "-c", "cp \"$1\" \"$2\" && sync", "sh",
                          source, Made(folder, "cpsync", run)};
         }},
        sizes_.long_runs, Seconds, [&](int run) {
          for (const char* who : {"lib", "unflushed", "cp", "cpsync"})
            ::unlink(Made(folder, who, run).c_str());
        });
    Add("1 one " + Size(sizes_.big_file) + " file: DoMoveFile, durable",
        "cp && sync", figures[0], figures[3], "s");
    Add("    durability off", "cp", figures[1], figures[2], "s");
    RemoveTree(folder);
  }

  // Each folder copied by the library with its default threads and one
  // copy at a time, by cp and by the bare loop of the kernel's copy; the
  // small files also as a list, onto their own earlier copy, and by loops
  // that add the library's steps one by one.
  void FolderCopies() {
    for (const Shape& shape : sizes_.folders) {
      const bool small = shape.size <= 4096;
      const std::string count = Count(shape.files) + " files of " +
                                Size(shape.size) + ": DoCopyMultiFile";
      Progress("case 2, " + count);
      const Folders folders =
          MadeFiles("folder-" + std::to_string(shape.files), shape);
      const std::string& source = folders.source;
      const std::string& targets = folders.targets;
      const auto call = [=](const char* name, const char* who) {
        return [=](int run) {
          return Call(name, Made(targets, who, run), source);
        };
      };
      const Contender cp = [=](int run) {
        return CopyWithCp(source, Made(targets, "cp", run));
      };
      std::vector<Contender> contenders = {
          call("copy-folder", "lib"), call("alone-copy-folder", "alone"), cp,
          call("loop", "loop"), call("unflushed-copy-folder", "unflushed")};
      if (small) {
        contenders.push_back(call("move-list", "list"));
        contenders.push_back(call("alone-move-list", "list-alone"));
        contenders.push_back(call("loop-attributes", "attributes"));
        contenders.push_back(call("loop-published", "published"));
      }
      const int runs = shape.files * shape.size >= (std::size_t{1} << 30)
                           ? sizes_.long_runs
                           : sizes_.runs;
      const std::vector<double> figures =
          Measure(contenders, runs, SecondsThenEmptied(targets), nullptr);
      AddAgainstCp("2 " + count + ", default threads", figures[0], figures[2]);
      AddAgainstCp("    durability off", figures[4], figures[2]);
      AddAgainstCp("    one copy at a time", figures[1], figures[2]);
      AddAgainstCp("    C loop open/copy_file_range/close", figures[3],
                   figures[2]);
      if (small) {
        AddAgainstCp("  DoMoveMultiFile (string array), default threads",
                     figures[5], figures[2]);
        AddAgainstCp("    one copy at a time", figures[6], figures[2]);
        AddAgainstCp("    the loop + mode and mtime", figures[7], figures[2]);
        AddAgainstCp("    the loop + mode, mtime, O_TMPFILE, linkat",
                     figures[8], figures[2]);
        Replaced(folders, "3 the " + Count(shape.files) +
                              " files onto their earlier copy");
      }
      RemoveTree(targets);
      RemoveTree(source);
    }
  }

  // The folder copied again onto each contender's own earlier copy, every
  // target there already; what names the rows.
  void Replaced(const Folders& folders, const std::string& what) {
    Progress(what);
    const std::string& source = folders.source;
    const std::string& targets = folders.targets;
    const auto onto = [=](const char* name, const char* who) {
      return [=](int) { return Call(name, Made(targets, who, 0), source); };
    };
    const std::vector<Contender> contenders = {
        onto("copy-folder", "lib"), onto("alone-copy-folder", "alone"),
        [=](int) { return CopyWithCp(source, Made(targets, "cp", 0)); },
        onto("loop", "loop"), onto("unflushed-copy-folder", "unflushed")};
    // The first copies, not measured.
    for (const Contender& contender : contenders) Run(contender(0));
    const std::vector<double> figures =
        Measure(contenders, sizes_.runs, Seconds, nullptr);
    AddAgainstCp(what + ", default threads", figures[0], figures[2]);
    AddAgainstCp("    durability off", figures[4], figures[2]);
    AddAgainstCp("    one copy at a time", figures[1], figures[2]);
    AddAgainstCp("    C loop open(O_TRUNC)/copy_file_range/close", figures[3],
                 figures[2]);
    RemoveTree(targets);
    MakeFolder(targets);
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
      RemoveTree(source);
    }
    Add("5 growth of the peak, " + Count(sizes_.memory_small) + " -> " +
            Count(sizes_.memory_large) + " files",
        "cp -r SRC/. DST", library[1] / library[0], cp[1] / cp[0], "x");
  }

  // The small files copied into a file system in memory, at each count of
  // threads asked for: there the naming costs little, so the threads that
  // fill the files decide. The scratch folder serves when it is a tmpfs;
  // else one is mounted for the case, where the process may.
  void InMemory() {
    Progress("case 7, tmpfs at 1, 2, 4 and 8 threads");
    const std::string disk = scratch_ + "/tmpfs";
    MakeFolder(disk);
    struct statfs file_system;
    const bool in_memory = ::statfs(scratch_.c_str(), &file_system) == 0 &&
                           file_system.f_type == TMPFS_MAGIC;
    if (!in_memory &&
        ::mount("tarnwick-bench", disk.c_str(), "tmpfs", 0, "size=1g") != 0) {
      notes_ += "\ncase 7 skipped: no tmpfs could be mounted (" +
                std::string(std::strerror(errno)) +
                "; run as root, or with TARNWICK_BENCH_DIR on a tmpfs)\n";
      return;
    }
    const Shape shape = sizes_.folders.front();
    const Folders folders = MadeFiles("tmpfs/files", shape);
    const std::string& source = folders.source;
    const std::string& targets = folders.targets;
    const std::vector<const char*> counts = {"1", "2", "4", "8"};
    std::vector<Contender> contenders = {
        [=](int run) { return CopyWithCp(source, Made(targets, "cp", run)); }};
    contenders.push_back([=](int run) {
      return Call("copy-folder", Made(targets, "lib", run), source);
    });
    for (const char* count : counts) {
      const std::string name = std::string("threads") + count + "-copy-folder";
      contenders.push_back([=](int run) {
        return Call(name.c_str(), Made(targets, count, run), source);
      });
    }
    const std::vector<double> figures =
        Measure(contenders, sizes_.runs, SecondsThenEmptied(targets), nullptr);
    AddAgainstCp("7 " + Count(shape.files) + " files of " + Size(shape.size) +
                     " into tmpfs, default threads",
                 figures[1], figures[0]);
    for (std::size_t i = 0; i < counts.size(); ++i)
      AddAgainstCp(std::string("    TARNWICK_THREADS=") + counts[i],
                   figures[i + 2], figures[0]);
    RemoveTree(targets);
    RemoveTree(source);
    if (!in_memory) ::umount2(disk.c_str(), MNT_DETACH);
  }

  // The small files copied within xfs and btrfs, each on a loop file made
  // here, new and onto their earlier copy: how a new file is made best
  // differs between them. Mounting takes root and each type's mkfs; where
  // either is missing, a line says the case was skipped.
  void OnLoopFiles() {
    for (const std::string type : {"xfs", "btrfs"}) {
      Progress("case 9, " + type + " on a loop file");
      const std::string mkfs = "mkfs." + type;
      std::string missing;
      if (::geteuid() != 0)
        missing = "mounting takes root";
      else if (!OnPath(mkfs))
        missing = "no " + mkfs + " (xfsprogs, btrfs-progs)";
      if (!missing.empty()) {
        notes_ += "\ncase 9 skipped on " + type + ": " + missing + "\n";
        continue;
      }
      const LoopMount disk(scratch_ + "/" + type, type);
      if (!disk.why.empty()) {
        notes_ += "\ncase 9 skipped on " + type + ": " + disk.why + "\n";
        continue;
      }
      const Shape shape = sizes_.folders.front();
      const Folders folders = MadeFiles(type + "/files", shape);
      const std::string& source = folders.source;
      const std::string& targets = folders.targets;
      const auto call = [=](const char* name, const char* who) {
        return [=](int run) {
          return Call(name, Made(targets, who, run), source);
        };
      };
      const std::vector<double> figures = Measure(
          {call("copy-folder", "lib"), call("alone-copy-folder", "alone"),
           [=](int run) {
             return CopyWithCp(source, Made(targets, "cp", run));
           },
           call("unflushed-copy-folder", "unflushed")},
          sizes_.runs, SecondsThenEmptied(targets), nullptr);
      const std::string files = Count(shape.files) + " files of " +
                                Size(shape.size) + " within " + type;
      AddAgainstCp("9 " + files + ", default threads", figures[0], figures[2]);
      AddAgainstCp("    durability off", figures[3], figures[2]);
      AddAgainstCp("    one copy at a time", figures[1], figures[2]);
      Replaced(folders, "  the same onto their earlier copy");
    }
  }

  // A file system of type on a sparse loop file beside folder, mounted at
  // folder until this ends; why says what failed, when anything did.
  struct LoopMount {
    LoopMount(std::string at, const std::string& type)
        : folder(std::move(at)), image(folder + ".img") {
      MakeFolder(folder);
      const int file =
          ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (file < 0 || ::ftruncate(file, off_t{2} << 30) != 0)
        why = "no loop file: " + std::string(std::strerror(errno));
      if (file >= 0) ::close(file);
      try {
        if (why.empty()) Run({"mkfs." + type, "-q", image});
        if (why.empty()) Run({"mount", "-o", "loop", image, folder});
        mounted = why.empty();
      } catch (const std::exception& error) {
        why = error.what();
      }
    }
    ~LoopMount() {
      if (mounted && ::umount2(folder.c_str(), 0) != 0)
        ::umount2(folder.c_str(), MNT_DETACH);
      RemoveTree(folder);
      ::unlink(image.c_str());
    }
    LoopMount(const LoopMount&) = delete;
    LoopMount& operator=(const LoopMount&) = delete;

    std::string folder;
    std::string image;
    bool mounted = false;
    std::string why;
  };

  // The small files copied onto a FUSE mount that answers each request
  // a pause later, as a file system far away does: there every call the
  // copy makes costs a round trip. The mount passes requests on to a
  // folder of the scratch folder, where each copy is removed again.
  void FarAway() {
    Progress("case 8, onto a slow FUSE mount");
    const std::string helper =
        self_.substr(0, self_.rfind('/') + 1) + "slow_passthrough";
    std::string missing;
    if (::access("/dev/fuse", F_OK) != 0)
      missing = "no /dev/fuse";
    else if (::access(helper.c_str(), X_OK) != 0)
      missing = "built without fuse3 and libfuse3-dev";
    if (!missing.empty()) {
      notes_ += "\ncase 8 skipped: " + missing + "\n";
      return;
    }
    const Shape shape = {sizes_.far_files, 4096};
    const Folders folders = MadeFiles("fuse-source", shape);
    const std::string backing = scratch_ + "/fuse-backing";
    const std::string mount = scratch_ + "/fuse";
    MakeFolder(backing);
    MakeFolder(mount);
    for (const int delay : {500, 2000}) {
      try {
        Run({helper, backing, std::to_string(delay), mount});
      } catch (const std::exception& error) {
        notes_ += std::string("\ncase 8 skipped: the mount failed: ") +
                  error.what() + "\n";
        break;
      }
      const std::string& source = folders.source;
      const auto onto = [=](const char* name, const char* who) {
        return
            [=](int run) { return Call(name, Made(mount, who, run), source); };
      };
      const std::vector<double> figures = Measure(
          {onto("copy-folder", "lib"), onto("alone-copy-folder", "alone"),
           [=](int run) { return CopyWithCp(source, Made(mount, "cp", run)); }},
          sizes_.long_runs, Seconds, [&](int run) {
            // Behind the mount's back: through it, each removal would pay
            // the pause too.
            for (const char* who : {"lib", "alone", "cp"})
              RemoveTree(Made(backing, who, run));
          });
      ::umount2(mount.c_str(), MNT_DETACH);
      char what[96];
      std::snprintf(what, sizeof what,
                    "8 %s files of 4 KiB onto FUSE +%.1f ms, default threads",
                    Count(shape.files).c_str(), delay / 1000.0);
      AddAgainstCp(what, figures[0], figures[2]);
      AddAgainstCp("    one copy at a time", figures[1], figures[2]);
    }
    RemoveTree(mount);
    RemoveTree(backing);
    RemoveTree(folders.targets);
    RemoveTree(folders.source);
  }

  // The DLL's own cost under Wine, measured by a Windows program in one
  // process against its own FindFirstFileA/CopyFileA loop, at two counts.
  void UnderWine(const std::string& runner, const std::string& program) {
    WineRow(runner, program, sizes_.wine_files, WineRuns());
    WineRow(runner, program, sizes_.wine_more_files, sizes_.long_runs);
  }
  void WineRow(const std::string& runner, const std::string& program, int files,
               int runs) {
    Progress("case 6, under Wine, " + Count(files) + " files");
    const Folders folders = SmallFiles("wine-files", files);
    const std::string& source = folders.source;
    const std::string& targets = folders.targets;
    const Outcome outcome = Run({runner, program, WindowsPath(source),
                                 WindowsPath(targets), std::to_string(runs)},
                                true);
    double library = 0;
    double loop = 0;
    double lowest = 0;
    double highest = 0;
    std::istringstream lines(outcome.output);
    std::string word;
    while (lines >> word) {
      if (word == "library") lines >> library;
      if (word == "loop") lines >> loop;
      if (word == "ratios") lines >> lowest >> highest;
    }
    if (library <= 0 || loop <= 0)
      Die("no figures from the Wine program: " + outcome.output, 0);
    Add("6 Wine, " + Count(files) + " files of 4 KiB: DoCopyMultiFile",
        "FindFirstFileA/CopyFileA loop, same process", library, loop, "s");
    char spread[160];
    std::snprintf(spread, sizeof spread,
                  "\ncase 6, %s files: %d rounds, each ratio to the loop of "
                  "its round from %.2f to %.2f\n",
                  Count(files).c_str(), runs, lowest, highest);
    notes_ += spread;
    RemoveTree(targets);
    RemoveTree(source);
  }

  // System calls per copied file, from strace's counts of the same
  // command over two sizes of folder: the difference is what the extra
  // files cost, without what every process costs once.
  void SystemCalls() {
    Progress("system calls, under strace");
    const Folders small_folders =
        SmallFiles("strace-small", sizes_.memory_small);
    const Folders large_folders = SmallFiles("strace-large", sizes_.files);
    const std::string& small = small_folders.source;
    const std::string& large = large_folders.source;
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
    for (const Folders& folders : {small_folders, large_folders}) {
      RemoveTree(folders.targets);
      RemoveTree(folders.source);
    }
  }

  void Print(int runs) const {
    std::printf("%-58s %-44s %10s %10s %7s\n", "case", "peer", "figure", "peer",
                "ratio");
    for (const Row& row : rows_) {
      const int digits = row.unit == "s" ? 3 : 1;
      std::printf("%-58s %-44s %8.*f %-2s %8.*f %-2s %6.2f\n", row.what.c_str(),
                  row.peer.c_str(), digits, row.library,
                  row.unit == "x" ? "" : row.unit.c_str(), digits,
                  row.peer_figure, row.unit == "x" ? "" : row.unit.c_str(),
                  row.library / row.peer_figure);
    }
    std::printf(
        "(median of %d runs, %d for cases 1 and 5 and the folders of a GiB "
        "or more, %d for case 6 (%d for its larger count); ratio = figure / "
        "peer, lower is faster or smaller)\n",
        runs, sizes_.long_runs, WineRuns(), sizes_.long_runs);
    if (!notes_.empty()) std::printf("%s", notes_.c_str());
    if (!calls_.empty()) {
      std::printf(
          "\nsystem calls per copied file (strace -f -c, %d files less "
          "%d):\n%s",
          sizes_.files, sizes_.memory_small, calls_.c_str());
    }
  }

 private:
  Folders SmallFiles(const std::string& name, int count) const {
    return MadeFiles(name, {count, 4096});
  }
  Folders MadeFiles(const std::string& name, const Shape& shape) const {
    const std::string source = scratch_ + "/" + name;
    MakeFiles(source, shape.files, shape.size);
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
    if (bytes >= (1u << 30)) return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= (1u << 20)) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes >> 10) + " KiB";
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
    if (report == nullptr) Die("no strace report", errno);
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
  void AddAgainstCp(std::string what, double figure, double cp) {
    Add(std::move(what), "cp -r SRC/. DST", figure, cp, "s");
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
  std::string notes_;  // a line for each case skipped, and why
  std::string calls_;
};

std::string SelfPath() {
  char path[4096];
  const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (size <= 0) Die("readlink /proc/self/exe", errno);
  return std::string(path, static_cast<std::size_t>(size));
}

int Usage() {
  std::fprintf(stderr,
               "usage: tarnwick_bench [--short] --scratch DIR "
               "[--wine RUNNER PROGRAM]\n");
  return 2;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) try {
  using namespace bench;
  if (argc >= 3 && std::strcmp(argv[1], "--call") == 0) {
    if (argc < 5) return Usage();
    const int status = RunCall(argv[2], argv + 3);
    return status == 2 ? Usage() : status;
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
  bench.FolderCopies();
  bench.FolderChains();
  bench.PeakMemory();
  if (!wine_program.empty()) bench.UnderWine(wine_runner, wine_program);
  bench.InMemory();
  bench.FarAway();
  bench.OnLoopFiles();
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
