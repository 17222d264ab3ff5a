/*
 * Makes TLS material for tests in two ways. makeTls runs the project's make-certs.sh into a
 * folder, producing a CA and a localhost server certificate. issue uses OpenSSL directly to sign a
 * new P-256 server certificate with a given CA key, common name, subjectAltName and validity
 * window. makeBadCert and makeHostCert build on issue and put each certificate in a subfolder of
 * the trusted folder. The returned TlsFiles still name the trusted CA, so a client set up with
 * that CA can be pointed at a server using the new certificate. OpenSSL objects are held in Owned
 * pointers, so they are freed on every early throw.
 */
#include "tests/support/TestTls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>

// NOMENTA_SOURCE_DIR is a macro supplied by the build.
std::string sourceDir() { return NOMENTA_SOURCE_DIR; }

TlsFiles makeTls(const std::string& dir) {
  // Both paths are single-quoted so that spaces in them survive the shell.
  const std::string cmd = "'" + sourceDir() + "/scripts/make-certs.sh' '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-certs.sh failed");
  // The file names follow the layout the script writes; ca.key in the same folder is read later by
  // makeBadCert and makeHostCert.
  return {dir, dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
}

namespace {

// A unique_ptr whose deleter is a lambda calling the matching OpenSSL free function; a lambda
// inside decltype requires C++20.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;

EVP_PKEY* readKey(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) throw std::runtime_error("cannot read " + file);
  EVP_PKEY* k = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
  // The file is closed before the result is checked, so it is closed on both paths.
  std::fclose(f);
  if (!k) throw std::runtime_error("no key in " + file);
  return k;
}

X509* readCert(const std::string& file) {
  FILE* f = std::fopen(file.c_str(), "r");
  if (!f) throw std::runtime_error("cannot read " + file);
  X509* c = PEM_read_X509(f, nullptr, nullptr, nullptr);
  std::fclose(f);
  if (!c) throw std::runtime_error("no certificate in " + file);
  return c;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  // The context names the issuer and subject certificates so that extension values referring to
  // them can be resolved.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  // The new extension is owned here; X509_add_ext adds a copy to the certificate, and the original
  // is freed at scope end.
  Owned<X509_EXTENSION, X509_EXTENSION_free> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || !X509_add_ext(cert, ext.get(), -1)) throw std::runtime_error("certificate extension");
}

}  // namespace

namespace {

// A server certificate in dir, issued by the CA of caPem/caKey, valid from
// `fromDays` to `toDays` days from now.
TlsFiles issue(const std::string& dir, const std::string& trustedCa, const std::string& caPem, const std::string& caKey,
               const char* cn, const std::string& sans, long fromDays, long toDays) {
  // mkdir -p succeeds when the folder already exists.
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) throw std::runtime_error("mkdir " + dir);
  Owned<EVP_PKEY, EVP_PKEY_free> issuerKey(readKey(caKey));
  Owned<X509, X509_free> issuer(readCert(caPem));
  // A fresh P-256 key for each certificate, written out below as server.key.
  Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  Owned<X509, X509_free> cert(X509_new());
  // X.509 versions are zero-based, so 2 means version 3, which extensions require.
  X509_set_version(cert.get(), 2);
  // The serial is a hash of the folder path masked to 31 bits, so it is non-negative and fits in a
  // long; each bad-certificate kind gets its own folder.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(std::hash<std::string>{}(dir)&0x7fffffff));
  const long day = 24 * 3600;
  // Offsets are in seconds from now: fromDays -1 and toDays 30 give validity from yesterday to
  // thirty days ahead, and -30 to -1 give a certificate that expired a day ago.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * day);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * day);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // The issuer name is copied from the CA's subject so a verifier can link the certificate to that
  // CA.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer.get()));
  X509_set_pubkey(cert.get(), key.get());
  addExtension(cert.get(), issuer.get(), NID_subject_alt_name, sans.c_str());
  addExtension(cert.get(), issuer.get(), NID_basic_constraints, "CA:FALSE");
  addExtension(cert.get(), issuer.get(), NID_ext_key_usage, "serverAuth");
  // Signed with SHA-256 by the CA's private key.
  if (!X509_sign(cert.get(), issuerKey.get(), EVP_sha256())) throw std::runtime_error("signing");
  // caPem is trustedCa rather than the CA that signed, so for Untrusted the client still trusts
  // only the original CA.
  TlsFiles out{dir, trustedCa, dir + "/server.pem", dir + "/server.key"};
  FILE* c = std::fopen(out.serverPem.c_str(), "w");
  FILE* k = std::fopen(out.serverKey.c_str(), "w");
  // Both files must open and both writes succeed; whichever files did open are closed either way.
  const bool ok = c && k && PEM_write_X509(c, cert.get()) &&
                  PEM_write_PrivateKey(k, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  if (c) std::fclose(c);
  if (k) std::fclose(k);
  if (!ok) throw std::runtime_error("writing " + dir);
  return out;
}

}  // namespace

TlsFiles makeBadCert(const TlsFiles& trusted, BadCert kind) {
  // The trusted CA's key, read from ca.key in the trusted folder.
  const std::string caKey = trusted.dir + "/ca.key";
  switch (kind) {
    case BadCert::Untrusted: {
      // Running the script into a separate folder yields an independent CA; its server files are
      // not used.
      const TlsFiles other = makeTls(trusted.dir + "/other-ca");  // a CA of its own
      return issue(trusted.dir + "/untrusted", trusted.caPem, other.caPem, other.dir + "/ca.key", "localhost",
                   "DNS:localhost,IP:127.0.0.1", -1, 30);
    }
    case BadCert::Expired:
      return issue(trusted.dir + "/expired", trusted.caPem, trusted.caPem, caKey, "localhost",
                   "DNS:localhost,IP:127.0.0.1", -30, -1);
    case BadCert::WrongHost:
      // WrongHost falls through to the shared return below, as does any value not listed.
      break;
  }
  // The chain and dates are valid, but the name and addresses belong to another host, so only the
  // hostname check fails for localhost.
  return issue(trusted.dir + "/wronghost", trusted.caPem, trusted.caPem, caKey, "altro.example",
               "DNS:altro.example,IP:192.0.2.1", -1, 30);
}

TlsFiles makeHostCert(const TlsFiles& trusted, const std::string& name, const std::string& sans) {
  // The common name is always localhost; only the subjectAltName comes from the caller, with
  // validity from yesterday to thirty days ahead.
  return issue(trusted.dir + "/" + name, trusted.caPem, trusted.caPem, trusted.dir + "/ca.key", "localhost", sans, -1,
               30);
}
