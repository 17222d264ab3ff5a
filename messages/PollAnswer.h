#pragma once
#include <QString>

// What a poll answer says of the message it carries, read without side
// effects: the poll cycle stores and acknowledges only a `Message`.
struct PollAnswer {
  enum class Kind {
    NoMessage,   // the answer does not speak of the queue ("msgQ" absent)
    Malformed,   // not one well-formed document; `error` says why
    Incomplete,  // msgQ without its id, msg or qDate: nothing to store it under
    Message,     // id, text and date below
  };
  Kind kind = Kind::NoMessage;
  QString error;
  QString id;    // the registry's message id
  QString text;  // the message's text
  QString date;  // qDate as the archive stores it (see messageDate)
};

PollAnswer readPollAnswer(const QString& response);

// What is wrong with an answer of the poll cycle, in the words the operator
// is told: "XML error: " and the parser's text when it is not one well-formed
// document, the session message for a session the registry no longer knows,
// "Comando Fallito" for any other failure code; empty when nothing is wrong.
QString pollAnswerTrouble(const QString& answer);

// The messages an answer says are queued (msgQ's count); 0 when it does not
// speak of the queue.
int queueCount(const QString& answer);

// The registry's time as the archive stores it: without its offset ("+02:00",
// "-05:00" or "Z"), "T" read as a space and "." as "/".
QString messageDate(const QString& qDate);
