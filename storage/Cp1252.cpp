/*
 * Maps single bytes to characters and back under Windows-1252. Bytes 0x80 to 0x9F go through the
 * 32-entry table, and every other byte equals its code point. encode and decode apply this to each
 * UTF-16 unit of a text.
 */
#include "storage/Cp1252.h"

#include <array>

namespace cp1252 {
namespace {

// 0x80..0x9F; the rest of the code page equals ISO-8859-1.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QChar toChar(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return QChar(kHigh[b - 0x80]);
  return QChar(char16_t(b));
}

unsigned char toByte(QChar c) {
  const char16_t u = c.unicode();
  // Code points below 0x80 and from 0xA0 to 0xFF are their own byte, e.g. U+00E9 gives 0xE9;
  // anything else must be found in the table.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<unsigned char>(u);
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == u) return static_cast<unsigned char>(0x80 + i);
  // A character in neither range nor the table becomes 0x3F, so decoding does not give it back.
  return '?';
}

QByteArray encode(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) out.append(static_cast<char>(toByte(c)));
  return out;
}

QString decode(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char b : bytes) out.append(toChar(static_cast<unsigned char>(b)));
  return out;
}

}  // namespace cp1252
