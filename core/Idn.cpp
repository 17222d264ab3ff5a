#include "core/Idn.h"

#include <QStringList>

#include <idn2.h>

namespace idn {
namespace {

QString reason(int rc) {
  switch (rc) {
    case IDN2_TOO_BIG_LABEL:
    case IDN2_PUNYCODE_BIG_OUTPUT:
      return QStringLiteral("un'etichetta supera 63 caratteri una volta codificata");
    case IDN2_TOO_BIG_DOMAIN:
      return QStringLiteral("il nome supera 253 caratteri una volta codificato");
    case IDN2_2HYPHEN:
      return QStringLiteral("trattini in terza e quarta posizione");
    case IDN2_HYPHEN_STARTEND:
      return QStringLiteral("un'etichetta inizia o finisce con un trattino");
    case IDN2_PUNYCODE_BAD_INPUT:
    case IDN2_PUNYCODE_OVERFLOW:
    case IDN2_INVALID_ALABEL:
    case IDN2_ALABEL_ROUNDTRIP_FAILED:
      return QStringLiteral("forma \"xn--\" non valida");
    case IDN2_ENCODING_ERROR:
      return QStringLiteral("caratteri non validi");
    default:
      return QStringLiteral("carattere o sequenza non ammessi da IDNA2008");
  }
}

}  // namespace

std::optional<Name> name(const QString& typed, QString* why) {
  QString dummy;
  QString& r = why ? *why : dummy;
  const QString text = typed.trimmed();
  if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')) ||
      text.contains(QLatin1String(".."))) {
    r = QStringLiteral("etichetta vuota");
    return std::nullopt;
  }
  if (text.size() > 1000) {
    r = reason(IDN2_TOO_BIG_DOMAIN);
    return std::nullopt;
  }
  // ASCII characters other than letters, digits, hyphens and dots are
  // refused, never mapped away ("ab_c" is not "abc").
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool ldh = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '.';
    if (u < 0x80 && !ldh) {
      r = QStringLiteral("il carattere \"%1\" non è ammesso").arg(c);
      return std::nullopt;
    }
  }
  const QByteArray utf8 = text.toUtf8();
  char* ace = nullptr;
  // STD3 rules: an ASCII label holds letters, digits and hyphens only.
  const int flags = IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT | IDN2_USE_STD3_ASCII_RULES;
  int rc = idn2_to_ascii_8z(utf8.constData(), &ace, flags);
  if (rc != IDN2_OK) {
    // A refused A-label is told as one, whatever libidn2 found in it.
    const QString lower = text.toLower();
    const bool aLabel = lower.startsWith(QLatin1String("xn--")) || lower.contains(QLatin1String(".xn--"));
    r = aLabel && rc != IDN2_TOO_BIG_LABEL && rc != IDN2_TOO_BIG_DOMAIN ? reason(IDN2_INVALID_ALABEL) : reason(rc);
    return std::nullopt;
  }
  Name out;
  out.ascii = QString::fromLatin1(ace);
  idn2_free(ace);
  // An ASCII label other than an A-label may not have hyphens in the third
  // and fourth places either (libidn2 lets such labels through as they are).
  for (const QString& label : out.ascii.split(QLatin1Char('.'))) {
    if (label.size() >= 4 && label.mid(2, 2) == QLatin1String("--") && !label.startsWith(QLatin1String("xn--"))) {
      r = reason(IDN2_2HYPHEN);
      return std::nullopt;
    }
    if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) {
      r = reason(IDN2_HYPHEN_STARTEND);
      return std::nullopt;
    }
  }
  char* unicode = nullptr;
  rc = idn2_to_unicode_8z8z(out.ascii.toLatin1().constData(), &unicode, 0);
  if (rc != IDN2_OK) {
    r = reason(rc);
    return std::nullopt;
  }
  out.unicode = QString::fromUtf8(unicode);
  idn2_free(unicode);
  // An A-label as typed is taken only when its U-label is valid and encodes
  // back to it.
  char* again = nullptr;
  rc = idn2_to_ascii_8z(out.unicode.toUtf8().constData(), &again, flags);
  const bool same = rc == IDN2_OK && out.ascii == QString::fromLatin1(again);
  if (rc == IDN2_OK) idn2_free(again);
  if (!same) {
    r = reason(IDN2_ALABEL_ROUNDTRIP_FAILED);
    return std::nullopt;
  }
  r.clear();
  return out;
}

QString domainRefused(const QString& typed, const QString& why) {
  return QStringLiteral("Nome a dominio non valido: \"%1\" (%2).").arg(typed.trimmed(), why);
}

QString hostRefused(const QString& typed, const QString& why) {
  return QStringLiteral("Nome del name server non valido: \"%1\" (%2).").arg(typed.trimmed(), why);
}

}  // namespace idn
