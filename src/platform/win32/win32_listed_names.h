// The names a folder's listing gives, as the core is handed them, and back.
//
// The core reads and joins narrow texts in the ANSI code page. Most listed
// names spell there exactly and are handed over as they are. Two kinds are
// not:
// - a name holding a character the code page lacks (an emoji, Hangul under
//   936, Greek under 1252): the ANSI listing spells it with '?' or with a
//   best-fit look-alike, so two names could become one, and the name it
//   gives reaches another file or none;
// - a name that the system's path rules change when it is joined to its
//   folder and given back: one ending in a dot or a space ("a.", "b "), or a
//   reserved device name ("CON", "nul.txt").
// Such a name is handed over as a stand-in: the name as the code page spells
// it without best fit ('?' for what it lacks), then a tag "<N>", N a 64-bit
// number drawn at random in hexadecimal. '<' and '>' are characters no
// Windows file name may hold, so a stand-in stays one path component; but a
// Unix name may hold them, and Wine lists it as it is, so what makes a
// stand-in one is its tag: drawn for a search of the calling thread that is
// still open, which no host text and no real name spells but by a chance of
// one in 2^64. The tag lives as long as the search that listed it, on the
// thread that listed it (another thread's call never reaches it): the wide-path
// boundary (win32_wide_path.h) turns a stand-in component back into the
// exact name and reaches that path through "\\?\", so the entry is copied,
// moved or deleted under its own name.
//
// A name holding a separator is handed over as it is spelled, so that the
// core's one-component rule refuses it as it always has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::win32 {

// The stand-ins of one open search; their tags end when it does. Made, used
// and destroyed on one thread.
class ListedNames {
 public:
  ListedNames() = default;
  ~ListedNames();
  ListedNames(const ListedNames&) = delete;
  ListedNames& operator=(const ListedNames&) = delete;

  // The name as the core is handed it: its exact spelling in the code page,
  // or a stand-in.
  std::string Spell(const wchar_t* name, std::size_t length);

 private:
  std::vector<std::uint64_t> tags_;
};

// The exact name a stand-in component stands for; false when the component
// is no stand-in of a search still open.
bool ExactNameOf(std::wstring_view component, std::wstring* exact);

// The text in the ANSI code page, exactly: false when a character has no
// spelling there (never a '?' or a look-alike in its place).
bool SpellsExactly(std::wstring_view text, std::string* narrow);

}  // namespace tw::win32
