// Domain transfers: request (with extdom:trade), query, approve, reject,
// cancel, and the completion the registry makes when the period runs out.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

namespace sandbox {
namespace {

// The losing registrar has five days to answer a transfer request.
constexpr std::chrono::hours kAnswerPeriod{5 * 24};

}  // namespace

// The dates and trStatus are inserted as stored; exDate is the domain's current expiry, so after
// an approval it is whatever the domain carries then.
std::string Registry::transferData(const Domain& d) const {
  return "      <domain:trnData xmlns:domain=\"" + std::string(kDomain) + "\">\n        <domain:name>" +
         xmlEscape(d.name) + "</domain:name>\n        <domain:trStatus>" + d.transfer.status +
         "</domain:trStatus>\n        <domain:reID>" + xmlEscape(d.transfer.reID) +
         "</domain:reID>\n        <domain:reDate>" + d.transfer.reDate + "</domain:reDate>\n        <domain:acID>" +
         xmlEscape(d.transfer.acID) + "</domain:acID>\n        <domain:acDate>" + d.transfer.acDate +
         "</domain:acDate>\n        <domain:exDate>" + d.exDate + "</domain:exDate>\n      </domain:trnData>\n";
}

// An approved transfer, by the losing registrar or by the registry: the domain
// goes to the gaining registrar, with the new registrant and authInfo of a trade.
void Registry::approveTransfer(Domain& d, const char* status) {
  // acDate, which held the answer deadline while pending, becomes the actual time of the decision.
  d.transfer.status = status;
  d.transfer.acDate = now();
  d.sponsor = d.transfer.reID;
  // Empty trade fields, as in a plain transfer without extdom:trade, keep the current registrant
  // and authInfo.
  if (!d.transfer.newRegistrant.empty()) d.registrant = d.transfer.newRegistrant;
  if (!d.transfer.newPw.empty()) d.pw = d.transfer.newPw;
  changedDomain(d.name);
}

std::string Registry::domainTransfer(Ctx& c) {
  const std::string op = c.op.attribute("op").value();
  const pugi::xml_node obj = firstElement(c.op);
  const std::string name = text(child(obj, "name"));
  auto it = domains_.find(domainKey(name));
  if (it == domains_.end()) return c.reply.fail({2303, "name", kDomain, name, {}});
  Domain& d = it->second;
  const pugi::xml_node pwNode = child(child(obj, "authInfo"), "pw");
  // A transfer counts as open only while its status is "pending"; finished transfers keep their
  // record for query.
  const bool pending = d.transfer.status == "pending";
  if (op == "request") {
    // The checks run in this order, so a sponsor asking for its own domain gets 2106 even if a
    // transfer is pending.
    if (d.sponsor == c.clID) return c.reply.fail(2106);
    if (pending) return c.reply.fail(2300);
    if (d.redemption || d.statuses.count("clientTransferProhibited")) return c.reply.fail(2304);
    // A domain whose stored authInfo is empty can never be requested.
    if (!pwNode || d.pw.empty() || text(pwNode) != d.pw) return c.reply.fail(2202);
    Transfer t;
    // The trade is optional; when present, its new registrant must pass ownRegistrant and a
    // non-empty new password its length check before anything changes.
    if (const pugi::xml_node trade = child(child(c.extension, "trade"), "transferTrade")) {
      t.newRegistrant = text(child(trade, "newRegistrant"));
      t.newPw = text(child(child(trade, "newAuthInfo"), "pw"));
      Failure f;
      if (!ownRegistrant(c, t.newRegistrant, "newRegistrant", kExtdom, reasons::kNewNotRegistrant, &f))
        return c.reply.fail(f);
      if (!t.newPw.empty() && !authInfoLength(t.newPw, kExtdom, &f)) return c.reply.fail(f);
    }
    t.status = "pending";
    t.reID = c.clID;
    // d.sponsor is still the losing registrar here; it changes only when the transfer is approved.
    t.acID = d.sponsor;
    t.reDate = now();
    t.acDate = later(kAnswerPeriod);  // the date by which the losing registrar must answer
    d.transfer = t;
    changedDomain(d.name);
    // The losing registrar is told; the requester gets 1001 because the action is pending.
    enqueue(d.sponsor, "Transfer requested", transferData(d));
    return c.reply.ok(1001, transferData(d));
  }
  if (op == "query") {
    // Either side of the transfer may query without authInfo; anyone else needs it: 2201 when
    // absent, 2202 when wrong.
    const bool party = d.sponsor == c.clID || d.transfer.reID == c.clID;
    if (!party && (!pwNode || d.pw.empty() || text(pwNode) != d.pw)) return c.reply.fail(pwNode ? 2202 : 2201);
    // An empty status means the domain never had a transfer.
    if (d.transfer.status.empty()) return c.reply.fail(2301);
    return c.reply.ok(1000, transferData(d));
  }
  if (op == "approve" || op == "reject") {
    if (!pending) return c.reply.fail(2301);
    // Only the current sponsor, the losing registrar, may answer.
    if (d.sponsor != c.clID) return c.reply.fail(2201);
    if (op == "reject") {
      d.transfer.status = "clientRejected";
      d.transfer.acDate = now();
      changedDomain(d.name);
      enqueue(d.transfer.reID, "Transfer rejected", transferData(d));
      return c.reply.ok(1000, transferData(d));
    }
    // approveTransfer leaves transfer.reID unchanged, so the gaining registrar is still addressed
    // after the sponsor has moved to it.
    approveTransfer(d, "clientApproved");
    enqueue(d.transfer.reID, "Transfer approved", transferData(d));
    return c.reply.ok(1000, transferData(d));
  }
  if (op == "cancel") {
    if (!pending) return c.reply.fail(2301);
    // Only the requesting registrar may cancel.
    if (d.transfer.reID != c.clID) return c.reply.fail(2201);
    d.transfer.status = "clientCancelled";
    d.transfer.acDate = now();
    changedDomain(d.name);
    enqueue(d.sponsor, "Transfer cancelled", transferData(d));
    return c.reply.ok(1000, transferData(d));
  }
  // Any other op value is refused with 2005 naming the attribute.
  return c.reply.fail({2005, "op", kEpp, op, {}});
}

// Every pending transfer is approved on the registry's behalf; this loop does not compare acDate
// with the clock. Returns how many were completed.
int Registry::completeTransfers() {
  std::lock_guard<std::mutex> lock(mu_);
  int done = 0;
  for (auto& [key, d] : domains_) {
    if (d.transfer.status != "pending") continue;
    // Saved first because approveTransfer overwrites sponsor with the gaining registrar, and both
    // sides must be told.
    const std::string losing = d.sponsor;
    approveTransfer(d, "serverApproved");
    enqueue(d.transfer.reID, "Transfer completed", transferData(d));
    enqueue(losing, "Transfer completed", transferData(d));
    ++done;
  }
  flush();
  return done;
}

}  // namespace sandbox
