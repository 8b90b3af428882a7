#include "platform/win32/win32_listed_names.h"

#include <windows.h>

#include <cwctype>
#include <unordered_map>

#include "platform/thread_state.h"
#include "platform/win32/win32_system_calls.h"
#include "platform/win32/win32_wide_path.h"

namespace tw::win32 {
namespace {

// The exact names behind the tags of the open searches of one thread. A
// search is listed, and its names used, on the thread of the call that
// opened it: a stand-in is the call's own, so that no other thread's text
// (another call of the host's, running meanwhile) can reach its name.
//
// A tag is 64 bits drawn at random, not a count: a text that the host gave,
// or a real entry's name that happens to look like a stand-in ("y<1>", a
// Unix name that Wine lists as it is), would have to spell a tag that this
// thread drew for a search still open, a chance of one in 2^64, before it
// is taken for one. Otherwise it is handed on as it is spelled, and the
// system answers for it as it would one copy at a time (123 for "y<1>").
class Tags {
 public:
  Tags() {
    LARGE_INTEGER counter{};
    ActiveSystemCalls().QueryPerformanceCounter(&counter);
    state_ = static_cast<std::uint64_t>(counter.QuadPart) ^
             (std::uint64_t{ActiveSystemCalls().GetCurrentProcessId()} << 32) ^
             ActiveSystemCalls().GetCurrentThreadId() ^
             ActiveSystemCalls().GetTickCount64() ^
             reinterpret_cast<std::uintptr_t>(this);
  }

  std::uint64_t Add(std::wstring exact) {
    std::uint64_t tag = 0;
    do {
      tag = Draw();
    } while (tag == 0 || names_.count(tag) != 0);
    names_.emplace(tag, std::move(exact));
    return tag;
  }
  void Remove(std::uint64_t tag) { names_.erase(tag); }
  bool Find(std::uint64_t tag, std::wstring* exact) const {
    const auto found = names_.find(tag);
    if (found == names_.end()) return false;
    *exact = found->second;
    return true;
  }

 private:
  // splitmix64: every state gives a different tag, and tags that follow
  // one another share no visible pattern.
  std::uint64_t Draw() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
  std::unordered_map<std::uint64_t, std::wstring> names_;
};

Tags& ThreadTags() { return ThreadOwn<Tags>(); }

// WC_NO_BEST_FIT_CHARS and the used-default flag are refused for UTF-8,
// which spells every character anyway (a lone surrogate shows in the
// round trip).
bool Utf8Ansi() { return ActiveSystemCalls().GetACP() == CP_UTF8; }

std::string Narrow(std::wstring_view text, BOOL* used_default) {
  if (text.empty()) return {};
  const DWORD flags = Utf8Ansi() ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL* used = Utf8Ansi() ? nullptr : used_default;
  const int length = static_cast<int>(text.size());
  const int size = ActiveSystemCalls().WideCharToMultiByte(
      CP_ACP, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ActiveSystemCalls().WideCharToMultiByte(CP_ACP, flags, text.data(), length,
                                          narrow.data(), size, nullptr, used);
  return narrow;
}

bool EndsInDotOrSpace(std::wstring_view name) {
  return !name.empty() && (name.back() == L'.' || name.back() == L' ');
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$ and CONOUT$, alone or before an
// extension, with any spaces before the dot: the names the path rules take
// for devices in every folder.
bool IsDeviceName(std::wstring_view name) {
  std::wstring base(name.substr(0, name.find(L'.')));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" ||
      base == L"CONIN$" || base == L"CONOUT$")
    return true;
  return base.size() == 4 &&
         (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
         base[3] >= L'0' && base[3] <= L'9';
}

bool HoldsSeparator(std::wstring_view name) {
  return name.find_first_of(L"\\/") != std::wstring_view::npos;
}

std::string TagText(std::uint64_t tag) {
  char text[24];
  int length = 0;
  do {
    text[length++] = "0123456789abcdef"[tag % 16];
    tag /= 16;
  } while (tag != 0);
  std::string spelled = "<";
  while (length > 0) spelled += text[--length];
  return spelled + ">";
}

}  // namespace

bool SpellsExactly(std::wstring_view text, std::string* narrow) {
  BOOL used_default = FALSE;
  *narrow = Narrow(text, &used_default);
  return !used_default && FromAnsi(*narrow) == text;
}

ListedNames::~ListedNames() {
  for (const std::uint64_t tag : tags_) ThreadTags().Remove(tag);
}

std::string ListedNames::Spell(const wchar_t* name, std::size_t length) {
  const std::wstring_view wide(name, length);
  std::string narrow;
  const bool exact = SpellsExactly(wide, &narrow);
  if (wide == L"." || wide == L".." || HoldsSeparator(wide) ||
      (exact && !EndsInDotOrSpace(wide) && !IsDeviceName(wide)))
    return narrow;
  const std::uint64_t tag = ThreadTags().Add(std::wstring(wide));
  tags_.push_back(tag);
  return narrow + TagText(tag);
}

bool ExactNameOf(std::wstring_view component, std::wstring* exact) {
  if (component.size() < 3 || component.back() != L'>') return false;
  const std::size_t open = component.rfind(L'<');
  if (open == std::wstring_view::npos || open + 2 >= component.size() ||
      component.size() - open - 2 > 16)
    return false;
  std::uint64_t tag = 0;
  for (std::size_t i = open + 1; i + 1 < component.size(); ++i) {
    const wchar_t c = component[i];
    const int digit = c >= L'0' && c <= L'9'   ? c - L'0'
                      : c >= L'a' && c <= L'f' ? c - L'a' + 10
                                               : -1;
    if (digit < 0) return false;
    tag = tag * 16 + static_cast<unsigned>(digit);
  }
  return ThreadTags().Find(tag, exact);
}

}  // namespace tw::win32
