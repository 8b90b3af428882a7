// Checks of the boxes a call showed, shared by the behavioural tests.
#pragma once

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/box_watcher.h"
#include "support/expected_texts.h"

namespace tw_test {

// The call showed exactly these notices, in order, each an OK/Cancel box
// with the library's caption.
inline void ExpectNotices(const BoxedCall& call,
                          const std::vector<std::string>& texts) {
  ASSERT_EQ(call.boxes.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(call.boxes[i].caption, kCaption);
    EXPECT_EQ(call.boxes[i].text, texts[i]);
    EXPECT_EQ(call.boxes[i].buttons,
              (std::vector<Button>{Button::kOk, Button::kCancel}));
  }
}

}  // namespace tw_test
