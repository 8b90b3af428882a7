// The progress line and the summary line as the tool words them, for the
// numbers a copy reports: the file's share and size when known, the files
// done, the rate and the time left.
#include <string>
#include <vector>

#include "cli/call_report.h"
#include "gtest/gtest.h"

namespace tw_test {
namespace {

using tarnwick_cli::Progress;

constexpr std::uint64_t kMiB = 1024 * 1024;

// Leaving out the last three arguments describes a moment between files: the empty name makes the
// line drop its quoted name and percentage. A negative `files_total` stands for a count not known,
// which drops both the "/total" and the time left.
Progress Told(std::uint64_t files_done, std::int64_t files_total,
              std::uint64_t bytes_done, const std::string& file = "",
              std::uint64_t file_done = 0, std::uint64_t file_total = 0) {
  Progress progress;
  progress.files_done = files_done;
  progress.files_total = files_total;
  progress.bytes_done = bytes_done;
  progress.file = file;
  progress.file_bytes_done = file_done;
  progress.file_bytes_total = file_total;
  return progress;
}

struct LineCase {
  const char* name;
  Progress progress;
  // Elapsed time, the divisor of the rate: 512 MiB over 2 s reads 256.0 MiB/s. At 0 the line ends
  // after the bytes, with no rate or time left.
  double seconds;
  std::string line;
};

TEST(ProgressLine, TellsTheFileTheFilesTheRateAndTheTimeLeft) {
  // The time left scales elapsed time by the files remaining: 3 of 10 in 3 s leaves 7 s. A lone
  // file counts by its share, so half in 2 s leaves 0:02.
  const std::vector<LineCase> cases = {
      {"one file, half copied",
       Told(0, 1, 512 * kMiB, "in/big.iso", 512 * kMiB, 1024 * kMiB), 2,
       "0/1 files, 'big.iso' 50% of 1.0 GiB, 512.0 MiB, 256.0 MiB/s, "
       "0:02 left"},
      {"a batch between two files", Told(3, 10, 3 * kMiB), 3,
       "3/10 files, 3.0 MiB, 1.0 MiB/s, 0:07 left"},
      {"a batch inside its fourth file",
       Told(3, 10, 3 * kMiB, "in\\d.bin", kMiB / 4, kMiB), 3,
       "3/10 files, 'd.bin' 25% of 1.0 MiB, 3.0 MiB, 1.0 MiB/s, 0:07 left"},
      {"a count not known", Told(5, -1, 5 * 1024), 1,
       "5 files, 5.0 KiB, 5.0 KiB/s"},
      {"nothing yet", Told(0, 4, 0), 0, "0/4 files, 0 B"},
      {"an hour left", Told(1, 3601, kMiB), 1,
       "1/3601 files, 1.0 MiB, 1.0 MiB/s, 1:00:00 left"},
      {"a name holding an escape", Told(0, 1, 1, "in/a\033b", 1, 2), 1,
       "0/1 files, 'a'$'\\033''b' 50% of 2 B, 1 B, 1 B/s, 0:01 left"},
  };
  for (const LineCase& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(tarnwick_cli::ProgressLine(row.progress, row.seconds), row.line);
  }
}

TEST(ProgressLine, TheSummarySaysFilesBytesAndTime) {
  // 20000 * 4096 is 81,920,000 bytes, or 78.125 MiB, shown to one decimal.
  EXPECT_EQ(tarnwick_cli::SummaryLine(20000, 20000 * 4096, 1.23),
            "copied 20000 files, 78.1 MiB in 1.2 s");
  EXPECT_EQ(tarnwick_cli::SummaryLine(1, 5, 0.04),
            "copied 1 file, 5 B in 0.0 s");
  // Zero files take the plural, as only one file is singular.
  EXPECT_EQ(tarnwick_cli::SummaryLine(0, 0, 0), "copied 0 files, 0 B in 0.0 s");
}

}  // namespace
}  // namespace tw_test
