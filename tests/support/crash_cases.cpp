/*
 * Lays out numbered source files and old targets under a scratch root, then makes the one exported
 * call that a case describes. MakeCrashCase must run before RunCrashCase, and both must agree with
 * CrashTargets on the folder names and on the numbering of the files from 0.
 */
#include "crash_cases.h"

#include <cstdint>

#include "numbered_files.h"
#include "scratch.h"
#include "tarnwick.h"

namespace tw_test {

std::vector<CrashCase> CrashCases(int batch) {
  // With a batch of 64 the last case has old targets 0 to 7 and lacks source 32, so the
  // replacements come before the failure in the list.
  return {
      {"a single new copy", 1, 0, -1, true},
      {"a single copy over an old target", 1, 1, -1, true},
      {"a batch of new copies", batch, 0, -1, false},
      {"a batch that replaces every target", batch, batch, -1, false},
      {"a batch that replaces some", batch, batch / 3, -1, false},
      {"a list that fails midway", batch, batch / 8, batch / 2, false},
  };
}

void MakeCrashCase(const CrashCase& test, const std::string& root) {
  MakeFolder(Join(root, "src"));
  MakeFolder(CrashTargetFolder(root));
  // The sizes go round through 100, 3100, 6100, 9100 and 12100 bytes, so neighbouring files differ
  // in length.
  for (int i = 0; i < test.sources; ++i)
    if (i != test.missing)
      WriteFile(Join(Join(root, "src"), Name(i)),
                Content(i, static_cast<std::size_t>(100 + (i % 5) * 3000)));
  for (int i = 0; i < test.old_targets; ++i)
    WriteFile(Join(CrashTargetFolder(root), Name(i)), "old");
}

std::string CrashTargetFolder(const std::string& root) {
  return Join(root, "dst");
}

std::vector<std::string> CrashTargets(const CrashCase& test,
                                      const std::string& root) {
  std::vector<std::string> targets;
  for (int i = 0; i < test.sources; ++i)
    targets.push_back(Join(CrashTargetFolder(root), Name(i)));
  return targets;
}

int RunCrashCase(const CrashCase& test, const std::string& root) {
  const std::string folder = CrashTargetFolder(root);
  const std::string sources = Join(root, "src");
  if (test.single)
    return DoMoveFile(Join(folder, Name(0)).c_str(),
                      Join(sources, Name(0)).c_str(), 0);
  // A folder copy cannot name a source that is not there, so only the failing case needs the list
  // below.
  if (test.missing < 0) return DoCopyMultiFile(folder.c_str(), sources.c_str());
  std::vector<std::string> paths;
  for (int i = 0; i < test.sources; ++i)
    paths.push_back(Join(sources, Name(i)));
  // The texts point into the strings of paths, so paths must be complete before this loop and stay
  // unchanged until the call returns.
  std::vector<TarnwickString> texts;
  for (const std::string& path : paths) texts.push_back({path.c_str()});
  const intptr_t count = static_cast<intptr_t>(texts.size());
  const TarnwickPathArray list{nullptr, texts.data(), count, count, 0};
  return DoMoveMultiFile(folder.c_str(), 0, &list, 0);
}

std::string CrashLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

}  // namespace tw_test
