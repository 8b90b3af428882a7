/*
 * Boxes shown on any thread pass through one mutex, which keeps the script, the position in it and
 * the recorded boxes in step.
 */
#include "support/scripted_user.h"

namespace tw_test {

ScriptedUser::ScriptedUser(CallRecord& record)
    : record_(record), previous_(tw::SetActiveUser(this)) {}

// Overlapping users must end in reverse order, or a destroyed one becomes active again.
ScriptedUser::~ScriptedUser() { tw::SetActiveUser(previous_); }

void ScriptedUser::AnswerBoxes(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_ = std::move(answers);
  next_answer_ = 0;
}

std::vector<RecordedBox> ScriptedUser::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

std::vector<std::string> ScriptedUser::BoxTexts() const {
  std::vector<std::string> texts;
  // Boxes() locks and returns a copy; holding the non-recursive mutex here would deadlock.
  for (const RecordedBox& box : Boxes()) texts.push_back(box.text);
  return texts;
}

int ScriptedUser::ShowBox(const char* text, const char* caption,
                          unsigned style) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_.Add(Operation::kShowBox, text);
  boxes_.push_back(RecordedBox{caption, text, style});
  // With answers {1, 2}, the third box finds next_answer_ at 2 and falls through.
  if (next_answer_ < answers_.size()) return answers_[next_answer_++];
  return tw::box::kNoBox;
}

}  // namespace tw_test
