#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Helpers for the texts every routine builds: values in commands, the
// client transaction token, the request body, the program's folder.

// The program's folder with exactly one trailing separator.
QString appPath();

// Makes a value safe as XML text: "&" first, then "<" and ">".
QString escapeAmp(const QString& text);

// The token used as client transaction id and as cache breaker: a random number
// in [0, 1) and the date and time, without ",", ".", "/" and blanks.
QString strRnd(double random, const QDateTime& now);

// A command as ASCII: every character above 127 as a numeric character
// reference, so that it means the same to a server reading UTF-8 or ISO-8859-1.
QByteArray asciiBody(const QString& text);

// What the operator is told when the registry cannot be reached.
QString serverFailureText();

// Whether the text is a plausible e-mail address.
bool isEmailValid(const QString& text);

// A name server's glue address as typed: the domain:hostAddr element that
// carries it, ip="v4" for an IPv4 address in dotted form, ip="v6" for an IPv6
// address (no zone), in canonical form; nothing when it is neither.
std::optional<QString> glueAddress(const QString& typed);
// What the operator is told about an address that is not one.
QString glueAddressRefused(const QString& typed);
