// The names and contents of the numbered files that the batch tests copy:
// each content is made of its own file's name, so that a target holding
// another file's bytes, or only part of its own, never passes for whole.
#pragma once

#include <cstdio>
#include <string>

namespace tw_test {

inline std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d", i);
  return name;
}

inline std::string Content(int i, std::size_t size) {
  std::string content;
  while (content.size() < size) content += Name(i) + ";";
  content.resize(size);
  return content;
}

}  // namespace tw_test
