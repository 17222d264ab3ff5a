#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

Dialogs::Answer ScriptedDialogs::messageBox(const QString& text, const QString& title, Icon icon,
                                            Buttons buttons) {
  boxes_.push_back({QStringLiteral("message"), text, title, icon, buttons});
  if (buttons == Buttons::Ok) return Answer::Ok;
  if (yesNo_.empty()) {
    ADD_FAILURE() << "unexpected Yes/No box: " << text.toStdString();
    return Answer::No;
  }
  const Answer a = yesNo_.front();
  yesNo_.pop_front();
  return a;
}

QString ScriptedDialogs::inputBox(const QString& prompt, const QString& title, const QString&) {
  boxes_.push_back({QStringLiteral("input"), prompt, title, Icon::None, Buttons::Ok});
  if (inputs_.empty()) {
    ADD_FAILURE() << "unexpected input box: " << prompt.toStdString();
    return QString();
  }
  const QString a = inputs_.front();
  inputs_.pop_front();
  return a;
}

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  for (const Box& b : boxes_) out << b.text;
  return out;
}
