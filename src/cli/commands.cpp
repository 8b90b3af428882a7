#include "cli/commands.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/call_report.h"
#include "cli/call_watch.h"
#include "cli/notice_mode.h"
#include "cli/system.h"

namespace tarnwick_cli {
namespace {

constexpr char kTool[] = "tarnwick";
constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

// The options, wherever they stand on the line.
struct Options {
  bool verbose = false;
  bool progress = false;
  bool summary = false;
  std::optional<NoticeMode> notices;
};

// What a subcommand's run has to work with.
struct Call {
  const Exports& exports;
  const std::vector<std::string>& operands;  // in the library's spelling
  const Options& options;
  const Io& io;
};

// An argument as C source spells it in the --verbose line of the call, its
// control bytes as octal escapes so that none reaches the terminal.
std::string Quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      quoted.push_back(c);
      continue;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
    quoted += escaped;
  }
  return quoted + "\"";
}

void Say(const Io& io, const std::string& line) {
  Write(io.err, std::string(kTool) + ": " + line + "\n");
}

// A first path component of one character is a drive to the library's
// folder creation ("a\b" climbs to the "drive" a and gives up), which no
// shell user means.
bool FirstFolderIsOneLetter(const std::string& path) {
  const std::size_t end = path.find_first_of("\\/");
  return end == 1 && path.size() > 2;
}

// The path of the one-letter warning, spelled as the user wrote it.
std::string WithDotFirst(const std::string& path) {
  return "." + std::string(1, path.find('\\') == 1 ? '\\' : '/') + path;
}

// Tells what the answer means beyond its status, and gives that status.
int Answered(const Call& call, const Request& request,
             const std::string& export_call, std::int32_t answer,
             const CallWatch& watch) {
  if (call.options.verbose)
    Say(call.io,
        export_call + " answered " + std::to_string(static_cast<int>(answer)));
  if (answer == 0 && request.operation != Operation::kCheck) {
    const std::string& created = request.operation == Operation::kMkdir
                                     ? request.sources[0]
                                     : request.destination;
    if (request.operation != Operation::kCopy &&
        FirstFolderIsOneLetter(created) && !IsFolder(created.substr(0, 1))) {
      Say(call.io, QuotedPath(created) +
                       ": a one-letter first folder is taken for a drive; "
                       "write " +
                       WithDotFirst(created));
    } else {
      Say(call.io, watch.Explain());
    }
  }
  return answer != 0 ? kSucceeded : kFailed;
}

// Runs the request's export through the watch, with the report the options
// ask for.
int Perform(const Call& call, const Request& request,
            const std::string& export_call,
            const std::function<std::int32_t()>& function) {
  const bool copies = request.operation != Operation::kCheck &&
                      request.operation != Operation::kMkdir;
  const bool on_terminal = copies && call.options.progress &&
                           call.io.is_terminal &&
                           call.io.is_terminal(call.io.err);
  ReportWanted wanted;
  wanted.list_copies = call.options.verbose;
  // Where nothing is told until the call returns, a line drawn then would
  // only flash: the summary alone says it.
  wanted.progress = on_terminal && WatchTellsAsItGoes();
  wanted.summary = on_terminal || (copies && call.options.summary);
  if (wanted.progress && request.operation == Operation::kCopyFolder)
    wanted.files_expected = VisibleFilesIn(request.sources[0]);
  CallReport report(call.io.out, call.io.err, wanted);
  const std::unique_ptr<CallWatch> watch =
      WatchCall(request, report.Wanted() ? &report : nullptr);
  const std::int32_t answer = watch->Run(function);
  report.Finish();
  return Answered(call, request, export_call, answer, *watch);
}

// The exports that take one path and nothing else.
using OnePath = decltype(Exports::check_file);

int CallWithOnePath(const Call& call, Operation operation, const char* name,
                    OnePath function) {
  const std::string& path = call.operands[0];
  return Perform(call, Request{operation, {path}, ""},
                 std::string(name) + "(" + Quoted(path) + ")",
                 [&] { return function(path.c_str()); });
}

int RunCheck(const Call& call) {
  return CallWithOnePath(call, Operation::kCheck, "DoCheckFile",
                         call.exports.check_file);
}

int RunMkdir(const Call& call) {
  return CallWithOnePath(call, Operation::kMkdir, "DoCreateFolder",
                         call.exports.create_folder);
}

// The exports that take the destination first and the source second;
// `rest` is how the report spells the arguments after those two.
template <typename Function>
int CallDestinationFirst(const Call& call, Operation operation,
                         const char* name, const char* rest,
                         Function function) {
  const std::string& source = call.operands[0];
  const std::string& destination = call.operands[1];
  return Perform(call, Request{operation, {source}, destination},
                 std::string(name) + "(" + Quoted(destination) + ", " +
                     Quoted(source) + rest + ")",
                 [&] { return function(destination.c_str(), source.c_str()); });
}

int RunCopy(const Call& call) {
  const int status = CallDestinationFirst(
      call, Operation::kCopy, "DoMoveFile", ", 0",
      [&](const char* destination, const char* source) {
        return call.exports.move_file(destination, source, 0);
      });
  // The function compares the two texts, not the files they name: equal
  // texts are one file and its answer is 1 without a look at the disk,
  // where another spelling of the same file fails as the same file.
  if (status == kSucceeded && call.operands[0] == call.operands[1])
    Say(call.io, "warning: " + QuotedPath(call.operands[0]) +
                     " is both source and destination: nothing is copied "
                     "(DoMoveFile answers 1 for two equal paths)");
  return status;
}

int RunCopyFiles(const Call& call) {
  const std::vector<std::string> sources(call.operands.begin(),
                                         call.operands.end() - 1);
  const std::string& destination = call.operands.back();
  std::string listed;
  for (const std::string& source : sources)
    listed += (listed.empty() ? "" : ", ") + Quoted(source);
  tarnwick::PathList list(sources);
  return Perform(
      call, Request{Operation::kCopyFiles, sources, destination},
      "DoMoveMultiFile(" + Quoted(destination) + ", 0, [" + listed + "], 0)",
      [&] {
        return call.exports.move_multi_file(destination.c_str(), 0,
                                            list.Array(), 0);
      });
}

int RunCopyFolder(const Call& call) {
  // The library answers 1 for a source it cannot list, as for an empty
  // folder, and hosts rely on that answer; the tool tells a typo from an
  // empty folder by its warning and its own exit status.
  const std::string& source = call.operands[0];
  const bool source_is_folder = IsFolder(source);
  const bool source_exists = source_is_folder || Exists(source);
  const int status =
      CallDestinationFirst(call, Operation::kCopyFolder, "DoCopyMultiFile", "",
                           call.exports.copy_multi_file);
  if (source_is_folder || status != kSucceeded) return status;
  Say(call.io,
      "warning: nothing to copy: " + QuotedPath(source) +
          (source_exists ? " is a file, not a folder" : " does not exist"));
  return kNothingThere;
}

struct Subcommand {
  const char* name;
  // The operands' names in order; the next-to-last one of a subcommand
  // without an upper limit may repeat.
  std::vector<const char*> operands;
  std::size_t most;
  const char* summary;
  const char* help;
  int (*run)(const Call&);
};

const std::vector<Subcommand>& Subcommands() {
  static const std::vector<Subcommand> subcommands = {
      {"check",
       {"PATTERN"},
       1,
       "is there a file or folder matching PATTERN? (DoCheckFile)",
       "Asks DoCheckFile(PATTERN) whether PATTERN names an existing file or\n"
       "folder, or is a wildcard pattern (* and ?) that matches one.\n",
       RunCheck},
      {"mkdir",
       {"PATH"},
       1,
       "make PATH and every missing parent folder (DoCreateFolder)",
       "Makes the folder PATH and every missing folder above it, through\n"
       "DoCreateFolder(PATH). An existing folder counts as made. A first\n"
       "folder of one letter is taken for a drive: write ./a/b for a/b.\n",
       RunMkdir},
      {"copy",
       {"SOURCE", "DESTINATION_FILE"},
       2,
       "copy a file, replacing DESTINATION_FILE (DoMoveFile)",
       "Copies the file SOURCE onto DESTINATION_FILE, replacing it, through\n"
       "DoMoveFile(DESTINATION_FILE, SOURCE, 0). DESTINATION_FILE is the new\n"
       "file's own path, not a folder to copy into. The same path twice\n"
       "copies nothing and succeeds, with a warning; another spelling of the\n"
       "same file (x and ./x) fails as the same file. A hidden target (on\n"
       "Linux, a name starting with a dot) or a read-only one is refused.\n",
       RunCopy},
      {"copy-files",
       {"SOURCE", "DESTINATION_FOLDER"},
       kAny,
       "copy files into a folder, made if missing (DoMoveMultiFile)",
       "Copies each SOURCE file into DESTINATION_FOLDER under its own name,\n"
       "making the folder and its parents when they are missing, through\n"
       "DoMoveMultiFile(DESTINATION_FOLDER, 0, [SOURCE...], 0). Stops at the\n"
       "first file that cannot be copied.\n",
       RunCopyFiles},
      {"copy-folder",
       {"SOURCE_FOLDER", "DESTINATION_FOLDER"},
       2,
       "copy the visible files of a folder (DoCopyMultiFile)",
       "Copies every visible (not hidden) file directly in SOURCE_FOLDER into\n"
       "DESTINATION_FOLDER, making it when it is missing, through\n"
       "DoCopyMultiFile(DESTINATION_FOLDER, SOURCE_FOLDER). Subfolders are\n"
       "left out. Stops at the first file that cannot be copied.\n",
       RunCopyFolder},
  };
  return subcommands;
}

std::string OperandsLine(const Subcommand& subcommand) {
  std::string line;
  for (std::size_t i = 0; i < subcommand.operands.size(); ++i) {
    line += (i == 0 ? "" : " ") + std::string(subcommand.operands[i]);
    if (subcommand.most == kAny && i + 2 == subcommand.operands.size())
      line += "...";
  }
  return line;
}

// Two spaces between an option and its text, as help2man reads them for
// the man page.
constexpr char kOptionsHelp[] =
    "Options (anywhere on the line; -- ends them):\n"
    "  -v, --verbose         print each file copied on stdout ('a' -> 'b'),\n"
    "                        and on stderr the export called and what it\n"
    "                        answered\n"
    "      --progress        show how far a copy has come on stderr, when it\n"
    "                        is a terminal: the files done, the file being\n"
    "                        copied and its share, the rate and the time\n"
    "                        left; then one summary line\n"
    "      --summary         print the summary line ('copied 3 files, 1.2 MiB\n"
    "                        in 0.4 s') on stderr, terminal or not\n"
    "      --notices=MODE    how the library's notices reach you: prompt\n"
    "                        (wait for a key on the terminal; on Windows the\n"
    "                        message box), stderr (print them and go on),\n"
    "                        none\n"
    "  -h, --help            show this help\n"
    "      --version         show the version\n";

constexpr char kNoticesHelp[] =
    "Notices: a few failures bring one of the library's notices. By default\n"
    "they wait for a key only when stdin and stderr are both terminals, and\n"
    "are printed on stderr otherwise; TARNWICK_NOTICES (box, stderr, none)\n"
    "changes that default, and --notices changes both.\n";

// One status a line, as robocopy and rsync list theirs.
constexpr char kExitStatus[] =
    "Exit status:\n"
    "  0  the operation answered 1: done\n"
    "  1  the operation answered 0: failed (the line on stderr says why)\n"
    "  2  a wrong command line\n"
    "  3  the library cannot be loaded (Windows; on Linux the system's\n"
    "     loader stops the tool before it starts, with status 127)\n"
    "  4  copy-folder found no folder to copy from (missing, or a file);\n"
    "     the operation answered 1 and made the destination\n";

void PrintToolHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: %s [--verbose] SUBCOMMAND ARGUMENT...\n"
               "  or:  %s SUBCOMMAND --help\n"
               "  or:  %s --help | --version\n"
               "\n"
               "Runs one of Tarnwick's file operations. Paths go to the "
               "library as they\n"
               "are given (bytes in the ANSI code page, GBK on a Chinese "
               "system).\n"
               "\nSubcommands:\n",
               kTool, kTool, kTool);
  // The summary indented by 20, where help2man takes it for the text of a
  // tagged paragraph.
  for (const Subcommand& subcommand : Subcommands())
    std::fprintf(out, "  %s %s\n%20s%s\n", subcommand.name,
                 OperandsLine(subcommand).c_str(), "", subcommand.summary);
  std::fprintf(out,
               "\n%s\n"
               "A failure is told in one line on stderr: what failed and "
               "why.\n\n%s\n%s",
               kOptionsHelp, kNoticesHelp, kExitStatus);
}

void PrintSubcommandHelp(std::FILE* out, const Subcommand& subcommand) {
  std::fprintf(out, "Usage: %s [--verbose] %s %s\n\n%s\n%s\n%s", kTool,
               subcommand.name, OperandsLine(subcommand).c_str(),
               subcommand.help, kOptionsHelp, kExitStatus);
}

void PrintVersion(std::FILE* out) {
  std::fprintf(out,
               "%s %s\n"
               "Copyright (C) 2026 Tarnwick developers.\n"
               "License MIT: <https://opensource.org/licenses/MIT>.\n",
               kTool, TARNWICK_VERSION);
}

// One line on stderr, and the status of a wrong command line.
int UsageError(const Io& io, const Subcommand* subcommand,
               const std::string& message) {
  const std::string context =
      subcommand != nullptr ? std::string(subcommand->name) : "";
  const std::string tool = kTool;
  Write(io.err, tool + ": " + (context.empty() ? "" : context + ": ") +
                    message + " (see '" + tool + " " +
                    (context.empty() ? "" : context + " ") + "--help')\n");
  return kUsage;
}

bool IsOption(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0';
}

bool Is(const char* argument, const char* a, const char* b = nullptr) {
  return std::strcmp(argument, a) == 0 ||
         (b != nullptr && std::strcmp(argument, b) == 0);
}

bool IsHelp(const char* argument) {
#ifdef _WIN32
  if (Is(argument, "/?")) return true;
#endif
  return Is(argument, "--help", "-h");
}

const Subcommand* SubcommandNamed(const char* name) {
  for (const Subcommand& subcommand : Subcommands())
    if (std::strcmp(name, subcommand.name) == 0) return &subcommand;
  return nullptr;
}

// Sets the library's notices for the run: the mode decided once, before
// the library is loaded, through the variable the library reads.
void ChooseNotices(const Options& options, const Io& io) {
  std::optional<bool> interactive;
  if (io.is_terminal)
    interactive =
        io.in != nullptr && io.is_terminal(io.in) && io.is_terminal(io.err);
  const std::optional<NoticeMode> mode = ChosenNoticeMode(
      options.notices, std::getenv("TARNWICK_NOTICES"), interactive);
  if (mode) SetEnvironment("TARNWICK_NOTICES", EnvironmentValueOf(*mode));
}

int RunSubcommand(const Subcommand& subcommand,
                  std::vector<std::string> operands, const Options& options,
                  const Io& io) {
  const std::size_t fewest = subcommand.operands.size();
  if (operands.size() < fewest)
    return UsageError(
        io, &subcommand,
        std::string("missing ") + subcommand.operands[operands.size()]);
  if (operands.size() > subcommand.most)
    return UsageError(
        io, &subcommand,
        "unexpected argument '" + operands[subcommand.most] + "'");
  for (std::string& operand : operands)
    operand = LibrarySpelling(std::move(operand));

  ChooseNotices(options, io);
  Exports exports{};
  std::string error;
  if (!io.load || !io.load(&exports, &error)) {
    Say(io, error);
    return kNoLibrary;
  }
  return subcommand.run(Call{exports, operands, options, io});
}

}  // namespace

int RunCommand(int argc, char** argv, const Io& io) {
  Options options;
  const Subcommand* subcommand = nullptr;
  std::vector<std::string> operands;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!options_ended && IsHelp(argument)) {
      if (subcommand != nullptr)
        PrintSubcommandHelp(io.out, *subcommand);
      else
        PrintToolHelp(io.out);
      return kSucceeded;
    }
    if (!options_ended && IsOption(argument)) {
      if (Is(argument, "--")) {
        options_ended = true;
      } else if (Is(argument, "--version")) {
        PrintVersion(io.out);
        return kSucceeded;
      } else if (Is(argument, "--verbose", "-v")) {
        options.verbose = true;
      } else if (Is(argument, "--progress")) {
        options.progress = true;
      } else if (Is(argument, "--summary")) {
        options.summary = true;
      } else if (std::strncmp(argument, "--notices=", 10) == 0) {
        options.notices = NoticeModeNamed(argument + 10);
        if (!options.notices)
          return UsageError(io, subcommand,
                            std::string("unknown notices mode '") +
                                (argument + 10) + "' (prompt, stderr or none)");
      } else {
        return UsageError(io, subcommand,
                          std::string("unknown option '") + argument + "'");
      }
      continue;
    }
    if (subcommand != nullptr) {
      operands.push_back(argument);
      continue;
    }
    subcommand = SubcommandNamed(argument);
    if (subcommand == nullptr)
      return UsageError(io, nullptr,
                        std::string("unknown subcommand '") + argument + "'");
  }
  if (subcommand == nullptr)
    return UsageError(io, nullptr, "missing subcommand");
  return RunSubcommand(*subcommand, std::move(operands), options, io);
}

}  // namespace tarnwick_cli
