#pragma once
#include <string>

// A CA and a server certificate for localhost, made for one test run.
struct TlsFiles {
  std::string dir;
  std::string caPem;
  std::string serverPem;
  std::string serverKey;
};

// Makes (once per directory) the files with the project's own certificate script.
TlsFiles makeTls(const std::string& dir);

// A server certificate that TLS must refuse, beside the files of `trusted`
// (same CA, or a CA of its own): the returned files name it as the server's.
enum class BadCert {
  Untrusted,  // signed by a CA nobody trusts
  Expired,    // by the trusted CA, valid until yesterday
  WrongHost,  // by the trusted CA, for altro.example and 192.0.2.1 only
};
TlsFiles makeBadCert(const TlsFiles& trusted, BadCert kind);
// A certificate from the trusted CA for the given subjectAltName ("DNS:x,IP:y").
TlsFiles makeHostCert(const TlsFiles& trusted, const std::string& name, const std::string& sans);

// The project's source folder.
std::string sourceDir();
