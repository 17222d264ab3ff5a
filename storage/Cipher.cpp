/*
 * Implements an RC4-style symmetric cipher. RC4Initialize repeats the password's code-page bytes
 * across a 256-entry key and shuffles the state, and EnDeCrypt XORs each character's byte with a
 * keystream value. Applying it twice with the same password gives the text back.
 */
#include "storage/Cipher.h"

#include "storage/Cp1252.h"

#include <string>
#include <utility>

const QString Cipher::kKey = QStringLiteral("Lurm?Vebt7Qaxo!k62");

void Cipher::RC4Initialize(const QString& strPwd) {
  const int len = strPwd.size();
  for (int a = 0; a < 256; ++a) {
    key_[a] = len > 0 ? cp1252::toByte(strPwd.at(a % len)) : 0;
    state_[a] = a;
  }
  int j = 0;
  for (int a = 0; a < 256; ++a) {
    j = (j + state_[a] + key_[a]) % 256;
    std::swap(state_[a], state_[j]);
  }
}

int Cipher::outputIndex(int si, int sj) {
  // For example, 200 and 13 join as 20013, and 20013 % 256 = 45.
  const std::string joined = std::to_string(si) + std::to_string(sj);
  return static_cast<int>(std::stol(joined) % 256);
}

QString Cipher::EnDeCrypt(const QString& plaintxt, const QString& psw) {
  int i = 0;
  int j = 0;
  // The state is rebuilt on every call, so each call starts the keystream afresh.
  RC4Initialize(psw);
  QString out;
  out.reserve(plaintxt.size());
  for (QChar c : plaintxt) {
    i = (i + 1) % 256;
    j = (j + state_[i]) % 256;
    std::swap(state_[i], state_[j]);
    const int k = state_[outputIndex(state_[i], state_[j])];
    // A character the code page cannot hold becomes '?' before the XOR, so it does not come back
    // on deciphering.
    out.append(cp1252::toChar(static_cast<unsigned char>(cp1252::toByte(c) ^ k)));
  }
  return out;
}

QString EnDeCrypt(const QString& plaintxt, const QString& psw) {
  Cipher c;
  return c.EnDeCrypt(plaintxt, psw);
}
