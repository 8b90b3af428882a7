#include "cli/commands.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tarnwick_cli {
namespace {

constexpr char kTool[] = "tarnwick";
constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

// What a subcommand's run has to work with.
struct Call {
  const Exports& exports;
  const std::vector<std::string>& operands;
  bool verbose;
  std::FILE* err;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The exit status of an answer. A failure is told by the status alone: the
// library has shown whatever box belongs to it.
int Answered(const Call& call, const std::string& export_call,
             std::int32_t answer) {
  if (call.verbose)
    std::fprintf(call.err, "%s: %s answered %d\n", kTool, export_call.c_str(),
                 static_cast<int>(answer));
  return answer != 0 ? kSucceeded : kFailed;
}

// The exports that take one path and nothing else.
using OnePath = decltype(Exports::check_file);

int CallWithOnePath(const Call& call, const char* name, OnePath function) {
  const std::string& path = call.operands[0];
  return Answered(call, std::string(name) + "(" + Quoted(path) + ")",
                  function(path.c_str()));
}

int RunCheck(const Call& call) {
  return CallWithOnePath(call, "DoCheckFile", call.exports.check_file);
}

int RunMkdir(const Call& call) {
  return CallWithOnePath(call, "DoCreateFolder", call.exports.create_folder);
}

// The exports that take the destination first and the source second;
// `rest` is how the report spells the arguments after those two.
template <typename Function>
int CallDestinationFirst(const Call& call, const char* name, const char* rest,
                         Function function) {
  const std::string& source = call.operands[0];
  const std::string& destination = call.operands[1];
  return Answered(call,
                  std::string(name) + "(" + Quoted(destination) + ", " +
                      Quoted(source) + rest + ")",
                  function(destination.c_str(), source.c_str()));
}

int RunCopy(const Call& call) {
  return CallDestinationFirst(call, "DoMoveFile", ", 0",
                              [&](const char* destination, const char* source) {
                                return call.exports.move_file(destination,
                                                              source, 0);
                              });
}

int RunCopyFiles(const Call& call) {
  const std::vector<std::string> sources(call.operands.begin(),
                                         call.operands.end() - 1);
  const std::string& destination = call.operands.back();
  std::string listed;
  for (const std::string& source : sources)
    listed += (listed.empty() ? "" : ", ") + Quoted(source);
  tarnwick::PathList list(sources);
  return Answered(
      call,
      "DoMoveMultiFile(" + Quoted(destination) + ", 0, [" + listed + "], 0)",
      call.exports.move_multi_file(destination.c_str(), 0, list.Array(), 0));
}

int RunCopyFolder(const Call& call) {
  return CallDestinationFirst(call, "DoCopyMultiFile", "",
                              call.exports.copy_multi_file);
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
       "make the folder PATH and every missing parent (DoCreateFolder)",
       "Makes the folder PATH and every missing folder above it, through\n"
       "DoCreateFolder(PATH). An existing folder counts as made.\n",
       RunMkdir},
      {"copy",
       {"SOURCE", "DESTINATION_FILE"},
       2,
       "copy a file onto DESTINATION_FILE, replacing it (DoMoveFile)",
       "Copies the file SOURCE onto DESTINATION_FILE, replacing it, through\n"
       "DoMoveFile(DESTINATION_FILE, SOURCE, 0). DESTINATION_FILE is the new\n"
       "file's own path, not a folder to copy into.\n",
       RunCopy},
      {"copy-files",
       {"SOURCE", "DESTINATION_FOLDER"},
       kAny,
       "copy files into a folder, made when missing (DoMoveMultiFile)",
       "Copies each SOURCE file into DESTINATION_FOLDER under its own name,\n"
       "making the folder and its parents when they are missing, through\n"
       "DoMoveMultiFile(DESTINATION_FOLDER, 0, [SOURCE...], 0). Stops at the\n"
       "first file that cannot be copied.\n",
       RunCopyFiles},
      {"copy-folder",
       {"SOURCE_FOLDER", "DESTINATION_FOLDER"},
       2,
       "copy the visible files of a folder into another (DoCopyMultiFile)",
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

constexpr char kExitStatus[] =
    "Exit status: 0 when the operation answered 1, 1 when it answered 0,\n"
    "2 for a wrong command line, 3 when the library cannot be loaded.\n";

void PrintToolHelp(std::FILE* out) {
  std::fprintf(out,
               "Usage: %s [--verbose] SUBCOMMAND ARGUMENT...\n"
               "       %s SUBCOMMAND --help\n"
               "       %s --help | --version\n"
               "\n"
               "Runs one of Tarnwick's file operations. Paths go to the "
               "library as they\n"
               "are given (bytes in the ANSI code page, GBK on a Chinese "
               "system).\n"
               "\nSubcommands:\n",
               kTool, kTool, kTool);
  for (const Subcommand& subcommand : Subcommands())
    std::fprintf(out, "  %s %s\n      %s\n", subcommand.name,
                 OperandsLine(subcommand).c_str(), subcommand.summary);
  std::fprintf(out,
               "\nOptions (before the subcommand):\n"
               "  --verbose   tell on stderr which export was called with "
               "which arguments\n"
               "              and what it answered\n"
               "  --help      show this help\n"
               "  --version   show the version\n"
               "\n"
               "Some failures show the library's own box (a message box on "
               "Windows, a\n"
               "prompt on the terminal elsewhere); beyond that a failure is "
               "told only by\n"
               "the exit status.\n%s",
               kExitStatus);
}

void PrintSubcommandHelp(std::FILE* out, const Subcommand& subcommand) {
  std::fprintf(out, "Usage: %s [--verbose] %s %s\n\n%s\n%s", kTool,
               subcommand.name, OperandsLine(subcommand).c_str(),
               subcommand.help, kExitStatus);
}

// One line on stderr, and the status of a wrong command line.
int UsageError(const Io& io, const std::string& context,
               const std::string& message) {
  std::fprintf(io.err, "%s: %s%s (see '%s %s--help')\n", kTool,
               context.empty() ? "" : (context + ": ").c_str(), message.c_str(),
               kTool, context.empty() ? "" : (context + " ").c_str());
  return kUsage;
}

bool IsOption(const char* argument) {
  return argument[0] == '-' && argument[1] != '\0';
}

bool IsHelp(const char* argument) {
  return std::strcmp(argument, "--help") == 0 ||
         std::strcmp(argument, "-h") == 0;
}

int RunSubcommand(const Subcommand& subcommand, int first, int argc,
                  char** argv, bool verbose, const Io& io) {
  std::vector<std::string> operands;
  bool options_ended = false;
  for (int i = first; i < argc; ++i) {
    if (!options_ended && IsOption(argv[i])) {
      if (IsHelp(argv[i])) {
        PrintSubcommandHelp(io.out, subcommand);
        return kSucceeded;
      }
      if (std::strcmp(argv[i], "--") == 0) {
        options_ended = true;
        continue;
      }
      return UsageError(io, subcommand.name,
                        std::string("unknown option '") + argv[i] + "'");
    }
    operands.push_back(argv[i]);
  }
  const std::size_t fewest = subcommand.operands.size();
  if (operands.size() < fewest)
    return UsageError(
        io, subcommand.name,
        std::string("missing ") + subcommand.operands[operands.size()]);
  if (operands.size() > subcommand.most)
    return UsageError(
        io, subcommand.name,
        "unexpected argument '" + operands[subcommand.most] + "'");

  Exports exports{};
  std::string error;
  if (!io.load || !io.load(&exports, &error)) {
    std::fprintf(io.err, "%s: %s\n", kTool, error.c_str());
    return kNoLibrary;
  }
  return subcommand.run(Call{exports, operands, verbose, io.err});
}

}  // namespace

int RunCommand(int argc, char** argv, const Io& io) {
  bool verbose = false;
  int i = 1;
  for (; i < argc && IsOption(argv[i]); ++i) {
    if (IsHelp(argv[i])) {
      PrintToolHelp(io.out);
      return kSucceeded;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fprintf(io.out, "%s\n", TARNWICK_VERSION);
      return kSucceeded;
    }
    if (std::strcmp(argv[i], "--verbose") != 0)
      return UsageError(io, "",
                        std::string("unknown option '") + argv[i] + "'");
    verbose = true;
  }
  if (i == argc) return UsageError(io, "", "missing subcommand");
  for (const Subcommand& subcommand : Subcommands())
    if (std::strcmp(argv[i], subcommand.name) == 0)
      return RunSubcommand(subcommand, i + 1, argc, argv, verbose, io);
  return UsageError(io, "",
                    std::string("unknown subcommand '") + argv[i] + "'");
}

}  // namespace tarnwick_cli
