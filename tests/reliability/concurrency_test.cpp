// Callers at once through the exported functions: eight threads each
// running every export over and over on folders of their own, and eight
// threads copying one shared folder into one shared destination. Every
// answer must be 1 and every copy whole. No call here shows a box; should
// one try, there is no terminal under ctest and it answers at once.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "support/process_state.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;

constexpr int kThreads = 8;

// Lets the threads go at one moment, so that their calls overlap.
class StartLine {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (++waiting_ == kThreads) {
      open_ = true;
      opened_.notify_all();
    }
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int waiting_ = 0;
  bool open_ = false;
};

// The answers that were not 1, as "call: answer", and the number of calls.
class Tally {
 public:
  void Expect(const std::string& call, std::int32_t answer) {
    calls_.fetch_add(1, std::memory_order_relaxed);
    if (answer == 1) return;
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(call + ": " + std::to_string(answer));
  }
  long calls() const { return calls_.load(); }
  Strings failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }

 private:
  std::atomic<long> calls_{0};
  mutable std::mutex mutex_;
  Strings failures_;
};

void RunThreads(const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(body, t);
  for (std::thread& thread : threads) thread.join();
}

// Contents that differ from file to file and thread to thread, some of
// them long enough for copies to overlap on the disk.
std::string Content(const std::string& seed, std::size_t size) {
  std::string content;
  while (content.size() < size) content += seed + ";";
  content.resize(size);
  return content;
}

const Strings kOwnFiles = {"a.txt", "b.txt", "c.txt", "d.dat"};

TEST(ConcurrencyTest, EveryExportOnFoldersOfItsOwn) {
  const int rounds = tw_test::kWindowsBuild ? 40 : 200;
  ScratchFolder data;
  for (int t = 0; t < kThreads; ++t) {
    const std::string base = data / ("t" + std::to_string(t));
    tw_test::MakeFolder(base);
    tw_test::MakeFolder(base + "\\src");
    tw_test::MakeFolder(base + "\\one");
    for (std::size_t i = 0; i < kOwnFiles.size(); ++i)
      tw_test::WriteFile(base + "\\src\\" + kOwnFiles[i],
                         Content(base + kOwnFiles[i], 100 + 3000 * i));
  }
  Tally tally;
  StartLine start;
  RunThreads([&](int t) {
    const std::string base = data / ("t" + std::to_string(t));
    const std::string src = base + "\\src";
    tarnwick::PathList list{src + "\\a.txt", src + "\\c.txt"};
    start.Wait();
    for (int round = 0; round < rounds; ++round) {
      const std::string made =
          base + "\\made\\" + std::to_string(round) + "\\x\\y";
      tally.Expect("DoCheckPath", DoCheckPath(round));
      tally.Expect("DoCreateFolder " + made, DoCreateFolder(made.c_str()));
      tally.Expect("DoCheckFile " + made, DoCheckFile(made.c_str()));
      tally.Expect("DoCheckFile " + src,
                   DoCheckFile((src + "\\*.txt").c_str()));
      tally.Expect("DoMoveFile " + base,
                   DoMoveFile((base + "\\one\\copy.txt").c_str(),
                              (src + "\\b.txt").c_str(), 0));
      tally.Expect(
          "DoMoveMultiFile " + base,
          DoMoveMultiFile((base + "\\multi").c_str(), 0, list.Array(), 0));
      tally.Expect("DoCopyMultiFile " + base,
                   DoCopyMultiFile((base + "\\all").c_str(), src.c_str()));
    }
  });
  std::printf("%ld calls from %d threads on folders of their own\n",
              tally.calls(), kThreads);
  EXPECT_EQ(tally.failures(), Strings{});
  for (int t = 0; t < kThreads; ++t) {
    const std::string base = data / ("t" + std::to_string(t));
    SCOPED_TRACE(base);
    const auto source = [&](const std::string& name) {
      return tw_test::ReadFile(base + "\\src\\" + name);
    };
    EXPECT_EQ(tw_test::ListNames(base + "\\made").size(),
              static_cast<std::size_t>(rounds));
    EXPECT_EQ(tw_test::ReadFile(base + "\\one\\copy.txt"), source("b.txt"));
    EXPECT_EQ(tw_test::ListNames(base + "\\multi"),
              (Strings{"a.txt", "c.txt"}));
    EXPECT_EQ(tw_test::ListNames(base + "\\all"), kOwnFiles);
    for (const std::string& name : tw_test::ListNames(base + "\\multi"))
      EXPECT_EQ(tw_test::ReadFile(base + "\\multi\\" + name), source(name));
    for (const std::string& name : kOwnFiles)
      EXPECT_EQ(tw_test::ReadFile(base + "\\all\\" + name), source(name));
  }
}

// Eight batches of one shared folder into one shared destination at once,
// each replacing what the others made.
void CopySharedFolderAtOnce(int files) {
  const int rounds = tw_test::kWindowsBuild ? 5 : 25;
  ScratchFolder data;
  const std::string src = data / "src";
  const std::string dst = data / "dst";
  tw_test::MakeFolder(src);
  Strings names;
  for (int i = 0; i < files; ++i) {
    names.push_back("f" + std::to_string(100 + i));
    tw_test::WriteFile(src + "\\" + names.back(),
                       Content(names.back(), std::size_t{1} << (i % 8 + 10)));
  }
  Tally tally;
  StartLine start;
  RunThreads([&](int) {
    start.Wait();
    for (int round = 0; round < rounds; ++round)
      tally.Expect("DoCopyMultiFile",
                   DoCopyMultiFile(dst.c_str(), src.c_str()));
  });
  std::printf("%ld copies of one folder of %d files from %d threads at once\n",
              tally.calls(), files, kThreads);
  EXPECT_EQ(tally.failures(), Strings{});
  EXPECT_EQ(tw_test::ListNames(dst), names);
  for (const std::string& name : names)
    EXPECT_EQ(tw_test::ReadFile(dst + "\\" + name),
              tw_test::ReadFile(src + "\\" + name))
        << name;
}

TEST(ConcurrencyTest, OneSharedFolderCopiedIntoOneDestinationAtOnce) {
  CopySharedFolderAtOnce(16);
}

#if !defined(_WIN32)
// The same with each batch made ahead on threads of its own: the batches'
// threads and their callers' all at once.
TEST(ConcurrencyTest, BatchesMadeAheadAtOnce) {
  const tw_test::ScopedVariable threads("TARNWICK_THREADS", "3");
  CopySharedFolderAtOnce(90);
}
#endif

}  // namespace
