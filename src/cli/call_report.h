// What the tool prints while a call runs: with --verbose a line per file
// copied on stdout, as `cp -v` prints it; with --progress one line on a
// terminal's stderr, redrawn as the batch goes and cleared at its end.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "cli/call_watch.h"

namespace tarnwick_cli {

// A path as the tool's messages quote it.
std::string QuotedPath(const std::string& path);

class CallReport : public CallListener {
 public:
  CallReport(std::FILE* out, std::FILE* err, bool list_copies,
             bool show_progress);
  ~CallReport() override;
  CallReport(const CallReport&) = delete;
  CallReport& operator=(const CallReport&) = delete;

  bool Wanted() const { return list_copies_ || show_progress_; }

  void FileCopied(const std::string& source,
                  const std::string& target) override;
  void Advanced(const Progress& progress) override;
  // Clears the progress line; before any other line on stderr.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  void Draw();
  void Clear();

  std::FILE* out_;
  std::FILE* err_;
  bool list_copies_;
  bool show_progress_;
  Progress last_;
  Clock::time_point started_ = Clock::now();
  Clock::time_point drawn_{};
  bool line_shown_ = false;
};

}  // namespace tarnwick_cli
