// How the POSIX backend reads narrow path texts: which charset the process
// runs in, and so which bytes lead a double-byte character.
#include "platform/posix/posix_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <initializer_list>

namespace tw::posix {
namespace {

// Upper case with '-' and '_' dropped, so "euc-cn", "EUC_CN" and "EUCCN"
// name the same charset.
std::string Normalized(std::string_view charset) {
  std::string normalized;
  for (const char c : charset) {
    if (c == '-' || c == '_') continue;
    normalized.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                                              : c);
  }
  return normalized;
}

}  // namespace

bool IsGbkFamily(std::string_view charset) {
  const std::string name = Normalized(charset);
  for (const std::string_view known :
       {"GBK", "GB18030", "GB2312", "EUCCN", "CP936", "MS936", "WINDOWS936"})
    if (name == known) return true;
  return false;
}

std::string CodesetOfLocaleName(std::string_view locale_name) {
  const std::size_t dot = locale_name.find('.');
  if (dot == std::string_view::npos) return std::string();
  const std::string_view rest = locale_name.substr(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

std::string DetectCharset(const char* lc_all, const char* lc_ctype,
                          const char* lang) {
  const char* name = "C";
  for (const char* candidate : {lc_all, lc_ctype, lang}) {
    if (candidate != nullptr && *candidate != '\0') {
      name = candidate;
      break;
    }
  }
  // A locale object of our own: the global locale belongs to the host, and
  // setlocale would change it under the host's feet.
  const locale_t locale =
      newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    const char* codeset = nl_langinfo_l(CODESET, locale);
    std::string charset = codeset != nullptr ? codeset : "";
    freelocale(locale);
    if (!charset.empty()) return charset;
  }
  return CodesetOfLocaleName(name);
}

const std::string& ProcessCharset() {
  static const std::string charset = DetectCharset(
      std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return charset;
}

const ByteRules& ProcessRules() {
  static const ByteRules rules(IsGbkFamily(ProcessCharset()));
  return rules;
}

}  // namespace tw::posix
