// The copies whose calls the crash-state checkers replay (crash_model.h),
// the same on every backend: a single copy, batches new and replacing, and
// a list that fails midway, made through the exported functions.
#pragma once

#include <string>
#include <vector>

namespace tw_test {

struct CrashCase {
  const char* what;
  int sources;
  int old_targets;  // the first of them there already, holding "old"
  // Listed one by one instead of the folder copy, with this one's source
  // missing (-1: none), so that the batch fails there.
  int missing;
  bool single;  // DoMoveFile of the first source alone
};

// The cases, with batches of `batch` copies: enough for the backend to
// make them ahead.
std::vector<CrashCase> CrashCases(int batch);

// The sources of the case in root\src and the old targets in root\dst.
void MakeCrashCase(const CrashCase& test, const std::string& root);

// The target folder and the targets the case may make or replace.
std::string CrashTargetFolder(const std::string& root);
std::vector<std::string> CrashTargets(const CrashCase& test,
                                      const std::string& root);

// Makes the case's call and answers its answer; the failing list's notice
// is the caller's to answer.
int RunCrashCase(const CrashCase& test, const std::string& root);

// What the case's call must answer.
inline int CrashAnswer(const CrashCase& test) { return test.missing < 0; }

// The checker's lines, one each, for a failure message.
std::string CrashLines(const std::vector<std::string>& lines);

}  // namespace tw_test
