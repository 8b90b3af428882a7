// How the Win32 backend reads a narrow path text: a lead byte of the ANSI
// code page and its trail byte are one character, and only the backslash
// separates. The Windows command line reads its operands by the same rules,
// so that it joins them as the DLL does.
#pragma once

#include "platform/platform.h"

namespace tw::win32 {

class AnsiRules final : public TextRules {
 public:
  bool IsLeadByte(unsigned char byte) const override;
  bool IsSeparator(char byte) const override { return byte == '\\'; }
};

inline const AnsiRules kAnsiRules;

}  // namespace tw::win32
