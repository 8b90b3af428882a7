// Every platform call of an operation fails in its turn, one per run, the way
// SQLite sweeps its faults: the first eligible call, then the second, and so
// on until a run has no such call left to fail. After every run the operation
// must have answered and shown the boxes it gives for that failure, closed
// its searches and descriptors, lost nothing and left everything outside its
// own folders as it was.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/batch_copy.h"
#include "core/delete_ops.h"
#include "core/move_ops.h"
#include "core/notices.h"
#include "gtest/gtest.h"
#include "support/fault_platform.h"
#include "support/scratch.h"
#include "tarnwick.h"

namespace {

using tw_test::FaultPlatform;
using tw_test::Operation;
using Operations = std::vector<Operation>;
using tw_test::ScratchFolder;
using Strings = std::vector<std::string>;
namespace win32 = tw::win32_error;
namespace runtime = tw::runtime_error;

const Operations kFileCalls = {Operation::kCopy, Operation::kMove,
                               Operation::kRemoveFile,
                               Operation::kRemoveFolder};
const Operations kRuntimeCalls = {Operation::kMakeDirectory, Operation::kUnlink,
                                  Operation::kRemoveEmptyDirectory,
                                  Operation::kMakeWritable};

struct FaultKind {
  const char* name;
  Operations operations;
  tw_test::InjectedError answer;
};

// Each error the core tells apart, and one it does not, for both families;
// a raised status query; a search that finds nothing more.
const FaultKind kFaultKinds[] = {
    {"file call: file not found", kFileCalls, win32::kFileNotFound},
    {"file call: path not found", kFileCalls, win32::kPathNotFound},
    {"file call: access denied", kFileCalls, win32::kAccessDenied},
    {"file call: already exists", kFileCalls, win32::kAlreadyExists},
    {"file call: disk full", kFileCalls, win32::kDiskFull},
    {"runtime call: no entry", kRuntimeCalls, runtime::kNoEntry},
    {"runtime call: access", kRuntimeCalls, runtime::kAccess},
    {"runtime call: exists", kRuntimeCalls, runtime::kExists},
    {"runtime call: invalid", kRuntimeCalls, runtime::kInvalid},
    {"status query raises", {Operation::kQueryAttributes}, {}},
    {"search ends early", {Operation::kStartSearch, Operation::kNextEntry}, {}},
};

// Relative path (backslashes) to content, or to kFolder for a folder.
using Tree = std::map<std::string, std::string>;
constexpr char kFolder[] = "<folder>";

void AddEntries(const std::string& root, const std::string& relative,
                Tree* tree) {
  const std::string folder =
      relative.empty() ? root : tw_test::Join(root, relative);
  for (const std::string& name : tw_test::ListNames(folder)) {
    const std::string entry = relative.empty() ? name : relative + "\\" + name;
    const std::string path = tw_test::Join(root, entry);
    if (tw_test::IsFolder(path)) {
      (*tree)[entry] = kFolder;
      AddEntries(root, entry, tree);
    } else {
      (*tree)[entry] = tw_test::ReadFile(path);
    }
  }
}

// Names and contents of everything below the folder; empty when it is gone.
Tree Snapshot(const std::string& folder) {
  Tree tree;
  AddEntries(folder, "", &tree);
  return tree;
}

// The entries whose first component is none of `own`.
Tree Outside(const Tree& tree, const Strings& own) {
  Tree outside;
  for (const auto& [path, content] : tree) {
    const std::string top = path.substr(0, path.find('\\'));
    if (std::find(own.begin(), own.end(), top) == own.end())
      outside.emplace(path, content);
  }
  return outside;
}

// The process's open descriptors, or -1 where they cannot be counted (Wine
// answers 0 for the handle count, so the Windows build does without).
int OpenDescriptors() {
#if defined(__linux__)
  return static_cast<int>(tw_test::ListNames("/proc/self/fd").size());
#else
  return -1;
#endif
}

// One run of an operation with one fault.
struct Outcome {
  const ScratchFolder* data;
  const FaultKind* kind;
  bool yes = false;  // whether boxes were answered Yes (else not shown)
  bool answer = false;
  Strings boxes;
  Strings calls;
  std::string failed;  // the failed call as recorded; empty when none was
  std::string failed_operation;
  std::string failed_path;  // its first path
  // 1 for the first call with the failed call's text, 2 for a repeat, ...
  int occurrence = 0;

  const tw_test::InjectedError& error() const { return kind->answer; }
  bool Failed(Operation operation) const {
    return failed_operation == tw_test::OperationName(operation);
  }
  std::string operator/(const std::string& relative) const {
    return *data / relative;
  }
};

// How often the text of the nth recorded call of the operations has come
// up, that call included; 0 when it is not recorded, as NextEntry is not.
int Occurrence(const Strings& calls, const Operations& operations, int nth) {
  int eligible = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string operation = calls[i].substr(0, calls[i].find(' '));
    const bool counted = std::any_of(
        operations.begin(), operations.end(), [&](Operation candidate) {
          return operation == tw_test::OperationName(candidate);
        });
    if (!counted || ++eligible != nth) continue;
    return static_cast<int>(
        std::count(calls.begin(), calls.begin() + i + 1, calls[i]));
  }
  return 0;
}

struct Scenario {
  const char* operation;
  // The top-level entries of the scratch folder the operation may change.
  Strings own;
  void (*prepare)(const ScratchFolder& data);
  bool yes;  // answer every box Yes; else boxes are not shown
  bool (*run)(const ScratchFolder& data);
  void (*check)(const Outcome& run, const Tree& before);
};

int FailuresSoFar() {
  return testing::UnitTest::GetInstance()
      ->current_test_info()
      ->result()
      ->total_part_count();
}

// Runs the scenario once for every fault point of every kind and answers how
// many points there were.
int Sweep(const Scenario& scenario) {
  int points = 0;
  for (const FaultKind& kind : kFaultKinds) {
    const int failures_before = FailuresSoFar();
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message() << kind.name << ", call " << nth);
      ScratchFolder data;
      tw_test::WriteFile(data / "outside.txt", "outside");
      tw_test::MakeFolder(data / "near");
      tw_test::WriteFile(data / "near\\keep.txt", "keep");
      scenario.prepare(data);
      const Tree before = Snapshot(data.path());
      const int descriptors = OpenDescriptors();
      Outcome run;
      run.data = &data;
      run.kind = &kind;
      run.yes = scenario.yes;
      {
        FaultPlatform platform;
        platform.AnswerBoxes(
            std::vector<int>(scenario.yes ? 32 : 0, tw::box::kYes));
        platform.FailNth(kind.operations, nth, kind.answer);
        run.answer = scenario.run(data);
        run.boxes = platform.BoxTexts();
        run.calls = platform.Calls();
        run.failed = platform.FailedCall();
        EXPECT_EQ(platform.OpenSearches(), 0);
      }
      run.failed_operation = run.failed.substr(0, run.failed.find(' '));
      if (run.failed.find(' ') != std::string::npos) {
        const std::string rest = run.failed.substr(run.failed.find(' ') + 1);
        run.failed_path = rest.substr(0, rest.find('\n'));
      }
      run.occurrence = Occurrence(run.calls, kind.operations, nth);
      SCOPED_TRACE("failed: " + (run.failed.empty() ? "none" : run.failed));
      EXPECT_EQ(OpenDescriptors(), descriptors);
      EXPECT_EQ(Outside(Snapshot(data.path()), scenario.own),
                Outside(before, scenario.own));
      scenario.check(run, before);
      // One failing run says enough of its kind; the other kinds still run.
      if (run.failed.empty() || FailuresSoFar() > failures_before) break;
      ++points;
    }
  }
  std::printf("%s: %d fault points swept\n", scenario.operation, points);
  return points;
}

// The notice that a failed copy or move shows for its error.
Strings CopyNotices(const tw_test::InjectedError& error) {
  if (error.Is(win32::kFileNotFound)) return {tw::STR_SOURCE_NOT_FOUND};
  if (error.Is(win32::kAccessDenied)) return {tw::STR_TARGET_DENIED};
  return {};
}

Strings Sorted(Strings texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// ---- The batch copies -------------------------------------------------------

const Strings kVisibleSources = {"a.txt", "b.txt", "c.txt"};

void PrepareSources(const ScratchFolder& data) {
  tw_test::MakeFolder(data / "src");
  for (const std::string& name : kVisibleSources)
    tw_test::WriteFile(data / "src\\" + name, "content of " + name);
  tw_test::WriteFile(data / "src\\.hidden", "hidden");
  tw_test::SetHidden(data / "src\\.hidden");
  tw_test::MakeFolder(data / "src\\sub");
  tw_test::WriteFile(data / "src\\sub\\inner.txt", "inner");
}

// The sources of the copies the operation started, in order.
Strings CopiedNames(const Outcome& run) {
  Strings names;
  const std::string prefix = "Copy " + (run / "src\\");
  for (const std::string& call : run.calls) {
    if (call.compare(0, prefix.size(), prefix) != 0) continue;
    names.push_back(
        call.substr(prefix.size(), call.find('\n') - prefix.size()));
  }
  return names;
}

// A failed copy stops the batch with its notice, keeping the copies made
// before it; a search that ends early leaves the rest uncopied and is no
// failure; any other fault either still lets the destination be made or
// makes every copy fail for want of it, without a notice.
void CheckBatchCopy(const Outcome& run, const Tree& before) {
  const std::string destination = run / "out\\new";
  Strings copied = CopiedNames(run);
  bool answer = true;
  Strings boxes;
  if (run.Failed(Operation::kCopy)) {
    answer = false;
    boxes = CopyNotices(run.error());
    copied.pop_back();
  } else if (!run.Failed(Operation::kStartSearch) &&
             !run.Failed(Operation::kNextEntry)) {
    answer = tw_test::IsFolder(destination);
    copied = answer ? kVisibleSources : Strings{};
  }
  EXPECT_EQ(run.answer, answer);
  EXPECT_EQ(run.boxes, boxes);
  Tree whole;
  for (const std::string& name : copied)
    whole.emplace(name, before.at("src\\" + name));
  EXPECT_EQ(Snapshot(destination), whole);
}

bool CopyListed(const ScratchFolder& data) {
  tarnwick::PathList list;
  for (const std::string& name : kVisibleSources)
    list.Add(data / "src\\" + name);
  return tw::CopyListedFiles(data / "out\\new", *list.Array());
}

bool CopyFolder(const ScratchFolder& data) {
  return tw::CopyFolderFiles(data / "out\\new", data / "src");
}

// ---- The tree deletion ------------------------------------------------------

void PrepareTree(const ScratchFolder& data) {
  tw_test::MakeFolder(data / "tree");
  tw_test::WriteFile(data / "tree\\f1", "one");
  tw_test::WriteFile(data / "tree\\.h", "hidden");
  tw_test::SetHidden(data / "tree\\.h");
  tw_test::MakeFolder(data / "tree\\sub");
  tw_test::WriteFile(data / "tree\\sub\\g1", "g1");
  tw_test::MakeFolder(data / "tree\\sub\\deep");
  tw_test::WriteFile(data / "tree\\sub\\deep\\g2", "g2");
  tw_test::MakeFolder(data / "tree\\empty");
  // A sibling whose name starts with the tree's.
  tw_test::MakeFolder(data / "tree-twin");
  tw_test::WriteFile(data / "tree-twin\\f1", "twin");
}

void PrepareTreeWithReadOnlyFile(const ScratchFolder& data) {
  PrepareTree(data);
  tw_test::WriteFile(data / "tree\\sub\\ro", "read-only");
  tw_test::SetReadOnly(data / "tree\\sub\\ro", true);
}

// The boxes of a failed deletion call: the missing-source notice, or the
// question before forcing a refused entry.
Strings DeletionBoxes(const Outcome& run) {
  const bool access = run.error().Is(win32::kAccessDenied);
  const bool missing = run.error().Is(win32::kFileNotFound);
  if (run.Failed(Operation::kRemoveFile) && (missing || access))
    return {missing ? tw::STR_SOURCE_NOT_FOUND
                    : tw::STR_ASK_DELETE_READONLY_FILE};
  if (run.Failed(Operation::kRemoveFolder) && (missing || access))
    return {missing ? tw::STR_SOURCE_NOT_FOUND
                    : tw::STR_ASK_DELETE_READONLY_FOLDER};
  return {};
}

// What is left of the tree is part of what was there; the faulted entry
// stays unless a Yes forced it; the answer says whether the tree went at the
// first attempt.
void CheckTreeDeletion(const Outcome& run, const Tree& before) {
  const std::string tree = run / "tree";
  for (const auto& [path, content] : Snapshot(tree)) {
    ASSERT_EQ(before.count("tree\\" + path), 1u) << path;
    EXPECT_EQ(before.at("tree\\" + path), content) << path;
  }
  Strings boxes = DeletionBoxes(run);
  const std::string read_only = "RemoveFile " + (run / "tree\\sub\\ro");
  if (std::count(run.calls.begin(), run.calls.end(), read_only) > 0 &&
      run.failed != read_only)
    boxes.push_back(tw::STR_ASK_DELETE_READONLY_FILE);
  EXPECT_EQ(Sorted(run.boxes), Sorted(boxes));

  const bool forced = run.yes && run.error().Is(win32::kAccessDenied);
  if (run.Failed(Operation::kRemoveFile) ||
      run.Failed(Operation::kRemoveFolder)) {
    EXPECT_EQ(tw_test::Exists(run.failed_path), !forced);
  }
  if (run.Failed(Operation::kUnlink) || run.Failed(Operation::kMakeWritable)) {
    EXPECT_TRUE(tw_test::Exists(run.failed_path));
  }
  const bool top_refused = run.failed == "RemoveFolder " + tree;
  EXPECT_EQ(run.answer, !top_refused && !tw_test::Exists(tree));
}

bool DeleteTree(const ScratchFolder& data) {
  return tw::DeleteFolderTree(data / "tree");
}

// ---- The moves --------------------------------------------------------------

struct Expected {
  bool answer;
  Strings boxes;
};

void PrepareMove(const ScratchFolder& data) {
  tw_test::MakeFolder(data / "src");
  tw_test::WriteFile(data / "src\\a.txt", "alpha");
}

// The target's folder is missing: the first move finds the path missing,
// the folder is made once, and the move is tried again.
Expected MoveIntoNewFolder(const Outcome& run) {
  const tw_test::InjectedError& error = run.error();
  if (run.Failed(Operation::kMove)) {
    // A target that seemed to exist is looked for, is missing, is said to
    // be, and the move is tried once more.
    if (error.Is(win32::kAlreadyExists))
      return {run.occurrence > 1, {tw::STR_FILE_MISSING}};
    if (error.Is(win32::kPathNotFound)) return {run.occurrence == 1, {}};
    return {false, CopyNotices(error)};
  }
  // The folder's creation is not checked; the second move tells.
  return {run.failed.empty() || tw_test::IsFolder(run / "dst\\new"), {}};
}

// The target exists: it is moved aside, the source takes its place, and the
// old target is deleted.
Expected MoveOntoExistingFile(const Outcome& run) {
  const tw_test::InjectedError& error = run.error();
  const std::string source = run / "src\\a.txt";
  if (run.Failed(Operation::kMove) && run.failed_path == source) {
    if (run.occurrence > 1) return {false, CopyNotices(error)};  // put back
    if (error.Is(win32::kPathNotFound) || error.Is(win32::kAlreadyExists))
      return {true, {}};
    return {false, CopyNotices(error)};
  }
  if (run.Failed(Operation::kMove))  // setting the old target aside
    return {error.Is(win32::kAlreadyExists), {}};
  if (run.Failed(Operation::kQueryAttributes)) return {false, {}};
  return {true, {}};  // no fault, or the old target's deletion failed
}

Tree FilesOf(const Tree& tree) {
  Tree files;
  for (const auto& [path, content] : tree)
    if (content != kFolder) files.emplace(path, content);
  return files;
}

// Nothing lost: the source is moved whole or stays whole, and the old
// target stays unless the source took its place.
void CheckMove(const Outcome& run, const Tree& before,
               const Expected& expected) {
  EXPECT_EQ(run.answer, expected.answer);
  EXPECT_EQ(run.boxes, expected.boxes);
  Tree old_target;
  for (const auto& [path, content] : FilesOf(before))
    if (path.compare(0, 4, "dst\\") == 0) old_target[path.substr(4)] = content;
  Tree source{{"a.txt", "alpha"}};
  Tree target = old_target;
  if (run.answer) {
    source.clear();
    target.clear();
    target[old_target.empty() ? "new\\a.txt" : "a.txt"] = "alpha";
    // The old target is left under its other name when its deletion failed.
    if (run.Failed(Operation::kRemoveFile))
      target[run.failed_path.substr(run.failed_path.rfind('\\') + 1)] = "old";
  }
  EXPECT_EQ(FilesOf(Snapshot(run / "src")), source);
  EXPECT_EQ(FilesOf(Snapshot(run / "dst")), target);
}

void PrepareMoveOntoFile(const ScratchFolder& data) {
  PrepareMove(data);
  tw_test::MakeFolder(data / "dst");
  tw_test::WriteFile(data / "dst\\a.txt", "old");
}

bool MoveIntoNew(const ScratchFolder& data) {
  return tw::MoveOneFile(data / "src\\a.txt", data / "dst\\new\\a.txt");
}

bool MoveOntoFile(const ScratchFolder& data) {
  return tw::MoveOneFile(data / "src\\a.txt", data / "dst\\a.txt");
}

void CheckMoveIntoNew(const Outcome& run, const Tree& before) {
  CheckMove(run, before, MoveIntoNewFolder(run));
}

void CheckMoveOntoFile(const Outcome& run, const Tree& before) {
  CheckMove(run, before, MoveOntoExistingFile(run));
}

const Strings kSubfolders = {"s1", "s2"};

void PrepareSubfolders(const ScratchFolder& data) {
  tw_test::MakeFolder(data / "src");
  for (const std::string& name : kSubfolders) {
    tw_test::MakeFolder(data / "src\\" + name);
    tw_test::WriteFile(data / "src\\" + name + "\\file", "in " + name);
  }
  tw_test::MakeFolder(data / "src\\.h");
  tw_test::SetHidden(data / "src\\.h");
  tw_test::WriteFile(data / "src\\.h\\file", "hidden");
  tw_test::WriteFile(data / "src\\f", "file");
  tw_test::MakeFolder(data / "dst");
}

// A subfolder whose move failed stays whole where it was and makes the
// answer false; the others are moved all the same. A search that ends early
// leaves the rest in place and is no failure.
void CheckSubfolderMoves(const Outcome& run, const Tree& before) {
  const tw_test::InjectedError& error = run.error();
  Expected expected{true, {}};
  std::string kept;  // the subfolder whose move failed
  if (run.Failed(Operation::kMove)) {
    if (error.Is(win32::kAlreadyExists)) {
      expected.boxes = {tw::STR_FILE_MISSING};
    } else if (!error.Is(win32::kPathNotFound)) {
      expected = {false, CopyNotices(error)};
      kept = run.failed_path.substr(run.failed_path.rfind('\\') + 1);
    }
  }
  EXPECT_EQ(run.answer, expected.answer);
  EXPECT_EQ(run.boxes, expected.boxes);
  const bool search_failed =
      run.Failed(Operation::kStartSearch) || run.Failed(Operation::kNextEntry);
  const Tree source = Snapshot(run / "src");
  const Tree target = Snapshot(run / "dst");
  for (const std::string& name : kSubfolders) {
    SCOPED_TRACE(name);
    const bool moved = target.count(name) == 1;
    EXPECT_NE(moved, source.count(name) == 1);
    const Tree& holder = moved ? target : source;
    EXPECT_EQ(holder.at(name + "\\file"), "in " + name);
    if (name == kept) {
      EXPECT_FALSE(moved);
    } else if (!search_failed) {
      EXPECT_TRUE(moved);
    }
  }
  EXPECT_EQ(source.at("f"), before.at("src\\f"));
  EXPECT_EQ(source.at(".h\\file"), before.at("src\\.h\\file"));
  for (const auto& [path, content] : target) {
    const std::string top = path.substr(0, path.find('\\'));
    EXPECT_NE(std::find(kSubfolders.begin(), kSubfolders.end(), top),
              kSubfolders.end())
        << path;
  }
}

bool MoveSubfoldersOfSrc(const ScratchFolder& data) {
  return tw::MoveSubfolders(data / "src", data / "dst");
}

// ---- The sweep
// ----------------------------------------------------------------

const Scenario kScenarios[] = {
    {"tw::CopyListedFiles",
     {"out"},
     PrepareSources,
     false,
     CopyListed,
     CheckBatchCopy},
    {"tw::CopyFolderFiles",
     {"out"},
     PrepareSources,
     false,
     CopyFolder,
     CheckBatchCopy},
    {"tw::DeleteFolderTree",
     {"tree"},
     PrepareTree,
     false,
     DeleteTree,
     CheckTreeDeletion},
    {"tw::DeleteFolderTree, answering Yes",
     {"tree"},
     PrepareTreeWithReadOnlyFile,
     true,
     DeleteTree,
     CheckTreeDeletion},
    {"tw::MoveOneFile into a new folder",
     {"src", "dst"},
     PrepareMove,
     false,
     MoveIntoNew,
     CheckMoveIntoNew},
    {"tw::MoveOneFile onto an existing file",
     {"src", "dst"},
     PrepareMoveOntoFile,
     false,
     MoveOntoFile,
     CheckMoveOntoFile},
    {"tw::MoveSubfolders",
     {"src", "dst"},
     PrepareSubfolders,
     false,
     MoveSubfoldersOfSrc,
     CheckSubfolderMoves},
};

TEST(FaultSweepTest, EveryCallOfEveryOperationFailsInItsTurn) {
  for (const Scenario& scenario : kScenarios) {
    SCOPED_TRACE(scenario.operation);
    EXPECT_GT(Sweep(scenario), 0);
  }
}

}  // namespace
