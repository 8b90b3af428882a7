// What the tool prints while a call runs: with --verbose a line per file
// copied on stdout, as `cp -v` prints it; with --progress one line on a
// terminal's stderr, redrawn as the call goes, and at its end one summary
// line in its place (with --summary, the summary line whatever stderr is).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/call_watch.h"

namespace tarnwick_cli {

// A path as the tool's messages quote it.
std::string QuotedPath(const std::string& path);

// "3/10 files, 'big.iso' 45% of 1.3 GiB, 612.0 MiB, 256.5 MiB/s, 0:04 left":
// the files done (of how many, when known), the file being copied with its
// share done when its size is known, the bytes so far, the rate and the
// time left, `seconds` after the call began.
std::string ProgressLine(const Progress& progress, double seconds);
// "copied 20000 files, 78.1 MiB in 1.2 s".
std::string SummaryLine(std::uint64_t files, std::uint64_t bytes,
                        double seconds);

struct ReportWanted {
  bool list_copies = false;  // --verbose
  bool progress = false;     // --progress, and stderr is a terminal
  bool summary = false;      // --summary, or the progress line's end
  // The files the call is expected to copy, counted by the tool, for a
  // call whose library cannot say ahead (a folder copy lists as it goes);
  // -1 when not counted.
  std::int64_t files_expected = -1;
};

class CallReport : public CallListener {
 public:
  CallReport(std::FILE* out, std::FILE* err, const ReportWanted& wanted);
  ~CallReport() override;
  CallReport(const CallReport&) = delete;
  CallReport& operator=(const CallReport&) = delete;

  bool Wanted() const {
    return wanted_.list_copies || wanted_.progress || wanted_.summary;
  }

  void FileCopied(const std::string& source,
                  const std::string& target) override;
  void Advanced(const Progress& progress) override;
  // Clears the progress line and prints the summary; before any other line
  // on stderr. Only the first call prints.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  double Seconds() const;
  void Draw();
  void Clear();

  std::FILE* out_;
  std::FILE* err_;
  ReportWanted wanted_;
  Progress last_;
  std::uint64_t files_copied_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point drawn_{};
  bool line_shown_ = false;
  bool finished_ = false;
};

}  // namespace tarnwick_cli
