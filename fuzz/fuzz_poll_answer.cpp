// The poll cycle's reading of an answer, of what is wrong with one, and its date transform.
#include "fuzz/FuzzSupport.h"
#include "messages/PollAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString in = fuzz::text(data, size);
  const PollAnswer a = readPollAnswer(in);
  if (a.kind == PollAnswer::Kind::Message) fuzz::require(in.contains(QLatin1String("msgQ")), "a message needs msgQ");
  if (a.kind == PollAnswer::Kind::Malformed) fuzz::require(!a.error.isEmpty(), "a malformed answer says why");
  const QString trouble = pollAnswerTrouble(in);
  if (a.kind == PollAnswer::Kind::Malformed) fuzz::require(trouble.startsWith(QLatin1String("XML error: ")), "trouble");
  const QString d = messageDate(in);
  fuzz::require(!d.contains(QLatin1Char('T')) && !d.contains(QLatin1Char('.')), "date transform");
  return 0;
}
