#pragma once
#include <QByteArray>
#include <QChar>
#include <QString>

// Windows-1252 as the stored-password cipher sees it: every byte has a character.
// The five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the control characters of the same value.
namespace cp1252 {

// The character of byte b.
QChar toChar(unsigned char b);

// The byte of character c; '?' (0x3F) when the code page cannot represent it.
unsigned char toByte(QChar c);

// Whole texts, one byte per UTF-16 code unit.
QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

}  // namespace cp1252
