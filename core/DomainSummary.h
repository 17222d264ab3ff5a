#pragma once
#include <QString>

// What the statuses of a domain mean for the operator, in a few lines under
// the rendered list of a domain's info answer.
namespace summary {

// The kinds of status an info answer carries.
enum class Kind {
  Epp,    // domain:status
  Rgp,    // rgp:rgpStatus
  Owned,  // extdom:ownStatus, the .it registry's own
};

// The line that says what a status means; the empty text for a value the
// protocol does not have.
QString meaning(Kind kind, const QString& value);

// The summary of a domain info answer as HTML (every value escaped): each
// status with its line, then the name servers and DS records still waiting
// for the registry's check. The empty text for any other answer.
QString domainSummaryHtml(const QString& answer);

}  // namespace summary
