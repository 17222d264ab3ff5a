#pragma once
#include "core/Dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// Dialogs for tests: records every box and answers from a queue. A box the
// test did not expect fails the test: message boxes with only OK are answered
// OK and recorded (the test asserts on the record), anything that needs an
// answer must have one queued.
class ScriptedDialogs : public Dialogs {
 public:
  struct Box {
    QString kind;  // "message" or "input"
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
  };

  Answer messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;

  void answerYesNo(Answer a) { yesNo_.push_back(a); }
  void answerInput(const QString& text) { inputs_.push_back(text); }

  const std::vector<Box>& boxes() const { return boxes_; }
  QStringList texts() const;
  void clear() { boxes_.clear(); }

 private:
  std::vector<Box> boxes_;
  std::deque<Answer> yesNo_;
  std::deque<QString> inputs_;
};
