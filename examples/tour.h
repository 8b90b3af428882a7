// The six calls a host makes, shared by the two example hosts: one finds the
// functions by name at run time, the other is linked with the library. Each
// call is printed with its answer; the tour ends with checks, made through
// the library too, that the copies are there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tarnwick.h"

namespace example {

// The exports with their calling convention (TARNWICK_CALL is __stdcall on
// Windows and nothing elsewhere): a host that loads the library by name
// needs exactly these types, or the stack is wrong after every call.
struct Functions {
  std::int32_t(TARNWICK_CALL* check_file)(const char* pattern);
  std::int32_t(TARNWICK_CALL* check_path)(intptr_t unused);
  std::int32_t(TARNWICK_CALL* move_file)(const char* destination_file,
                                         const char* source_file,
                                         intptr_t unused);
  std::int32_t(TARNWICK_CALL* move_multi_file)(const char* destination_folder,
                                               intptr_t unused1,
                                               const TarnwickPathArray* sources,
                                               intptr_t unused2);
  std::int32_t(TARNWICK_CALL* create_folder)(const char* folder);
  std::int32_t(TARNWICK_CALL* copy_multi_file)(const char* destination_folder,
                                               const char* source_folder);
};

// Turns the host's paths into the array DoMoveMultiFile reads; the array
// must stay valid until the call returns.
using MakeArray =
    std::function<const TarnwickPathArray*(const std::vector<std::string>&)>;

// The library takes either separator natively and the backslash on
// Windows; the host's own file calls need the system's.
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

inline std::string Join(const std::string& folder, const std::string& name) {
  return folder + kSeparator + name;
}

// Counts the answers that are not 1.
class Tally {
 public:
  void Answer(const std::string& call, std::int32_t answer) {
    std::printf("%-60s = %d\n", call.c_str(), static_cast<int>(answer));
    if (answer != 1) ++failures_;
  }
  int failures() const { return failures_; }

 private:
  int failures_ = 0;
};

inline std::string Q(const std::string& text) { return "\"" + text + "\""; }

// Works in `work` (made when missing) and answers the process's exit
// status: 0 when every call answered 1.
inline int RunTour(const Functions& tarnwick, const std::string& work,
                   const MakeArray& make_array) {
  Tally tally;
  const std::string in = Join(work, "in");
  tally.Answer("DoCreateFolder(" + Q(in) + ")",
               tarnwick.create_folder(in.c_str()));

  // The host's own files, written without the library.
  const std::vector<std::string> files = {Join(in, "a.txt"), Join(in, "b.txt")};
  for (const std::string& file : files) std::ofstream(file) << file << "\n";

  const std::string pattern = Join(in, "*.txt");
  tally.Answer("DoCheckFile(" + Q(pattern) + ")",
               tarnwick.check_file(pattern.c_str()));

  const std::string copy = Join(work, "copy.txt");
  tally.Answer("DoMoveFile(" + Q(copy) + ", " + Q(files[0]) + ", 0)",
               tarnwick.move_file(copy.c_str(), files[0].c_str(), 0));

  const std::string listed = Join(work, "listed");
  tally.Answer(
      "DoMoveMultiFile(" + Q(listed) + ", 0, [a.txt, b.txt], 0)",
      tarnwick.move_multi_file(listed.c_str(), 0, make_array(files), 0));

  const std::string whole = Join(work, "whole");
  tally.Answer("DoCopyMultiFile(" + Q(whole) + ", " + Q(in) + ")",
               tarnwick.copy_multi_file(whole.c_str(), in.c_str()));

  tally.Answer("DoCheckPath(0)", tarnwick.check_path(0));

  for (const std::string& made :
       {copy, Join(listed, "b.txt"), Join(whole, "a.txt")})
    tally.Answer("DoCheckFile(" + Q(made) + ")",
                 tarnwick.check_file(made.c_str()));
  std::printf("%s\n", tally.failures() == 0 ? "every call answered 1"
                                            : "some calls answered 0");
  return tally.failures() == 0 ? 0 : 1;
}

}  // namespace example
