// The fixtures that read and write through the C++ library alone, the
// same on every platform.
#include "support/scratch.h"

#include <fstream>
#include <sstream>

#include "gtest/gtest.h"

namespace tw_test {

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

std::string ScratchFolder::operator/(const std::string& relative) const {
  return Join(path_, relative);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace tw_test
