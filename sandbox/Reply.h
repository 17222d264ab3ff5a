#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace sandbox {

// A reason the registry gives with a failure: its code and its Italian text.
struct Reason {
  int code = 0;
  const char* text = nullptr;
  const char* lang = "it";
};

// The reasons this registry gives.
namespace reasons {
inline constexpr Reason kPasswordLength{8001, "La password deve avere da 8 a 16 caratteri"};
inline constexpr Reason kNationality{8002, "Codice di nazionalita' non valido"};
inline constexpr Reason kEntityType{8003, "Tipo di soggetto non valido"};
inline constexpr Reason kRegCodeMissing{8004, "Codice fiscale mancante"};
inline constexpr Reason kSchoolCode{8005, "Codice scuola ammesso solo per i tipi 2, 4 e 5"};
inline constexpr Reason kNameMissing{8006, "Nome mancante"};
inline constexpr Reason kExtconMissing{8007, "Estensione extcon mancante"};
inline constexpr Reason kPersonName{8008, "Il nome di una persona fisica non si modifica"};
inline constexpr Reason kRegistrantFixed{8009, "Tipo di soggetto e codice fiscale non si modificano"};
inline constexpr Reason kHostName{8010, "Nome del name server non valido"};
inline constexpr Reason kIPv4{8011, "Indirizzo IPv4 non valido"};
inline constexpr Reason kIPv6{8012, "Indirizzo IPv6 non valido"};
inline constexpr Reason kGlueNeeded{8013, "Il name server nel dominio richiede l'indirizzo (glue)"};
inline constexpr Reason kGlueOutside{8014, "Indirizzo ammesso solo per name server interni al dominio"};
inline constexpr Reason kNsCount{8020, "Servono da 2 a 6 name server"};
inline constexpr Reason kContactCount{8021, "Servono un contatto admin e da 1 a 6 contatti tech"};
inline constexpr Reason kAuthInfoLength{8022, "Il codice AuthInfo deve avere da 8 a 32 caratteri"};
inline constexpr Reason kNotRegistrant{8023, "Il registrante deve avere i dati di registrante"};
inline constexpr Reason kNewNotRegistrant{8024, "Il nuovo registrante deve avere i dati di registrante"};
inline constexpr Reason kPeriod{8025, "Il periodo ammesso e' di un anno"};
inline constexpr Reason kDomainName{8026, "Nome a dominio non valido"};
inline constexpr Reason kContactType{8027, "Tipo di contatto non ammesso"};
inline constexpr Reason kStatusAbsent{8030, "Stato non presente"};
inline constexpr Reason kStatusNotAssignable{8031, "Stato non assegnabile dal registrar"};
inline constexpr Reason kStatusPresent{8032, "Stato gia' presente"};
inline constexpr Reason kNsAbsent{8033, "Name server non presente"};
inline constexpr Reason kNsPresent{8034, "Name server gia' presente"};
inline constexpr Reason kContactAbsent{8035, "Contatto non presente"};
inline constexpr Reason kRestoreOnly{8036, "Solo la richiesta di ripristino"};
inline constexpr Reason kNoMessage{8037, "Messaggio inesistente"};
inline constexpr Reason kDomainLevel{8028, "Livello del nome a dominio non ammesso"};
inline constexpr Reason kBelowDomain{8029, "Nome a dominio sotto un dominio registrato"};
inline constexpr Reason kContactPresent{8038, "Contatto gia' presente"};
inline constexpr Reason kPendingTransfer{8039, "Dominio in trasferimento"};
inline constexpr Reason kContactExists{8058, "Contact already exists", "en"};
inline constexpr Reason kPasswordExpired{8040, "Password scaduta: cambiarla al login (newPW)"};
inline constexpr Reason kCreditShort{8041, "Credito insufficiente"};
inline constexpr Reason kCheckRunning{8042, "Controllo DNS in corso sul dominio"};
inline constexpr Reason kDnsCheckFailed{8043, "Controllo DNS non superato"};
inline constexpr Reason kSecDnsUndeclared{8044, "Estensione secDNS-1.1 non dichiarata al login"};
inline constexpr Reason kDsCount{8045, "Al massimo 6 record DS"};
inline constexpr Reason kDsAlgorithm{8046, "Algoritmo DNSSEC non ammesso"};
inline constexpr Reason kDsDigestType{8047, "Tipo di digest non ammesso"};
inline constexpr Reason kDsDigest{8048, "Lunghezza del digest diversa da quella del tipo"};
inline constexpr Reason kDsPresent{8049, "Record DS gia' presente"};
inline constexpr Reason kDsAbsent{8050, "Record DS non presente"};
inline constexpr Reason kKeyData{8051, "Solo l'interfaccia dsData"};
}  // namespace reasons

// A failure answer: the result code, the wrong value when the error names one
// (element, namespace, value), and the registry's reason when it has one.
struct Failure {
  Failure() = default;
  Failure(int c) : code(c) {}  // NOLINT: a bare result code reads as a failure
  Failure(int c, std::string e, std::string n, std::string v, Reason r = {})
      : code(c), element(std::move(e)), ns(std::move(n)), value(std::move(v)), reason(r) {}
  int code = 0;
  std::string element, ns, value;
  Reason reason{};
};

// The English text of a result code.
std::string resultMessage(int code);

// The answers to one request: bound to its client transaction id and to the
// server transaction id taken once for it.
class Reply {
 public:
  // The client's transaction id is echoed only when the schema allows it (3
  // to 64 characters): a longer one would make the answer invalid, and large.
  Reply(std::string clTRID, std::uint64_t svTRID) : clTRID_(echoable(std::move(clTRID))), svTRID_(svTRID) {}

  std::string ok(int code, const std::string& resData = {}, const std::string& extension = {},
                 const std::string& msgQ = {}) const;
  // The registry's error layout: <value> with extepp:wrongValue directly in
  // <result>, then <extValue> with extepp:reasonCode and the reason's text.
  std::string fail(const Failure& f) const;
  std::string fail(int code) const { return fail(Failure{code}); }
  // 2002 with the session reason code in the form the client looks for.
  std::string session(const char* reasonCode, const char* reason) const;

 private:
  std::string build(int code, const std::string& inResult, const std::string& msgQ, const std::string& resData,
                    const std::string& extension) const;
  static std::string echoable(std::string id);
  std::string clTRID_;
  std::uint64_t svTRID_;
};

}  // namespace sandbox
