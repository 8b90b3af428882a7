/*
 * Spells and reads back the names of temporaries, files and folders alike. Both kinds go through
 * one formatter and one parser and differ only in their suffix. The parser strips prefix and
 * suffix, then reads the five dash-separated parts in the order the formatter wrote them. Fresh
 * names take their unique part from a process-wide counter, and the parser checks that part's
 * spelling but does not hand it back.
 */
#include "platform/temporary_name.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace tw {
namespace {

constexpr std::string_view kPrefix = ".tarnwick-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::string_view kFolderSuffix = ".dir";
constexpr std::size_t kHexDigits = 16;  // a 64-bit part at its full length
constexpr std::size_t kLongestId = 10;  // 4294967295

// A bijection of 64-bit values (splitmix64's finaliser): consecutive inputs
// give outputs that share nothing visible.
std::uint64_t Scramble(std::uint64_t x) {
  // Each step can be undone: an xor with the value's own right shift, and a product with an odd
  // constant modulo 2^64. So distinct inputs keep distinct outputs.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool ParseHex(std::string_view text, std::uint64_t* value) {
  // Only the full 16 lower-case digits pass, as %016llx writes them; the length also keeps the
  // shifts below from losing high bits.
  if (text.size() != kHexDigits) return false;
  std::uint64_t parsed = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else
      return false;
    parsed = parsed << 4 | digit;
  }
  *value = parsed;
  return true;
}

// Decimal without leading zeros, 1 to 4294967295.
bool ParseId(std::string_view text, std::uint32_t* value) {
  if (text.empty() || text.size() > kLongestId || text[0] == '0') return false;
  std::uint64_t parsed = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = parsed * 10 + static_cast<unsigned>(c - '0');
  }
  // Ten digits can still exceed 32 bits: 4294967296 is refused here rather than cut down to 0.
  if (parsed > 0xFFFFFFFFu) return false;
  *value = static_cast<std::uint32_t>(parsed);
  return true;
}

// The text up to the next dash, taken off the front of rest.
std::string_view NextPart(std::string_view* rest) {
  const std::size_t dash = rest->find('-');
  const std::string_view part = rest->substr(0, dash);
  // With no dash left, the part is the whole text and rest becomes empty, so a further part reads
  // as empty and is refused.
  rest->remove_prefix(dash == std::string_view::npos ? rest->size() : dash + 1);
  return part;
}

std::string NameEndingIn(std::string_view suffix, const ProcessIdentity& maker,
                         std::uint64_t unique) {
  // The longest name takes 92 characters: prefix 10, four hex parts 64, id 10, dashes between them
  // 4, suffix 4.
  char text[120];
  std::snprintf(text, sizeof text,
                "%.*s%016llx-%016llx-%lu-%016llx-%016llx%.*s",
                static_cast<int>(kPrefix.size()), kPrefix.data(),
                static_cast<unsigned long long>(maker.on.machine),
                static_cast<unsigned long long>(maker.on.boot),
                static_cast<unsigned long>(maker.id),
                static_cast<unsigned long long>(maker.start),
                static_cast<unsigned long long>(unique),
                static_cast<int>(suffix.size()), suffix.data());
  return text;
}

// A unique part that this process has not given before.
std::uint64_t FreshUnique(const ProcessIdentity& maker) {
  // Seeded once from the clocks and the maker, then counted: the scrambled
  // count never repeats within the process.
  static std::atomic<std::uint64_t> sequence{[&maker] {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch();
    return Scramble(static_cast<std::uint64_t>(now.count()) ^
                    Scramble(static_cast<std::uint64_t>(steady.count())) ^
                    Scramble(maker.start + (std::uint64_t{maker.id} << 32)));
  }()};
  // The atomic add gives concurrent callers different counts.
  return Scramble(sequence.fetch_add(1));
}

bool ParseNameEndingIn(std::string_view suffix, std::string_view name,
                       ProcessIdentity* maker) {
  // The length is checked first: once it holds, prefix and suffix cannot overlap and the
  // subtractions cannot wrap.
  if (name.size() <= kPrefix.size() + suffix.size() ||
      name.substr(0, kPrefix.size()) != kPrefix ||
      name.substr(name.size() - suffix.size()) != suffix)
    return false;
  std::string_view rest =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
  ProcessIdentity parsed;
  std::uint64_t unique = 0;
  // The last part is all that remains, so a sixth part would break its length. *maker stays
  // untouched on failure.
  if (!ParseHex(NextPart(&rest), &parsed.on.machine) ||
      !ParseHex(NextPart(&rest), &parsed.on.boot) ||
      !ParseId(NextPart(&rest), &parsed.id) ||
      !ParseHex(NextPart(&rest), &parsed.start) || !ParseHex(rest, &unique))
    return false;
  *maker = parsed;
  return true;
}

}  // namespace

std::string TemporaryName(const ProcessIdentity& maker, std::uint64_t unique) {
  return NameEndingIn(kSuffix, maker, unique);
}

std::string FreshTemporaryName(const ProcessIdentity& maker) {
  return TemporaryName(maker, FreshUnique(maker));
}

bool ParseTemporaryName(std::string_view name, ProcessIdentity* maker) {
  return ParseNameEndingIn(kSuffix, name, maker);
}

std::string TemporaryFolderName(const ProcessIdentity& maker,
                                std::uint64_t unique) {
  return NameEndingIn(kFolderSuffix, maker, unique);
}

std::string FreshTemporaryFolderName(const ProcessIdentity& maker) {
  // Draws on the same counter as the files' names.
  return TemporaryFolderName(maker, FreshUnique(maker));
}

bool ParseTemporaryFolderName(std::string_view name, ProcessIdentity* maker) {
  return ParseNameEndingIn(kFolderSuffix, name, maker);
}

}  // namespace tw
