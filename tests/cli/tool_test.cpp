// The `tarnwick` tool end to end, as its own process on real folders: the
// command line, the exit statuses and what each subcommand leaves behind.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/sample_tree.h"
#include "cli/tool_runner.h"
#include "gtest/gtest.h"
#include "support/process_state.h"
#include "support/scratch.h"

namespace tw_test {
namespace {

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct OutputCase {
  std::vector<std::string> arguments;
  int status;
  std::string out;  // a piece of what stdout shows; empty: nothing at all
  std::string err;  // the piece of the one stderr line; empty: nothing at all
};

void ExpectOutput(const OutputCase& expected, const ToolRun& run) {
  EXPECT_EQ(run.status, expected.status);
  if (expected.out.empty())
    EXPECT_EQ(run.out, "");
  else
    EXPECT_NE(run.out.find(expected.out), std::string::npos) << run.out;
  if (expected.err.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(expected.err), std::string::npos) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
  }
}

std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += " " + word;
  return joined;
}

TEST(ToolCommandLine, HelpVersionAndUsageErrors) {
  const std::vector<OutputCase> cases = {
      {{"--version"}, 0, TARNWICK_VERSION "\n", ""},
      {{"--help"}, 0, "Usage: tarnwick [--verbose] SUBCOMMAND ARGUMENT...", ""},
      {{"--verbose", "-h"},
       0,
       "Exit status:\n  0  the operation answered 1",
       ""},
      {{"check", "--help"},
       0,
       "Usage: tarnwick [--verbose] check PATTERN\n",
       ""},
      {{"mkdir", "--help"}, 0, "Usage: tarnwick [--verbose] mkdir PATH\n", ""},
      {{"copy", "a", "--help"},
       0,
       "Usage: tarnwick [--verbose] copy SOURCE DESTINATION_FILE\n",
       ""},
      {{"copy-files", "--help"},
       0,
       "copy-files SOURCE... DESTINATION_FOLDER\n",
       ""},
      {{"copy-folder", "--help"},
       0,
       "copy-folder SOURCE_FOLDER DESTINATION_FOLDER\n",
       ""},
      {{}, 2, "", "tarnwick: missing subcommand"},
      {{"--verbose"}, 2, "", "tarnwick: missing subcommand"},
      {{"move"}, 2, "", "tarnwick: unknown subcommand 'move'"},
      {{"--force", "check", "x"}, 2, "", "tarnwick: unknown option '--force'"},
      {{"check"}, 2, "", "tarnwick: check: missing PATTERN"},
      {{"check", "a", "b"}, 2, "", "tarnwick: check: unexpected argument 'b'"},
      {{"mkdir"}, 2, "", "tarnwick: mkdir: missing PATH"},
      {{"copy", "a"}, 2, "", "tarnwick: copy: missing DESTINATION_FILE"},
      {{"copy", "a", "b", "c"},
       2,
       "",
       "tarnwick: copy: unexpected argument 'c'"},
      {{"copy", "a", "b", "--force"},
       2,
       "",
       "tarnwick: copy: unknown option '--force'"},
      {{"copy", "a", "b", "--notices=later"},
       2,
       "",
       "tarnwick: copy: unknown notices mode 'later'"},
      {{"--version"},
       0,
       "tarnwick " TARNWICK_VERSION "\nCopyright (C) 2026 Tarnwick developers."
       "\nLicense MIT",
       ""},
      {{"copy-files"}, 2, "", "tarnwick: copy-files: missing SOURCE"},
      {{"copy-files", "a"},
       2,
       "",
       "tarnwick: copy-files: missing DESTINATION_FOLDER"},
      {{"copy-folder", "a"},
       2,
       "",
       "tarnwick: copy-folder: missing DESTINATION_FOLDER"},
      {{"copy-folder", "a", "b", "c"},
       2,
       "",
       "tarnwick: copy-folder: unexpected argument 'c'"},
  };
  ScratchFolder scratch;
  for (const OutputCase& expected : cases) {
    SCOPED_TRACE("tarnwick" + Joined(expected.arguments));
    ExpectOutput(expected, RunTool(expected.arguments, scratch.path()));
  }
  // Nothing on the command line may have reached the library.
  EXPECT_TRUE(ListNames(scratch.path()).empty());
}

TEST(ToolCommandLine, ToolHelpListsEverySubcommand) {
  ScratchFolder scratch;
  const ToolRun run = RunTool({"--help"}, scratch.path());
  for (const char* name : {"  check PATTERN\n", "  mkdir PATH\n",
                           "  copy SOURCE DESTINATION_FILE\n",
                           "  copy-files SOURCE... DESTINATION_FOLDER\n",
                           "  copy-folder SOURCE_FOLDER DESTINATION_FOLDER\n"})
    EXPECT_NE(run.out.find(name), std::string::npos) << name;
}

// A subcommand run on the sample tree. The paths are written with
// backslashes and given to the tool with the platform's own separator.
struct OperationCase {
  std::vector<std::string> arguments;
  int status;
  std::string reported;  // what --verbose tells, without "tarnwick: "
  std::vector<Entry> after;
  std::string failure =
      "";  // the line a 0 (or a warning) brings, without "tarnwick: "
  // What --verbose lists on stdout, "source -> target" in any order.
  std::vector<std::string> copied = {};
};

const std::vector<OperationCase>& OperationCases() {
  static const std::vector<OperationCase> cases = {
      {{"check", "in\\a.txt"}, 0, "DoCheckFile(\"in\\a.txt\") answered 1", {}},
      // Two matches: a pattern reaches the library as typed, not expanded.
      {{"check", "in\\*.txt"}, 0, "DoCheckFile(\"in\\*.txt\") answered 1", {}},
      {{"check", "in\\z*"}, 1, "DoCheckFile(\"in\\z*\") answered 0", {}},
      {{"mkdir", "made\\deeper\\deepest"},
       0,
       "DoCreateFolder(\"made\\deeper\\deepest\") answered 1",
       {{"made\\deeper\\deepest", kFolder}}},
      {{"mkdir", std::string(kGbkName) + "\\sub"},
       0,
       "DoCreateFolder(\"" + std::string(kGbkName) + "\\sub\") answered 1",
       {{std::string(kGbkName) + "\\sub", kFolder}}},
      {{"copy", "in\\a.txt", "copy.txt"},
       0,
       "DoMoveFile(\"copy.txt\", \"in\\a.txt\", 0) answered 1",
       {{"copy.txt", "alpha"}, {"in\\a.txt", "alpha"}},
       "",
       {"in\\a.txt -> copy.txt"}},
      {{"copy", "in\\b.txt", "old.txt"},
       0,
       "DoMoveFile(\"old.txt\", \"in\\b.txt\", 0) answered 1",
       {{"old.txt", "beta"}},
       "",
       {"in\\b.txt -> old.txt"}},
      {{"copy", "in\\a.txt", "nowhere\\copy.txt"},
       1,
       "DoMoveFile(\"nowhere\\copy.txt\", \"in\\a.txt\", 0) answered 0",
       {{"nowhere", kMissing}},
       "cannot create regular file 'nowhere\\copy.txt': "},
      {{"copy-files", "in\\a.txt", "in\\" + std::string(kGbkName) + ".txt",
        "list\\deeper"},
       0,
       "DoMoveMultiFile(\"list\\deeper\", 0, [\"in\\a.txt\", \"in\\" +
           std::string(kGbkName) + ".txt\"], 0) answered 1",
       {{"list\\deeper\\a.txt", "alpha"},
        {"list\\deeper\\" + std::string(kGbkName) + ".txt", "gbk"}},
       "",
       {"in\\a.txt -> list\\deeper\\a.txt",
        "in\\" + std::string(kGbkName) + ".txt -> list\\deeper\\" +
            std::string(kGbkName) + ".txt"}},
      {{"copy-files", "--", "-dash.txt", "list"},
       0,
       "DoMoveMultiFile(\"list\", 0, [\"-dash.txt\"], 0) answered 1",
       {{"list\\-dash.txt", "dash"}},
       "",
       {"-dash.txt -> list\\-dash.txt"}},
      {{"copy-files", "in\\a.txt", "old.txt\\list"},
       1,
       "DoMoveMultiFile(\"old.txt\\list\", 0, [\"in\\a.txt\"], 0) answered 0",
       {{"old.txt", "old"}},
       "cannot create folder 'old.txt\\list': "},
      {{"copy-folder", "in", "all"},
       0,
       "DoCopyMultiFile(\"all\", \"in\") answered 1",
       {{"all\\a.txt", "alpha"},
        {"all\\b.txt", "beta"},
        {"all\\" + std::string(kGbkName) + ".txt", "gbk"},
        {"all\\hidden.txt", kMissing},
        {"all\\sub", kMissing}},
       "",
       {"in\\a.txt -> all\\a.txt", "in\\b.txt -> all\\b.txt",
        "in\\" + std::string(kGbkName) + ".txt -> all\\" +
            std::string(kGbkName) + ".txt"}},
      // Nothing there to copy: the library's 1 and the folder it makes,
      // told apart from a copy by the warning and the status.
      {{"copy-folder", "nope", "made"},
       4,
       "DoCopyMultiFile(\"made\", \"nope\") answered 1",
       {{"made", kFolder}},
       "warning: nothing to copy: 'nope' does not exist"},
      {{"copy-folder", "in\\a.txt", "made"},
       4,
       "DoCopyMultiFile(\"made\", \"in\\a.txt\") answered 1",
       {{"made", kFolder}},
       "warning: nothing to copy: 'in\\a.txt' is a file, not a folder"},
      {{"copy-folder", "in", "old.txt"},
       1,
       "DoCopyMultiFile(\"old.txt\", \"in\") answered 0",
       {{"old.txt", "old"}},
       "cannot create regular file 'old.txt\\"},
  };
  return cases;
}

std::vector<std::string> Natively(const std::vector<std::string>& paths) {
  std::vector<std::string> native;
  for (const std::string& path : paths) native.push_back(NativeSpelling(path));
  return native;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// "a -> b" as `cp -v` prints it: 'a' -> 'b'.
std::vector<std::string> CopiedLines(const std::vector<std::string>& copied) {
  std::string text;
  for (const std::string& copy : copied) {
    const std::size_t arrow = copy.find(" -> ");
    text += "'" + NativeSpelling(copy.substr(0, arrow)) + "' -> '" +
            NativeSpelling(copy.substr(arrow + 4)) + "'\n";
  }
  return SortedLines(text);
}

TEST(ToolOperations, EachSubcommandDoesItsExportsWork) {
  for (const OperationCase& operation : OperationCases()) {
    const std::vector<std::string> arguments = Natively(operation.arguments);
    SCOPED_TRACE("tarnwick" + Joined(arguments));
    SampleTree tree;
    ExpectOutput(
        {arguments, operation.status, "", NativeSpelling(operation.failure)},
        RunTool(arguments, tree.path()));
    ExpectEntries(tree, operation.after);
  }
}

TEST(ToolOperations, VerboseTellsTheCallAndItsAnswer) {
  for (const OperationCase& operation : OperationCases()) {
    std::vector<std::string> arguments = Natively(operation.arguments);
    arguments.insert(arguments.begin(), "--verbose");
    SCOPED_TRACE("tarnwick" + Joined(arguments));
    SampleTree tree;
    const ToolRun run = RunTool(arguments, tree.path());
    EXPECT_EQ(run.status, operation.status);
    EXPECT_EQ(SortedLines(run.out), CopiedLines(operation.copied));
    const std::string told =
        "tarnwick: " + NativeSpelling(operation.reported) + "\n";
    if (operation.failure.empty()) {
      EXPECT_EQ(run.err, told);
    } else {
      EXPECT_EQ(run.err.substr(0, told.size()), told);
      EXPECT_NE(run.err.find(NativeSpelling(operation.failure), told.size()),
                std::string::npos)
          << run.err;
      EXPECT_EQ(LineCount(run.err), 2u) << run.err;
    }
  }
}

// A failure line says which side failed, as cp words it, with names that
// hold control bytes quoted as cp quotes them (nothing raw reaches the
// terminal). The system's own words for the cause follow the part shown.
struct SideCase {
  std::vector<std::string> arguments;
  std::string line;       // the start of the one line, without "tarnwick: "
  bool respelled = true;  // its backslashes are separators, not escapes
};

const std::vector<SideCase>& SideCases() {
  static const std::vector<SideCase> cases = {
      {{"copy", "nope.txt", "t.txt"}, "cannot stat 'nope.txt': "},
      {{"copy", "in\\a.txt", "nodir\\a.txt"},
       "cannot create regular file 'nodir\\a.txt': "},
      {{"copy", "in\\a.txt", ".\\in\\a.txt"},
       "'in\\a.txt' and '.\\in\\a.txt' are the same file\n"},
      {{"copy", "in", "t.txt"},
       "'in' is a folder; copy-folder copies a folder's files\n"},
      {{"copy-files", "in\\a.txt", "gone.txt", "list"},
       "cannot stat 'gone.txt': "},
      {{"copy", "n\033[2Jx", "t.txt"},
       "cannot stat 'n'$'\\033''[2Jx': ",
       false},
      {{"copy", "it's.txt", "t.txt"}, "cannot stat \"it's.txt\": "},
      // A name that spells a logged failure's fields is a name still.
      {{"copy", "nope.txt", "t) = 0 step=search path=x.txt"},
       "cannot stat 'nope.txt': "},
      // A destination folder that cannot be made is what failed, not the
      // first file copied into it.
      {{"copy-folder", "in", "old.txt\\sub"},
       "cannot create folder 'old.txt\\sub': "},
  };
  return cases;
}

TEST(ToolFailures, EachLineSaysWhichSideFailed) {
  for (const SideCase& row : SideCases()) {
    // The library's notices (a missing source brings one) are not the
    // tool's line.
    std::vector<std::string> arguments = Natively(row.arguments);
    arguments.insert(arguments.begin(), "--notices=none");
    SCOPED_TRACE("tarnwick" + Joined(arguments));
    SampleTree tree;
    const ToolRun run = RunTool(arguments, tree.path());
    EXPECT_EQ(run.status, 1);
    const std::string told =
        "tarnwick: " + (row.respelled ? NativeSpelling(row.line) : row.line);
    EXPECT_EQ(run.err.substr(0, told.size()), told) << run.err;
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_EQ(run.err.find('\033'), std::string::npos);
  }
}

// A source past MAX_PATH is looked at as the copy reached it: a copy that
// failed on its target does not say the source is missing.
TEST(ToolFailures, ALongSourceIsLookedAtAsTheCopyReachedIt) {
  SampleTree tree;
  std::string deep = "long";
  while (deep.size() < 300) deep += "\\abcdefghijklmnopqrstuvwxyz";
  const std::string source = NativeSpelling(deep + "\\a.txt");
  ASSERT_EQ(RunTool({"mkdir", NativeSpelling(deep)}, tree.path()).status, 0);
  ASSERT_EQ(RunTool({"copy", NativeSpelling("in\\a.txt"), source}, tree.path())
                .status,
            0);
  const ToolRun run = RunTool(
      {"--notices=none", "copy", source, NativeSpelling("nodir\\a.txt")},
      tree.path());
  EXPECT_EQ(run.status, 1);
  const std::string told = "tarnwick: cannot create regular file " +
                           NativeSpelling("'nodir\\a.txt': ");
  EXPECT_EQ(run.err.substr(0, told.size()), told) << run.err;
}

// copy-folder looks at its source as the library reaches it, so that its
// warning and exit status say what the copy did: a source past MAX_PATH is
// a folder (the wide calls reach it), and natively a backslash separates as
// it does in the library.
TEST(ToolOperations, CopyFolderLooksAtItsSourceAsTheLibraryReachesIt) {
  SampleTree tree;
  std::string deep = "long";
  while (deep.size() < 330) deep += "\\abcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(RunTool({"mkdir", NativeSpelling(deep)}, tree.path()).status, 0);
  ASSERT_EQ(RunTool({"copy", NativeSpelling("in\\a.txt"),
                     NativeSpelling(deep + "\\a.txt")},
                    tree.path())
                .status,
            0);
  const ToolRun run =
      RunTool({"copy-folder", NativeSpelling(deep), "out"}, tree.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(tree / "out\\a.txt"), "alpha");
}

#ifndef _WIN32
TEST(ToolOperations, CopyFolderTakesABackslashForASeparatorAsTheLibraryDoes) {
  SampleTree tree;
  // A folder whose one name holds a backslash, which the library reads as
  // the folder y in x: there is none, so nothing is copied.
  ASSERT_EQ(::mkdir((tree.path() + "/x\\y").c_str(), 0755), 0);
  std::FILE* file = std::fopen((tree.path() + "/x\\y/f.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const ToolRun one_name =
      RunTool({"copy-folder", "x\\y", "out1"}, tree.path());
  EXPECT_EQ(one_name.status, 4);
  EXPECT_NE(one_name.err.find("nothing to copy"), std::string::npos)
      << one_name.err;
  EXPECT_EQ(ReadFile(tree / "out1\\f.txt"), "<missing>");
  // "in\sub" is in/sub to the library, which copies it.
  const ToolRun two_names =
      RunTool({"copy-folder", "in\\sub", "out2"}, tree.path());
  EXPECT_EQ(two_names.status, 0) << two_names.err;
  EXPECT_EQ(two_names.err, "");
  EXPECT_EQ(ReadFile(tree / "out2\\c.txt"), "gamma");
}
#endif

#ifndef _WIN32
// Names a folder may hold natively (Windows refuses control bytes in
// names): the --verbose lines quote them as `cp -v` does.
TEST(ToolFailures, VerboseLinesQuoteControlBytesAsCpDoes) {
  SampleTree tree;
  const ToolRun run =
      RunTool({"-v", "copy", "in/a.txt", "e\033[31mx\n'forged'"}, tree.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "'in/a.txt' -> 'e'$'\\033''[31mx'$'\\n'\\''forged'\\'''\n");
  EXPECT_EQ(run.err.find('\033'), std::string::npos) << run.err;
  EXPECT_EQ(LineCount(run.err), 1u) << run.err;
  const ToolRun plain =
      RunTool({"-v", "copy", "in/a.txt", "a b.txt"}, tree.path());
  EXPECT_EQ(plain.out, "'in/a.txt' -> 'a b.txt'\n");
}
#endif

// --summary: one line once the copy ends, without a terminal, counting
// what the call copied (on Windows too, where the DLL tells nothing on the
// way).
TEST(ToolReport, TheSummaryCountsTheFilesAndBytesCopied) {
  SampleTree tree;
  const ToolRun run =
      RunTool({"--summary", "copy-folder", "in", "all"}, tree.path());
  EXPECT_EQ(run.status, 0);
  const std::string told = "tarnwick: copied 3 files, 12 B in ";
  EXPECT_EQ(run.err.substr(0, told.size()), told) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - 3), " s\n") << run.err;
  EXPECT_EQ(LineCount(run.err), 1u) << run.err;
}

// TARNWICK_LOG naming a folder is refused on both builds: the call goes on
// as if no log were asked for, and one line says so.
TEST(ToolLog, ALogThatIsAFolderIsRefusedAndTheCallGoesOn) {
  SampleTree tree;
  const ScopedVariable log("TARNWICK_LOG", "folder");
  ExpectOutput({{},
                0,
                "",
                "tarnwick: TARNWICK_LOG \"folder\" is not a regular file (a "
                "link, a pipe, a device or a folder): nothing is logged\n"},
               RunTool({"copy-folder", "in", "all"}, tree.path()));
  EXPECT_TRUE(Exists(Join(Join(tree.path(), "all"), "a.txt")));
  EXPECT_TRUE(IsFolder(Join(tree.path(), "folder")));
}

#ifndef _WIN32
// Natively: a hidden (dot) or read-only target is refused by the library's
// own rule, which the line names instead of the system's words.
TEST(ToolFailures, AHiddenOrReadOnlyTargetIsRefusedByTheRule) {
  SampleTree tree;
  WriteFile(tree / ".env", "kept");
  WriteFile(tree / "locked.txt", "kept");
  SetReadOnly(tree / "locked.txt", true);
  const std::vector<OutputCase> cases = {
      {{"--notices=none", "copy", "old.txt", ".env"},
       1,
       "",
       "tarnwick: '.env' is hidden: a hidden or read-only target is refused, "
       "as on Windows\n"},
      {{"--notices=none", "copy", "old.txt", "locked.txt"},
       1,
       "",
       "tarnwick: 'locked.txt' is read-only: a hidden or read-only target is "
       "refused, as on Windows\n"},
  };
  for (const OutputCase& row : cases) {
    SCOPED_TRACE(Joined(row.arguments));
    ExpectOutput(row, RunTool(row.arguments, tree.path()));
  }
  EXPECT_EQ(ReadFile(tree / ".env"), "kept");
  EXPECT_EQ(ReadFile(tree / "locked.txt"), "kept");
}

// Two equal texts are one file to DoMoveFile, which answers 1 without a
// look; the tool says that nothing was copied.
TEST(ToolOperations, TheSamePathTwiceCopiesNothingAndSaysSo) {
  SampleTree tree;
  ExpectOutput({{},
                0,
                "",
                "tarnwick: warning: 'old.txt' is both source and destination: "
                "nothing is copied (DoMoveFile answers 1 for two equal "
                "paths)\n"},
               RunTool({"copy", "old.txt", "old.txt"}, tree.path()));
  EXPECT_EQ(ReadFile(tree / "old.txt"), "old");
}

// A TARNWICK_THREADS that is no count is told once, and the copy goes on
// with the default.
TEST(ToolOperations, AThreadsSettingThatIsNoCountIsToldOnce) {
  for (const char* setting : {"-1", "abc", "4x"}) {
    SCOPED_TRACE(setting);
    SampleTree tree;
    const ScopedVariable threads("TARNWICK_THREADS", setting);
    ExpectOutput({{},
                  0,
                  "",
                  std::string("tarnwick: TARNWICK_THREADS \"") + setting +
                      "\" is not a count of threads (0 or more): the file "
                      "system's default is used\n"},
                 RunTool({"copy-folder", "in", "all"}, tree.path()));
    EXPECT_EQ(ReadFile(tree / "all\\b.txt"), "beta");
  }
}

// Natively the library is bound when the tool starts: without it the
// system's loader stops the tool with 127, as --help says.
TEST(ToolLibrary, WithoutTheLibraryTheLoaderStopsTheTool) {
  ScratchFolder alone;
  const std::string tool = Native(alone / "tarnwick");
  WriteFile(tool, ReadFile(BuiltTool()));
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  const ToolRun run = RunTool({"check", "x"}, alone.path(), tool);
  EXPECT_EQ(run.status, 127);
  EXPECT_NE(run.err.find("libtarnwick.so.1"), std::string::npos) << run.err;
  EXPECT_NE(
      RunTool({"--help"}, alone.path())
          .out.find(
              "on Linux the system's\n     loader stops the tool before it "
              "starts, with status 127"),
      std::string::npos);
}
#endif

#ifdef _WIN32
TEST(ToolLibrary, WithoutTheDllOnlyTheOperationsFail) {
  ScratchFolder alone;
  ASSERT_TRUE(
      CopyFileA(BuiltTool().c_str(), (alone / "tarnwick.exe").c_str(), TRUE));
  const std::string tool = alone / "tarnwick.exe";
  ExpectOutput({{}, 3, "", "tarnwick: cannot load Tarnwick.dll"},
               RunTool({"check", "x"}, alone.path(), tool));
  ExpectOutput({{}, 0, "Usage: tarnwick", ""},
               RunTool({"--help"}, alone.path(), tool));
}
#endif

}  // namespace
}  // namespace tw_test
