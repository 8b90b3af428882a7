// How the POSIX backend reads the host's path texts: the locale's charset,
// and the lead bytes and separators it makes.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_rules.h"

namespace tw::posix {

// True for the charsets whose bytes follow code page 936's double-byte rules
// (GBK, GB18030, GB2312/EUC-CN, CP936), whatever their spelling.
bool IsGbkFamily(std::string_view charset);

// The codeset part of a locale name: the text after '.' and before '@';
// empty when the name has none.
std::string CodesetOfLocaleName(std::string_view locale_name);

// The LC_CTYPE charset that the given environment values select, taken in
// the order setlocale(LC_CTYPE, "") takes them; null or empty values are
// unset. When the selected locale is not installed, its name still tells.
std::string DetectCharset(const char* lc_all, const char* lc_ctype,
                          const char* lang);

// DetectCharset of this process's environment, worked out once.
const std::string& ProcessCharset();

// Both slashes separate; lead bytes are GBK's when double_byte is set.
class ByteRules final : public TextRules {
 public:
  explicit ByteRules(bool double_byte) : double_byte_(double_byte) {}
  bool IsLeadByte(unsigned char byte) const override {
    return double_byte_ && byte >= 0x81 && byte <= 0xFE;
  }
  bool IsSeparator(char byte) const override {
    return byte == '\\' || byte == '/';
  }

 private:
  bool double_byte_;
};

// The rules of ProcessCharset().
const ByteRules& ProcessRules();

}  // namespace tw::posix
