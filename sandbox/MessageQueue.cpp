// The message queue of each registrar: what the registry tells it, polled and
// acknowledged one message at a time.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <algorithm>

namespace sandbox {

// A deleted domain gets pendingDelete and redemptionPeriod as its target status; otherwise the
// target status is ok.
std::string chgStatusMsg(const std::string& name, bool deleted) {
  std::string ext = "      <extdom:chgStatusMsgData xmlns:extdom=\"" + std::string(kExtdom) + "\" xmlns:domain=\"" +
                    kDomain + "\" xmlns:rgp=\"" + kRgp + "\">\n        <extdom:name>" + xmlEscape(name) +
                    "</extdom:name>\n        <extdom:targetStatus>\n";
  if (deleted)
    ext += "          <domain:status s=\"pendingDelete\"/>\n          <rgp:rgpStatus s=\"redemptionPeriod\"/>\n";
  else
    ext += "          <domain:status s=\"ok\"/>\n";
  ext += "        </extdom:targetStatus>\n      </extdom:chgStatusMsgData>\n";
  return ext;
}

void Registry::enqueue(const std::string& clID, const std::string& msgText, const std::string& resData,
                       const std::string& extension) {
  auto acc = accounts_.find(clID);
  // A message for an unknown client is dropped without error, and nextMsg_ does not advance.
  if (acc == accounts_.end()) return;
  Message m;
  // Ids come from one counter shared by every registrar, so they grow within each queue and never
  // repeat across queues.
  m.id = nextMsg_++;
  m.qDate = now();
  m.text = msgText;
  m.resData = resData;
  m.extension = extension;
  changedMessage(clID, m.id);
  acc->second.queue.push_back(std::move(m));
}

// req shows the front message without removing it, or 1300 when the queue is empty; only ack
// removes a message.
std::string Registry::poll(Ctx& c) {
  Account& acc = accounts_[c.clID];
  const std::string op = c.op.attribute("op").value();
  if (op == "req") {
    if (acc.queue.empty()) return c.reply.ok(1300);
    const Message& m = acc.queue.front();
    const std::string msgQ = "    <msgQ count=\"" + std::to_string(acc.queue.size()) + "\" id=\"" +
                             std::to_string(m.id) + "\">\n      <qDate>" + m.qDate +
                             "</qDate>\n      <msg lang=\"en\">" + xmlEscape(m.text) + "</msg>\n    </msgQ>\n";
    return c.reply.ok(1301, m.resData, m.extension, msgQ);
  }
  if (op == "ack") {
    const std::string id = c.op.attribute("msgID").value();
    // The id is compared as a decimal string, so 007 does not match message 7. Any queued message
    // can be acknowledged, not only the front one.
    auto found =
        std::find_if(acc.queue.begin(), acc.queue.end(), [&](const Message& m) { return std::to_string(m.id) == id; });
    if (found == acc.queue.end()) return c.reply.fail({2303, "msgID", kEpp, id, reasons::kNoMessage});
    changedMessage(c.clID, found->id);
    acc.queue.erase(found);
    std::string msgQ;
    // After an ack, msgQ gives the count left and the new front id, and is left out when the queue
    // is empty.
    if (!acc.queue.empty())
      msgQ = "    <msgQ count=\"" + std::to_string(acc.queue.size()) + "\" id=\"" +
             std::to_string(acc.queue.front().id) + "\"/>\n";
    return c.reply.ok(1000, {}, {}, msgQ);
  }
  return c.reply.fail({2005, "op", kEpp, op, {}});
}

std::size_t Registry::enqueueSynthetic(const std::string& clID, int n) {
  std::lock_guard<std::mutex> lock(mu_);
  for (int i = 0; i < n; ++i) {
    // Each name carries the id that enqueue is about to give its message, since enqueue takes
    // nextMsg_ as the id.
    const std::string name = "sintetico-" + std::to_string(nextMsg_) + ".it";
    enqueue(clID, "Domain status change", {}, chgStatusMsg(name, true));
  }
  flush();
  auto acc = accounts_.find(clID);
  return acc == accounts_.end() ? 0 : acc->second.queue.size();
}

std::size_t Registry::queueSize(const std::string& clID) {
  std::lock_guard<std::mutex> lock(mu_);
  // Due checks are concluded first, so the messages they enqueue are counted.
  concludeDueChecks();
  flush();
  auto acc = accounts_.find(clID);
  return acc == accounts_.end() ? 0 : acc->second.queue.size();
}

void Registry::remindPasswords(int days) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string ex = later(std::chrono::hours(24) * days);
  for (auto& [id, acc] : accounts_) {
    enqueue(id, "Password expiring", {},
            "      <extepp:passwdReminder xmlns:extepp=\"" + std::string(kExtepp) + "\">\n        <extepp:exDate>" +
                ex + "</extepp:exDate>\n      </extepp:passwdReminder>\n");
  }
  flush();
}

std::string creditMsgData(std::int64_t cents) {
  // whole truncates toward zero, so the sign is added by hand when whole is 0. For example, -50
  // gives -0.50, -150 gives -1.50 and 12345 gives 123.45.
  const std::int64_t whole = cents / 100, part = (cents < 0 ? -cents : cents) % 100;
  char amount[40];
  std::snprintf(amount, sizeof amount, "%s%lld.%02lld", cents < 0 && whole == 0 ? "-" : "",
                static_cast<long long>(whole), static_cast<long long>(part));
  return "      <extepp:creditMsgData xmlns:extepp=\"" + std::string(kExtepp) + "\">\n        <extepp:credit>" +
         amount + "</extepp:credit>\n      </extepp:creditMsgData>\n";
}

// Under mu_, the change runs on an existing account, which is then marked changed and flushed; an
// unknown client gives false.
bool Registry::changeAccount(const std::string& clID, const std::function<void(Account&)>& change) {
  std::lock_guard<std::mutex> lock(mu_);
  auto acc = accounts_.find(clID);
  if (acc == accounts_.end()) return false;
  change(acc->second);
  changedAccount(clID);
  flush();
  return true;
}

bool Registry::setCredit(const std::string& clID, std::int64_t cents) {
  return changeAccount(clID, [cents](Account& a) { a.credit = cents; });
}

bool Registry::expirePassword(const std::string& clID) {
  return changeAccount(clID, [](Account& a) { a.pwExpired = true; });
}

}  // namespace sandbox
