// The archive and the detail, opened from the main window.
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "messages/dettmessaggi.h"
#include "messages/giornale.h"
#include "messages/messaggi.h"
#include "storage/Database.h"

#include <QFont>
#include <QPushButton>

messaggi* Form1::messaggiWindow() const { return messaggi_; }
dettmessaggi* Form1::dettmessaggiWindow() const { return dettmessaggi_; }
giornale* Form1::giornaleWindow() const { return giornale_; }

void Form1::Command23_Click() { openWindow(giornale_); }

void Form1::purgeJournal() {
  try {
    const QSqlRecord row = mobjConn->settingsRow();
    bool ok = false;
    const int days = storage::column(row, QStringLiteral("giornale_giorni")).toInt(&ok);
    archive().purgeJournal(ctx_.clock().addDays(-(ok && days > 0 ? days : 90)));
  } catch (const storage::DbError&) {
    forgetArchive();  // tried again at the next start
  }
}

void Form1::Command3_Click() {
  Command3->setText(QStringLiteral("messaggi"));
  QFont f = Command3->font();
  f.setBold(false);
  Command3->setFont(f);
  nuoviMessaggi = 0;
  openWindow(messaggi_);
}

void Form1::loadmess(const QString& key) {
  QString k = key;
  k.remove(QStringLiteral("key_"));
  // The one detail window takes the new message, in the view the operator
  // chose. A new one opened from the archive stands a little apart from it.
  const bool opening = !dettmessaggi_ || !isOpenWindow(dettmessaggi_);
  dettmessaggi* w = openWindow(dettmessaggi_);
  if (!w) return;
  if (opening && messaggi_ && isOpenWindow(messaggi_)) placeBeside(w, messaggi_);
  w->fill(k);
}
