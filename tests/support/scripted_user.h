// The user as a test scripts it: each box is recorded and answered with the
// next button of the script, wherever the test runs. While it lives it is
// the library's active user.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/call_record.h"

namespace tw_test {

struct RecordedBox {
  std::string caption;
  std::string text;
  unsigned style;
};

class ScriptedUser : public tw::User {
 public:
  // Its boxes are recorded in `record` too ("ShowBox text"), among the
  // calls of the other roles.
  explicit ScriptedUser(CallRecord& record);
  ~ScriptedUser() override;
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  // Boxes are answered with these buttons in order; once they run out, a box
  // answers `box::kNoBox`, as one that could not be shown.
  void AnswerBoxes(std::vector<int> answers);

  std::vector<RecordedBox> Boxes() const;
  // The texts of the boxes shown, in order.
  std::vector<std::string> BoxTexts() const;

  int ShowBox(const char* text, const char* caption, unsigned style) override;
  // The script answers its boxes itself.
  bool SomeoneCanAnswer() override { return true; }

 private:
  CallRecord& record_;
  tw::User* previous_;
  mutable std::mutex mutex_;
  std::vector<int> answers_;
  std::size_t next_answer_ = 0;
  std::vector<RecordedBox> boxes_;
};

}  // namespace tw_test
