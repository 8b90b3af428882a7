#include "platform/temporary_name.h"

#include <cstdio>

namespace tw {
namespace {

constexpr std::string_view kPrefix = ".tarnwick-";
constexpr std::string_view kSuffix = ".tmp";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string TemporaryName(std::uint32_t owner, std::uint32_t serial) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*s%lu-%lx%.*s",
                static_cast<int>(kPrefix.size()), kPrefix.data(),
                static_cast<unsigned long>(owner),
                static_cast<unsigned long>(serial),
                static_cast<int>(kSuffix.size()), kSuffix.data());
  return text;
}

bool ParseTemporaryName(std::string_view name, std::uint32_t* owner) {
  if (name.size() <= kPrefix.size() + kSuffix.size() ||
      name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - kSuffix.size()) != kSuffix)
    return false;
  name = name.substr(kPrefix.size(),
                     name.size() - kPrefix.size() - kSuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 ||
      dash + 1 == name.size() || name.size() - dash - 1 > 8)
    return false;
  std::uint64_t pid = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    pid = pid * 10 + static_cast<unsigned>(name[i] - '0');
  }
  for (std::size_t i = dash + 1; i < name.size(); ++i)
    if (!IsHexDigit(name[i])) return false;
  if (pid == 0 || pid > 0xFFFFFFFFu) return false;
  *owner = static_cast<std::uint32_t>(pid);
  return true;
}

}  // namespace tw
