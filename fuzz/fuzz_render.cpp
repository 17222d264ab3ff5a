// The response renderer on any text: no crash, the escaped output bounded.
#include "core/ResponseView.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResponseRenderer r;
  const QString html = r.parseXML(fuzz::text(data, size));
  // One "<br>" a line at most, and the notice once past the bound.
  fuzz::require(html.count(QLatin1String("<br>")) <= ResponseRenderer::kMaxLines + 2, "line bound");
  fuzz::require(html.count(QLatin1Char('\n')) <= ResponseRenderer::kMaxLines + 2, "line bound of the raw text");
  // Nothing from the input can open a tag of its own: every "<" is the renderer's.
  for (qsizetype at = html.indexOf(QLatin1Char('<')); at >= 0; at = html.indexOf(QLatin1Char('<'), at + 1)) {
    const QStringView tag = QStringView(html).mid(at, 6);
    fuzz::require(tag.startsWith(u"<br>") || tag.startsWith(u"<b>") || tag.startsWith(u"</b>") ||
                      tag.startsWith(u"<pre>") || tag.startsWith(u"</pre>") || tag.startsWith(u"<font") ||
                      tag.startsWith(u"</fon") || tag.startsWith(u"<i>") || tag.startsWith(u"</i>"),
                  "only the renderer's own tags");
  }
  return 0;
}
