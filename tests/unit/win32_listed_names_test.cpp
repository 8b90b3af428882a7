// A listed name's stand-in belongs to the thread that listed it, while its
// search is open; no other text is ever taken for one: not another thread's
// path, not a host's text that spells a tag, not a real name that looks like
// a stand-in.
#include "platform/win32/win32_listed_names.h"

#include <windows.h>

#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/win32/win32_wide_path.h"

namespace {

using tw::win32::ExactNameOf;
using tw::win32::ListedNames;
using tw::win32::WideName;

constexpr wchar_t kOutsideTheCodePage[] = L"\U0001F600.txt";  // an emoji

// The stand-in's text as the core holds it.
std::string StandInOf(ListedNames& names, const std::wstring& name) {
  const std::string spelled = names.Spell(name.c_str(), name.size());
  EXPECT_NE(spelled.find('<'), std::string::npos) << spelled;
  return spelled;
}

TEST(ListedNamesTest, AStandInReachesItsNameOnTheListingThreadOnly) {
  ListedNames names;
  const std::string stand_in = StandInOf(names, kOutsideTheCodePage);
  EXPECT_EQ(WideName(stand_in.c_str()), kOutsideTheCodePage);
  std::wstring on_another_thread;
  bool found_there = true;
  std::thread other([&] {
    std::wstring exact;
    found_there = ExactNameOf(tw::win32::FromAnsi(stand_in), &exact);
    on_another_thread = WideName(stand_in.c_str());
  });
  other.join();
  EXPECT_FALSE(found_there);
  EXPECT_EQ(on_another_thread, tw::win32::FromAnsi(stand_in));
}

// Texts a host may give, and names Wine lists as they are: each tag a short
// count would have given the stand-in listed first.
TEST(ListedNamesTest, NoTextThatMerelySpellsATagIsTakenForAStandIn) {
  ListedNames names;
  (void)StandInOf(names, kOutsideTheCodePage);
  (void)StandInOf(names, L"\uD55C.txt");  // Hangul, outside 936 and 1252
  for (const char* text : {"x<1>", "y<1>", "?.txt<1>", "?.txt<2>", "a<0>"}) {
    SCOPED_TRACE(text);
    std::wstring exact;
    EXPECT_FALSE(ExactNameOf(tw::win32::FromAnsi(text), &exact));
    EXPECT_EQ(WideName(text), tw::win32::FromAnsi(text));
  }
}

TEST(ListedNamesTest, AStandInEndsWithItsSearch) {
  std::string stand_in;
  {
    ListedNames names;
    stand_in = StandInOf(names, kOutsideTheCodePage);
  }
  std::wstring exact;
  EXPECT_FALSE(ExactNameOf(tw::win32::FromAnsi(stand_in), &exact));
}

}  // namespace
