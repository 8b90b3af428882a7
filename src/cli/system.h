// The few questions the tool asks the system of its own, apart from the
// library: one implementation per target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tw {
class TextRules;
}

namespace tarnwick_cli {

bool IsTerminal(std::FILE* stream);

// Writes text in the library's spelling (the ANSI code page on Windows) as
// it is meant to show: on a Windows console through the console's wide
// call, whatever the console's own code page; to a file or a pipe, and
// natively everywhere, as the bytes they are.
void Write(std::FILE* stream, const std::string& text);

#ifdef _WIN32
// Whether a stream is a console, the test Write makes.
bool IsConsole(std::FILE* stream);
// ANSI code page text as the console's wide call takes it.
std::wstring WideFromAnsi(const std::string& text);
#endif

// An existing folder (a link to one counts).
bool IsFolder(const std::string& path);
// How many files a folder copy of `folder` is likely to copy: the files
// directly in it that a listing does not hide; -1 when it cannot be listed.
// Counted ahead, for the progress line's total and time left.
std::int64_t VisibleFilesIn(const std::string& folder);

// An existing entry of any kind.
bool Exists(const std::string& path);

// A path operand as the library's path arithmetic takes it: on Windows only
// the backslash separates there, so a slash typed in a shell becomes one.
std::string LibrarySpelling(std::string path);

// How the tool reads a path's bytes, as the library reads them: the ANSI
// code page on Windows, the locale's charset natively.
const tw::TextRules& PathRules();

// Sets a variable of the process's environment so that the library, which
// reads it at each call, sees it too.
void SetEnvironment(const char* name, const std::string& value);

}  // namespace tarnwick_cli
