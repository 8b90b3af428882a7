// The terminal prompt that shows a box natively.
#pragma once

#include <string>

#include "platform/user.h"

namespace tw::posix {

// A notice's box on the controlling terminal, writing in the given charset
// (each text's meaning where the charset cannot show the text), answered
// by one key.
int ShowTerminalBox(const NoticeTexts& texts, unsigned style,
                    const std::string& terminal_charset);

}  // namespace tw::posix
