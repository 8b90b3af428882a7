#include "cli/call_report.h"

#include <cinttypes>

#include "core/failure_text.h"

namespace tarnwick_cli {
namespace {

// A terminal redrawn more often than this only flickers.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

std::string Size(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof *kUnits) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes,
                kUnits[unit]);
  return text;
}

}  // namespace

std::string QuotedPath(const std::string& path) {
  return tw::ShellQuoted(path);
}

CallReport::CallReport(std::FILE* out, std::FILE* err, bool list_copies,
                       bool show_progress)
    : out_(out),
      err_(err),
      list_copies_(list_copies),
      show_progress_(show_progress) {}

CallReport::~CallReport() { Finish(); }

void CallReport::FileCopied(const std::string& source,
                            const std::string& target) {
  if (!list_copies_) return;
  // The stdout line must not land inside the stderr line on one terminal.
  Clear();
  std::fprintf(out_, "%s -> %s\n", QuotedPath(source).c_str(),
               QuotedPath(target).c_str());
  std::fflush(out_);
}

void CallReport::Advanced(const Progress& progress) {
  if (!show_progress_) return;
  last_ = progress;
  const Clock::time_point now = Clock::now();
  if (line_shown_ && now - drawn_ < kRedrawEvery) return;
  drawn_ = now;
  Draw();
}

void CallReport::Draw() {
  const double seconds =
      std::chrono::duration<double>(Clock::now() - started_).count();
  std::string files = std::to_string(last_.files_done);
  if (last_.files_total >= 0) files += "/" + std::to_string(last_.files_total);
  const std::string rate =
      seconds > 0 ? Size(static_cast<double>(last_.bytes_done) / seconds) + "/s"
                  : "";
  // \r and "erase to the end of the line": the line is rewritten in place.
  std::fprintf(err_, "\r\033[Ktarnwick: %s files, %s, %s", files.c_str(),
               Size(static_cast<double>(last_.bytes_done)).c_str(),
               rate.c_str());
  std::fflush(err_);
  line_shown_ = true;
}

void CallReport::Clear() {
  if (!line_shown_) return;
  std::fprintf(err_, "\r\033[K");
  std::fflush(err_);
  line_shown_ = false;
}

void CallReport::Finish() { Clear(); }

}  // namespace tarnwick_cli
