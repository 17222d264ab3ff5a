#pragma once
#include "storage/Archive.h"

#include <QDateTime>
#include <QString>

struct HttpResponse;

// The journal of the exchanges with the registry: what each one was, in the
// journal's terms, with every secret masked before it is kept anywhere.
namespace exchangejournal {

// The text with the content of every password element (pw, newPW, whatever
// the prefix: the login's passwords and every authInfo) and every wrong value
// the registry echoes for one replaced by "****". Works on any text, XML or not.
QString masked(const QString& text);

// One exchange: the request as sent, and its answer or the reason none came.
storage::JournalEntry describe(const QString& request, const HttpResponse& response, const QString& registrar,
                               const QDateTime& at);

// The workstation's operator: the system user.
QString operatorName();

}  // namespace exchangejournal
