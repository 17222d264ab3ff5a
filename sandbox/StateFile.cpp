// The state file: one SQLite row holding the registry's state as XML, read at
// start and written after every change.
#include "sandbox/ServerImpl.h"

namespace sandbox {

bool SandboxServer::openState(std::string* error) {
  Impl& im = *impl_;
  // Creating the table when absent lets a fresh file open as an empty store; the whole state lives
  // in the single row with id 1.
  if (sqlite3_open(opt_.stateFile.c_str(), &im.db) != SQLITE_OK ||
      sqlite3_exec(im.db, "CREATE TABLE IF NOT EXISTS state (id INTEGER PRIMARY KEY, xml TEXT NOT NULL)", nullptr,
                   nullptr, nullptr) != SQLITE_OK) {
    if (error) *error = "cannot open state file " + opt_.stateFile;
    return false;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(im.db, "SELECT xml FROM state WHERE id = 1", -1, &st, nullptr);
  bool ok = true;
  // A file without that row leaves ok true and the registry untouched; a NULL column or a failed
  // load makes the start fail.
  if (sqlite3_step(st) == SQLITE_ROW) {
    const char* xml = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    ok = xml && registry_.load(xml);
  }
  sqlite3_finalize(st);
  if (!ok) {
    if (error) *error = "state file unreadable: " + opt_.stateFile;
    return false;
  }
  // Recording the loaded version means persist writes nothing until the registry changes.
  im.savedVersion = registry_.version();
  return true;
}

void SandboxServer::persist() {
  Impl& im = *impl_;
  if (!im.db) return;
  std::lock_guard<std::mutex> lock(im.dbMu);
  const std::uint64_t v = registry_.version();  // read under the registry's own lock
  // An unchanged version skips serialising and writing entirely.
  if (v == im.savedVersion) return;
  const std::string xml = registry_.save();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(im.db, "INSERT OR REPLACE INTO state (id, xml) VALUES (1, ?)", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, xml.data(), static_cast<int>(xml.size()), SQLITE_TRANSIENT);
  // savedVersion moves only when the write succeeds, so a failed write is tried again on the next
  // call.
  if (sqlite3_step(st) == SQLITE_DONE) im.savedVersion = v;
  sqlite3_finalize(st);
}

}  // namespace sandbox
