#pragma once
#include <QString>
#include <array>

// The cipher that keeps the two stored passwords (EPP and SMTP) unreadable in the
// settings row. An RC4 key schedule and state update; the output index is the
// decimal concatenation of the two swapped entries, mod 256, so that values stored
// by earlier versions stay readable. One call enciphers and deciphers.
class Cipher {
 public:
  // The key the program uses for both columns.
  static const QString kKey;

  QString EnDeCrypt(const QString& plaintxt, const QString& psw);
  void RC4Initialize(const QString& strPwd);

  // The output index of step "decimal concatenation": e.g. 12 and 5 give 125.
  static int outputIndex(int si, int sj);

 private:
  std::array<int, 256> key_{};
  std::array<int, 256> state_{};
};

// Convenience for callers that hold no cipher object of their own.
QString EnDeCrypt(const QString& plaintxt, const QString& psw = Cipher::kKey);
