#pragma once
#include <QString>

#include <optional>

// Internationalised names as the registry takes them: IDNA2008, with the
// UTS #46 mapping in its non-transitional form ("straße" stays "straße"), by
// libidn2. A name may be typed in either form, Unicode ("caffè-rossi.it") or
// ASCII-compatible ("xn--caff-rossi-…").
namespace idn {

struct Name {
  QString unicode;  // lower case, NFC: the form domain:name travels in
  QString ascii;    // the ASCII-compatible form: the form host names travel in
};

// The two forms of a name; nothing when IDNA2008 refuses it, with the reason
// (in Italian) in *why.
std::optional<Name> name(const QString& typed, QString* why = nullptr);

// What the operator is told about a domain name that is refused.
QString domainRefused(const QString& typed, const QString& why);
// And about a name server's.
QString hostRefused(const QString& typed, const QString& why);

}  // namespace idn
