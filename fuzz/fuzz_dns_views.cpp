// The summary of a domain's statuses and the report of a DNS check on any
// text: no crash, bounded, and no markup but their own.
#include "core/DomainSummary.h"
#include "fuzz/FuzzSupport.h"
#include "messages/DnsReport.h"

#include <QRegularExpression>

namespace {

void onlyOwnTags(const QString& html, const char* what) {
  static const QRegularExpression own(
      QStringLiteral("^</?(hr|p|b|ul|li|tr|th|td|table)( border=\"1\" cellspacing=\"0\" cellpadding=\"3\")?>"));
  for (qsizetype at = html.indexOf(QLatin1Char('<')); at >= 0; at = html.indexOf(QLatin1Char('<'), at + 1))
    fuzz::require(own.match(QStringView(html).mid(at, 60)).hasMatch(), what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = fuzz::text(data, size);
  const QString summary = summary::domainSummaryHtml(text);
  onlyOwnTags(summary, "the summary's own tags only");
  fuzz::require(summary.count(QLatin1String("<li>")) <= 200, "summary lines bounded");
  const QList<dnsreport::Report> reports = dnsreport::read(text);
  for (const dnsreport::Report& r : reports) fuzz::require(r.rows.size() <= 500, "report rows bounded");
  onlyOwnTags(dnsreport::html(reports), "the report's own tags only");
  dnsreport::text(reports);
  return 0;
}
