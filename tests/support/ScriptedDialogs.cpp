/*
 * Records every message and input box the code under test shows, and answers each one from queues
 * the test fills beforehand. Yes/No boxes take their answer from yesNo_, input boxes take theirs
 * from inputs_, and OK-only boxes answer Ok by themselves. The test then consumes the recorded
 * boxes in order through expectBox or next, and both advance taken_. The destructor reports as
 * failures any box from taken_ onward and any queued answer never used, so expectations must be
 * checked and answers queued before the object is destroyed.
 */
#include "tests/support/ScriptedDialogs.h"

namespace {

const char* iconName(Dialogs::Icon icon) {
  switch (icon) {
    case Dialogs::Icon::None:
      return "none";
    case Dialogs::Icon::Information:
      return "information";
    case Dialogs::Icon::Exclamation:
      return "exclamation";
    case Dialogs::Icon::Critical:
      return "critical";
    case Dialogs::Icon::Question:
      return "question";
  }
  // Reached only for a value outside the listed enumerators, so failure messages still print
  // something.
  return "?";
}

}  // namespace

// Boxes from taken_ onward were shown but never checked; OK boxes are recorded like any other, so
// they count too.
ScriptedDialogs::~ScriptedDialogs() {
  for (std::size_t i = taken_; i < boxes_.size(); ++i)
    ADD_FAILURE() << "a box the test did not expect: \"" << boxes_[i].text.toStdString() << "\" ("
                  << iconName(boxes_[i].icon) << ")";
  if (!yesNo_.empty()) ADD_FAILURE() << yesNo_.size() << " Yes/No answer(s) never asked for";
  if (!inputs_.empty()) ADD_FAILURE() << inputs_.size() << " input answer(s) never asked for";
}

Dialogs::Answer ScriptedDialogs::messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                                            const QString& detail) {
  boxes_.push_back({QStringLiteral("message"), text, title, icon, buttons, detail});
  // An OK-only box needs no scripted answer and consumes nothing from yesNo_.
  if (buttons == Buttons::Ok) return Answer::Ok;
  if (yesNo_.empty()) {
    ADD_FAILURE() << "unexpected Yes/No box: " << text.toStdString();
    // With no answer queued, No is returned so the code under test can go on while the failure is
    // reported.
    return Answer::No;
  }
  const Answer a = yesNo_.front();
  yesNo_.pop_front();
  return a;
}

QString ScriptedDialogs::inputBox(const QString& prompt, const QString& title, const QString&) {
  // Input boxes are recorded with kind "input", Icon::None and Buttons::Ok, so expectBox(prompt,
  // Icon::None) matches them; the default text is not recorded.
  boxes_.push_back({QStringLiteral("input"), prompt, title, Icon::None, Buttons::Ok});
  if (inputs_.empty()) {
    ADD_FAILURE() << "unexpected input box: " << prompt.toStdString();
    return QString();
  }
  const QString a = inputs_.front();
  inputs_.pop_front();
  return a;
}

ScriptedDialogs::Box ScriptedDialogs::next() {
  if (taken_ >= boxes_.size()) {
    ADD_FAILURE() << "a box was expected and none was shown";
    return {};
  }
  // Post-increment: returns the box at the current position and moves taken_ past it.
  return boxes_[taken_++];
}

::testing::AssertionResult ScriptedDialogs::expectBox(const QString& text, Icon icon) {
  if (taken_ >= boxes_.size())
    return ::testing::AssertionFailure() << "expected the box \"" << text.toStdString() << "\"; none was shown";
  // The box is taken even on a mismatch, so one wrong box does not shift every later expectation.
  const Box b = boxes_[taken_++];
  if (b.text == text && b.icon == icon) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected the box \"" << text.toStdString() << "\" (" << iconName(icon)
                                       << "), shown: \"" << b.text.toStdString() << "\" (" << iconName(b.icon) << ")";
}

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  // Includes boxes already taken, in the order shown.
  for (const Box& b : boxes_) out << b.text;
  return out;
}
