#pragma once
#include "core/Dialogs.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

// Dialogs for tests: records every box and answers from a queue. Every box
// must be accounted for: a test takes each one it expects, in the order shown
// (expectBox or next), and a box left untaken fails the test when the dialogs
// go away, OK boxes included. A Yes/No or input box needs its answer queued.
class ScriptedDialogs : public Dialogs {
 public:
  struct Box {
    QString kind;  // "message" or "input"
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString detail;  // the technical reason given with the text
  };

  ~ScriptedDialogs() override;

  Answer messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons = Buttons::Ok,
                    const QString& detail = QString()) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;

  void answerYesNo(Answer a) { yesNo_.push_back(a); }
  void answerInput(const QString& text) { inputs_.push_back(text); }

  // Takes the next box shown and checks its text and icon.
  ::testing::AssertionResult expectBox(const QString& text, Icon icon);
  // Takes the next box shown, for a test that looks at more of it; an empty
  // box (and a failure) when none is left.
  Box next();
  // Boxes shown and not yet taken.
  std::size_t pending() const { return boxes_.size() - taken_; }

  // Every box shown in the test, taken or not.
  const std::vector<Box>& boxes() const { return boxes_; }
  QStringList texts() const;

 private:
  std::vector<Box> boxes_;
  std::size_t taken_ = 0;
  std::deque<Answer> yesNo_;
  std::deque<QString> inputs_;
};
