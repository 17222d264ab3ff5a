/*
 * Builds the small texts the commands need: the program's folder, values escaped for XML text, the
 * transaction token, an ASCII-only request body, operator messages, and the checks of an e-mail
 * address and of a glue address. The functions do not depend on one another; the only state any of
 * them keeps is the expression isEmailValid compiles once.
 */
#include "core/TextHelpers.h"

#include "core/AppContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <arpa/inet.h>

#include <utility>

#ifndef NOMENTA_TEMPLATE_URL
// Used only when the build defines no NOMENTA_TEMPLATE_URL; defaultTemplateUrl returns whichever
// one is in effect.
#define NOMENTA_TEMPLATE_URL "https://localhost:8443/nomenta/"
#endif

QString defaultTemplateUrl() { return QStringLiteral(NOMENTA_TEMPLATE_URL); }

QString appPath() {
  QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
  // The separator is added only when missing, so a folder that already ends in one is not given a
  // second.
  if (!dir.endsWith(QDir::separator())) dir += QDir::separator();
  return dir;
}

QString escapeAmp(const QString& text) {
  QString s = text;
  // The ampersand has to go first: replaced after "<", it would turn the "&lt;" just written into
  // "&amp;lt;".
  s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return s;
}

QString strRnd(double random, const QDateTime& now) {
  // For example 0.123456789 gives "0.123456789" followed by the date and time; removing ".", "/"
  // and blanks leaves "0123456789ddMMyyyyHH:mm:ss" with its digits, and the colons stay.
  QString s = QString::number(random, 'f', 9) + now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  s.remove(QLatin1Char(','));
  s.remove(QLatin1Char('.'));
  s.remove(QLatin1Char('/'));
  s.remove(QLatin1Char(' '));
  return s;
}

QByteArray asciiBody(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (auto it = text.cbegin(); it != text.cend(); ++it) {
    char32_t cp = it->unicode();
    // A surrogate pair is joined into one code point, so a character outside the BMP becomes a
    // single reference: U+1F600 is written "&#128512;". A lone surrogate is written as its own
    // 16-bit value.
    if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(*it, *(it + 1));
      ++it;
    }
    // Code points below 128, control characters included, pass unchanged; "è" (U+00E8) becomes
    // "&#232;".
    if (cp < 128)
      out.append(static_cast<char>(cp));
    else
      out.append("&#" + QByteArray::number(static_cast<quint32>(cp)) + ';');
  }
  return out;
}

QString serverFailureText() {
  return QStringLiteral(
      "Server non raggiungibile o errore di sistema.\r\n\r\nVerificare la correttezza dell'epp url "
      "nell'area settings e l'abilitazione sui sistemi del NIC dell'indirizzo IP attualmente in uso.");
}

bool isEmailValid(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(text).hasMatch();
}

std::optional<QString> glueAddress(const QString& typed) {
  // inet_pton reads dotted IPv4 only (none of the forms inet_aton also takes,
  // "10.1" or "0x7f.0.0.1") and IPv6 without a zone; inet_ntop gives the
  // canonical form. (QHostAddress would do the same, but would bring Qt's
  // network library and its Kerberos and proxy libraries into every start.)
  const QByteArray text = typed.trimmed().toLatin1();
  // Empty text and text longer than INET6_ADDRSTRLEN are refused before inet_pton is asked.
  if (text.isEmpty() || text.size() > INET6_ADDRSTRLEN || typed.trimmed().size() != text.size()) return std::nullopt;
  unsigned char bytes[sizeof(in6_addr)];
  char canonical[INET6_ADDRSTRLEN] = {0};
  // IPv4 is tried first. A text that parses is printed back by inet_ntop, so "2001:DB8:0::1" comes
  // out as "2001:db8::1", inside an element with ip="v6".
  for (const auto& [family, kind] : {std::pair{AF_INET, "v4"}, std::pair{AF_INET6, "v6"}}) {
    if (inet_pton(family, text.constData(), bytes) == 1 && inet_ntop(family, bytes, canonical, sizeof canonical))
      return QStringLiteral("<domain:hostAddr ip=\"%1\">%2</domain:hostAddr>")
          .arg(QLatin1String(kind), QLatin1String(canonical));
  }
  return std::nullopt;
}

QString glueAddressRefused(const QString& typed) {
  return QStringLiteral(
             "L'indirizzo IP \"%1\" non è valido: indicare un indirizzo IPv4 (ad esempio 192.0.2.1) o "
             "IPv6 (ad esempio 2001:db8::1).")
      .arg(typed.trimmed());
}
