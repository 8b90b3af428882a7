/*
 * Turns the progress a call reports into short text lines and keeps them in order on two streams:
 * copied files go to out_, the live line and the summary to err_. Advanced stores the latest state
 * in last_, which Draw formats through ProgressLine and Finish reads again for the byte total.
 * line_shown_ tells whether the live line stands on the terminal, so FileCopied and Finish call
 * Clear before they print. The destructor calls Finish too, so the summary appears even when the
 * owner did not ask for it.
 */
#include "cli/call_report.h"

#include <algorithm>
#include <cinttypes>

#include "cli/system.h"
#include "core/failure_text.h"

namespace tarnwick_cli {
namespace {

// A terminal redrawn more often than this only flickers.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string Size(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  // The second condition stops at the last unit, so 2048 TiB stays "2048.0 TiB"; 1536 bytes divide
  // once and give "1.5 KiB".
  while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof *kUnits) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes,
                kUnits[unit]);
  return text;
}

// "0:04", "12:30", "1:02:03".
std::string Duration(double seconds) {
  // Adding a half before the cast rounds to the nearest second: 59.6 becomes 60 and prints as
  // "1:00".
  const auto whole = static_cast<std::uint64_t>(seconds + 0.5);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64,
                  whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, whole / 60,
                  whole % 60);
  return text;
}

// The last component of a path, either separator.
std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The time left, when there is enough to tell it from: by the files once
// one is done and their number is known, else by the bytes of the one file
// being copied.
bool TimeLeft(const Progress& progress, double seconds, double* left) {
  // Assumes the remaining files take as long as the finished ones: 3 of 10 done in 6 s leaves 6 *
  // 7 / 3 = 14 s. A total already reached gives 0, not a negative time.
  if (progress.files_total >= 0 && progress.files_done > 0) {
    const auto total = static_cast<double>(progress.files_total);
    const auto done = static_cast<double>(progress.files_done);
    *left = total > done ? seconds * (total - done) / done : 0;
    return true;
  }
  if (progress.file_bytes_total == 0 || progress.bytes_done == 0 ||
      seconds <= 0)
    return false;
  // The checks above keep this rate above zero for the division below. The min there keeps the
  // unsigned subtraction from wrapping when more bytes are done than the total says.
  const double rate = static_cast<double>(progress.bytes_done) / seconds;
  *left = static_cast<double>(
              progress.file_bytes_total -
              std::min(progress.file_bytes_done, progress.file_bytes_total)) /
          rate;
  return true;
}

}  // namespace

std::string QuotedPath(const std::string& path) {
  return tw::ShellQuoted(path, PathRules());
}

std::string ProgressLine(const Progress& progress, double seconds) {
  std::string line = std::to_string(progress.files_done);
  if (progress.files_total >= 0)
    line += "/" + std::to_string(progress.files_total);
  line += " files";
  // A total of 0 would divide by zero in the share, so such a file is left out of the line.
  if (!progress.file.empty() && progress.file_bytes_total > 0) {
    const double share = 100.0 * static_cast<double>(progress.file_bytes_done) /
                         static_cast<double>(progress.file_bytes_total);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.0f%%", share);
    line += ", " + QuotedPath(NameOf(progress.file)) + " " + percent + " of " +
            Size(static_cast<double>(progress.file_bytes_total));
  }
  line += ", " + Size(static_cast<double>(progress.bytes_done));
  if (seconds > 0)
    line +=
        ", " + Size(static_cast<double>(progress.bytes_done) / seconds) + "/s";
  double left = 0;
  if (TimeLeft(progress, seconds, &left))
    line += ", " + Duration(left) + " left";
  return line;
}

std::string SummaryLine(std::uint64_t files, std::uint64_t bytes,
                        double seconds) {
  char time[32];
  std::snprintf(time, sizeof time, "%.1f s", seconds);
  return "copied " + std::to_string(files) +
         (files == 1 ? " file, " : " files, ") +
         Size(static_cast<double>(bytes)) + " in " + time;
}

CallReport::CallReport(std::FILE* out, std::FILE* err,
                       const ReportWanted& wanted)
    : out_(out), err_(err), wanted_(wanted) {}

CallReport::~CallReport() { Finish(); }

// Counts from the construction of the report, where started_ is set.
double CallReport::Seconds() const {
  return std::chrono::duration<double>(Clock::now() - started_).count();
}

void CallReport::FileCopied(const std::string& source,
                            const std::string& target) {
  // Counted before the early return, because the summary needs the number even when no copies are
  // listed.
  ++files_copied_;
  if (!wanted_.list_copies) return;
  // The stdout line must not land inside the stderr line on one terminal.
  Clear();
  Write(out_, QuotedPath(source) + " -> " + QuotedPath(target) + "\n");
  std::fflush(out_);
}

void CallReport::Advanced(const Progress& progress) {
  // Stored even when no live line is wanted, since Finish takes the byte total from it.
  last_ = progress;
  // The expected count is raised when the call outgrows it: with 10 expected, 10 done and another
  // under way, the total becomes 11.
  if (last_.files_total < 0 && wanted_.files_expected >= 0)
    last_.files_total = std::max(wanted_.files_expected,
                                 static_cast<std::int64_t>(last_.files_done) +
                                     (last_.file.empty() ? 0 : 1));
  if (!wanted_.progress) return;
  const Clock::time_point now = Clock::now();
  // The wait applies only while a line is standing, so the line comes back at once after
  // FileCopied has cleared it.
  if (line_shown_ && now - drawn_ < kRedrawEvery) return;
  drawn_ = now;
  Draw();
}

void CallReport::Draw() {
  // \r and "erase to the end of the line": the line is rewritten in place.
  Write(err_, "\r\033[Ktarnwick: " + ProgressLine(last_, Seconds()));
  std::fflush(err_);
  line_shown_ = true;
}

void CallReport::Clear() {
  if (!line_shown_) return;
  std::fprintf(err_, "\r\033[K");
  std::fflush(err_);
  line_shown_ = false;
}

void CallReport::Finish() {
  if (finished_) return;
  finished_ = true;
  Clear();
  if (!wanted_.summary) return;
  std::fprintf(err_, "tarnwick: %s\n",
               SummaryLine(files_copied_, last_.bytes_done, Seconds()).c_str());
  std::fflush(err_);
}

}  // namespace tarnwick_cli
