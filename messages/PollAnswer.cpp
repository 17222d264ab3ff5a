/*
 * Reads what the registry's poll answers say without changing anything. `readPollAnswer`
 * classifies an answer by whether it mentions the queue, parses, and has the parts a message
 * needs. `queueCount` takes the queue size with a regular expression, so it needs no parse.
 * `pollAnswerTrouble` turns the result code into the text the operator sees, and `messageDate`
 * rewrites qDate into the archive's form.
 */
#include "messages/PollAnswer.h"

#include "core/XmlDoc.h"

#include <QRegularExpression>

QString messageDate(const QString& qDate) {
  static const QRegularExpression offset(QStringLiteral("(Z|[+-]\\d\\d:?\\d\\d)$"));
  QString d = qDate;
  // With a '+', everything from the first '+' is dropped. Otherwise a trailing "Z" or "-hh:mm" is
  // removed, so "T10:30:00+02:00" becomes " 10:30:00".
  const int plus = static_cast<int>(d.indexOf(QLatin1Char('+')));
  if (plus >= 0)
    d.truncate(plus);
  else
    d.remove(offset);
  return d.replace(QLatin1Char('T'), QLatin1Char(' ')).replace(QLatin1Char('.'), QLatin1Char('/'));
}

int queueCount(const QString& answer) {
  // At most 9 digits are captured, so `toInt` cannot overflow. Either kind of quote is accepted.
  static const QRegularExpression count(QStringLiteral("<msgQ\\b[^>]*\\bcount\\s*=\\s*[\"'](\\d{1,9})[\"']"));
  const QRegularExpressionMatch m = count.match(answer);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

PollAnswer readPollAnswer(const QString& response) {
  PollAnswer a;
  if (!response.contains(QLatin1String("msgQ"))) return a;
  pugi::xml_document doc;
  a.error = loadDocument(doc, response);
  if (!a.error.isEmpty()) {
    a.kind = PollAnswer::Kind::Malformed;
    return a;
  }
  const pugi::xpath_node msgQ = doc.select_node("//epp/response/msgQ");
  const pugi::xpath_node msg = doc.select_node("//epp/response/msgQ/msg");
  const pugi::xpath_node qDate = doc.select_node("//epp/response/msgQ/qDate");
  // Only the first match of each path is used. An answer missing the id attribute, msg or qDate is
  // not stored.
  if (!msgQ || !msgQ.node().attribute("id") || !msg || !qDate) {
    a.kind = PollAnswer::Kind::Incomplete;
    return a;
  }
  a.kind = PollAnswer::Kind::Message;
  a.id = QString::fromUtf8(msgQ.node().attribute("id").value());
  a.text = QString::fromUtf8(msg.node().text().get());
  a.date = messageDate(QString::fromUtf8(qDate.node().text().get()));
  return a;
}

QString pollAnswerTrouble(const QString& answer) {
  pugi::xml_document doc;
  const QString error = loadDocument(doc, answer);
  if (!error.isEmpty()) return QStringLiteral("XML error: ") + error;
  const QString code = selectText(doc, "//epp/response/result/@code");
  if (code == QLatin1String("2002")) return QStringLiteral("Sessione inattiva o scaduta effettuare il login.");
  // The session code 2002 is handled first. A missing code, or any other code starting with 2, is
  // a failure. Codes starting with any other digit return empty.
  if (code.isEmpty() || code.startsWith(QLatin1Char('2'))) return QStringLiteral("Comando Fallito");
  return QString();
}
