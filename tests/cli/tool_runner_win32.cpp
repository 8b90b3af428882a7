// The Windows tool runner: tarnwick.exe and Tarnwick.dll are copied beside
// the test program by the build, as a host ships them.
#include <windows.h>

#include "cli/commands.h"
#include "cli/library_loader.h"
#include "cli/tool_runner.h"
#include "gtest/gtest.h"
#include "support/scratch.h"

namespace tw_test {
namespace {

constexpr DWORD kDeadlineMs = 20000;

// One argument as the runtime's command-line parser reads it back: quotes
// around it when it holds a blank or a quote, and backslashes doubled only
// where they come before a quote.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    quoted.push_back(c);
    backslashes = 0;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}

// A temporary file the child can write through; it goes when closed.
HANDLE InheritableFile(const char* name, DWORD access, DWORD disposition,
                       DWORD flags) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(name, access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     &inherit, disposition, flags, nullptr);
}

HANDLE CaptureFile() {
  char folder[MAX_PATH];
  char name[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  GetTempFileNameA(folder, "twc", 0, name);
  return InheritableFile(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
}

// What the child wrote, with the console runtime's "\r\n" read as "\n".
std::string ReadBack(HANDLE file) {
  std::string text;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char chunk[4096];
  DWORD got = 0;
  while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
    text.append(chunk, got);
  std::string lines;
  for (const char c : text)
    if (c != '\r') lines.push_back(c);
  return lines;
}

}  // namespace

std::string BuiltTool() {
  char self[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string path(self, length);
  return path.substr(0, path.find_last_of('\\') + 1) + "tarnwick.exe";
}

ToolRun RunTool(const std::vector<std::string>& arguments,
                const std::string& folder, const std::string& tool) {
  ToolRun run;
  std::string command_line = Quoted(tool);
  for (const std::string& argument : arguments)
    command_line += " " + Quoted(argument);

  const HANDLE nothing = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING, 0);
  const HANDLE out = CaptureFile();
  const HANDLE err = CaptureFile();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(tool.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      0, nullptr, folder.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << tool << ": " << GetLastError();
  } else {
    if (WaitForSingleObject(process.hProcess, kDeadlineMs) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "the tool did not end within the deadline (a box?)";
      TerminateProcess(process.hProcess, 255);
      WaitForSingleObject(process.hProcess, kDeadlineMs);
    } else {
      DWORD status = 0;
      GetExitCodeProcess(process.hProcess, &status);
      run.status = static_cast<int>(status);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  run.out = ReadBack(out);
  run.err = ReadBack(err);
  CloseHandle(nothing);
  CloseHandle(out);
  CloseHandle(err);
  return run;
}

std::int32_t RunToolForBoxes(const std::vector<std::string>& arguments,
                             const std::string& folder) {
  std::vector<std::string> words{"tarnwick"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = ArgvOf(words);
  const CurrentFolder here(folder);
  return tarnwick_cli::RunCommand(
      static_cast<int>(words.size()), argv.data(),
      tarnwick_cli::Io{stdout, stderr, tarnwick_cli::LoadExports});
}

}  // namespace tw_test
