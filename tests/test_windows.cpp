// Every window on a common laptop screen (1366 x 768): it fits, every control
// is within reach, Enter presses its main button and Escape closes it, boxes
// that confirm a deletion default to No, sizes and places are remembered, and
// windows are announced by their titles as they stand.
#include "contacts/checkContatti.h"
#include "contacts/creaContatto.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "core/modificaPassword.h"
#include "domains/InfoDomini.h"
#include "domains/ModificaDNS.h"
#include "domains/cambiaContatti.h"
#include "domains/checkDomini.h"
#include "domains/creaDominio.h"
#include "domains/nuovodominio.h"
#include "domains/setStato.h"
#include "domains/trasfDomini.h"
#include "messages/dettmessaggi.h"
#include "messages/messaggi.h"
#include "settings/settings.h"
#include "tests/support/ClientRig.h"
#include "tests/support/EppText.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QRect kLaptop(0, 0, 1366, 768);

void storeMessages(const TempAppFolder& folder, int n) {
  for (int i = 1; i <= n; ++i)
    folder.exec(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (?, ?, ?, ?)"),
                {i, QStringLiteral("2013-01-01 00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                 QStringLiteral("Messaggio %1").arg(i), QStringLiteral("<epp><msg>numero %1</msg></epp>").arg(i)});
}

struct Windows : ClientRig {
  Form1* f = nullptr;
  Windows() {
    f = &startActive();
    f->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
  }
  int posts() const { return static_cast<int>(server->posts().size()); }
};

// A control lies within its window's visible area once scrolled to.
bool reachable(QWidget* window, QWidget* control) {
  for (QWidget* up = control->parentWidget(); up; up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(control);
  QApplication::processEvents();
  const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
  QRect visible = window->rect();
  for (QWidget* up = control->parentWidget(); up && up != window; up = up->parentWidget())
    if (qobject_cast<QScrollArea*>(up))
      visible &= QRect(static_cast<QScrollArea*>(up)->viewport()->mapTo(window, QPoint(0, 0)),
                       static_cast<QScrollArea*>(up)->viewport()->size());
  return visible.contains(inWindow);
}

TEST(WindowsFit, TheMainWindowFitsAndEveryButtonIsWithinReach) {
  Windows s;
  EXPECT_TRUE(kLaptop.contains(s.f->frameGeometry()))
      << "main window at " << s.f->frameGeometry().x() << "," << s.f->frameGeometry().y() << " " << s.f->width() << "x"
      << s.f->height();
  // Lower than the column of frames, in either view: the column scrolls, and
  // every button comes into view; the status bar stays below the text box.
  for (const QSize size : {s.f->size(), QSize(900, 420), QSize(700, 300)}) {
    for (const bool xml : {false, true}) {
      s.f->resize(size);
      if (xml)
        s.f->xmlview_Click();
      else
        s.f->textView_Click();
      QApplication::processEvents();
      for (QAbstractButton* b : s.f->leftScroll->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(s.f)) continue;
        EXPECT_TRUE(reachable(s.f, b)) << b->objectName().toStdString() << " at " << size.width() << "x"
                                       << size.height() << (xml ? " (xml)" : "");
      }
      const QWidget* view = xml ? static_cast<QWidget*>(s.f->Text1) : static_cast<QWidget*>(s.f->WebBrowser2);
      EXPECT_LE(view->geometry().bottom(), s.f->statusBar->geometry().top());
      EXPECT_GE(view->x(), s.f->leftScroll->geometry().right());
      EXPECT_LE(view->geometry().right(), s.f->width());
      EXPECT_EQ(s.f->statusBar->geometry().bottom(), s.f->height() - 1);
    }
  }
}

TEST(WindowsFit, EverySecondaryWindowLiesOnTheScreen) {
  Windows s;
  storeMessages(s.folder, 3);
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
      {"settings",
       [&]() -> QWidget* {
         s.f->btnsettings_Click();
         return s.f->settingsWindow();
       }},
      {"password",
       [&]() -> QWidget* {
         s.f->Command1_Click();
         return s.f->modificaPasswordWindow();
       }},
      {"check contatti",
       [&]() -> QWidget* {
         s.f->Command5_Click();
         return s.f->checkContattiWindow();
       }},
      {"crea contatto",
       [&]() -> QWidget* {
         s.f->Command7_Click();
         return s.f->creaContattoWindow();
       }},
      {"check domini",
       [&]() -> QWidget* {
         s.f->Command10_Click();
         return s.f->checkDominiWindow();
       }},
      {"info domini",
       [&]() -> QWidget* {
         s.f->Command11_Click();
         return s.f->InfoDominiWindow();
       }},
      {"crea dominio",
       [&]() -> QWidget* {
         s.f->Command12_Click();
         return s.f->creaDominioWindow();
       }},
      {"trasf domini",
       [&]() -> QWidget* {
         s.f->Command13_Click();
         return s.f->trasfDominiWindow();
       }},
      {"set stato",
       [&]() -> QWidget* {
         s.f->Command19_Click();
         return s.f->setStatoWindow();
       }},
      {"nuovo dominio",
       [&]() -> QWidget* {
         s.f->btnnuovodominio_Click();
         return s.f->nuovodominioWindow();
       }},
      {"modifica DNS",
       [&]() -> QWidget* {
         s.server->queueAnswer(infoAnswer(""));
         s.dialogs.answerInput(QStringLiteral("esempio.it"));
         s.f->Command16_Click();
         s.dialogs.next();
         return s.f->ModificaDNSWindow();
       }},
      {"cambia contatti",
       [&]() -> QWidget* {
         s.server->queueAnswer(infoAnswer("<domain:registrant>R1</domain:registrant>"));
         s.dialogs.answerInput(QStringLiteral("esempio.it"));
         s.f->Command15_Click();
         s.dialogs.next();
         return s.f->cambiaContattiWindow();
       }},
      {"messaggi",
       [&]() -> QWidget* {
         s.f->Command3_Click();
         waitForArchives();
         return s.f->messaggiWindow();
       }},
      {"dettaglio",
       [&]() -> QWidget* {
         s.f->loadmess(QStringLiteral("key_1"));
         return s.f->dettmessaggiWindow();
       }},
  };
  for (const auto& [what, open] : windows) {
    QWidget* w = open();
    ASSERT_NE(w, nullptr) << what;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w)) << what;
    EXPECT_TRUE(kLaptop.contains(w->frameGeometry()))
        << what << " at " << w->x() << "," << w->y() << " " << w->width() << "x" << w->height();
    for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (c->isVisibleTo(w) && !c->isWindow()) {
        EXPECT_TRUE(w->rect().contains(c->geometry())) << what << ": " << c->objectName().toStdString();
      }
    }
  }
}

// Enter in a text box presses the window's main button; Escape closes it.
TEST(WindowKeys, EnterPressesTheMainButtonAndEscapeCloses) {
  {  // The check window: Enter in a name sends the check.
    Windows s;
    s.f->Command10_Click();
    checkDomini* w = s.f->checkDominiWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->dom2->setText(QStringLiteral("uno.it"));
    QTest::keyClick(w->dom2, Qt::Key_Return);
    ASSERT_EQ(s.posts(), 1);
    EXPECT_NE(s.lastPost().find("<domain:name>uno.it</domain:name>"), std::string::npos);
    // The default answer succeeds and closes it; open it again for Escape.
    s.f->Command10_Click();
    w = s.f->checkDominiWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->dom1->setFocus();
    QTest::keyClick(w->dom1, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!s.f->checkDominiWindow() || !s.f->checkDominiWindow()->isVisible());
    EXPECT_EQ(s.posts(), 1);
  }
  {  // The contacts' check window.
    Windows s;
    s.f->Command5_Click();
    checkContatti* w = s.f->checkContattiWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->ids()[0]->setText(QStringLiteral("C1"));
    QTest::keyClick(w->ids()[0], Qt::Key_Enter);
    EXPECT_EQ(s.posts(), 1);
  }
  {  // The settings: Enter saves (and the check of what is missing speaks).
    Windows s;
    s.f->btnsettings_Click();
    settings* w = s.f->settingsWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->eppurl->clear();
    QTest::keyClick(w->registrar, Qt::Key_Return);
    const ScriptedDialogs::Box box = s.dialogs.next();
    EXPECT_EQ(box.icon, Dialogs::Icon::Exclamation) << box.text.toStdString();
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w->registrar, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!s.f->settingsWindow() || !s.f->settingsWindow()->isVisible());
  }
  {  // The archive: Enter searches, Escape closes.
    Windows s;
    storeMessages(s.folder, 60);
    s.f->Command3_Click();
    waitForArchives();
    messaggi* w = s.f->messaggiWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->nextmsg_Click();
    waitForArchives();
    w->dominio->setText(QStringLiteral("numero 7"));
    QTest::keyClick(w->dominio, Qt::Key_Return);
    waitForArchives();
    EXPECT_EQ(w->paginaCorrente, 1);
    EXPECT_EQ(w->listInterventi->topLevelItemCount(), 1);
    QTest::keyClick(w->dominio, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!s.f->messaggiWindow() || !s.f->messaggiWindow()->isVisible());
  }
}

// The real boxes: a deletion's confirmation defaults to No, failures carry
// their reason, input boxes are wide enough for their titles.
TEST(WindowBoxes, NoIsTheDefaultReasonsAreThereAndTitlesFit) {
  const auto confirm = QtDialogs::makeMessageBox(QStringLiteral("Sicuro di voler cancellare il messaggio?"),
                                                 QStringLiteral("Conferma cancellazione?"), Dialogs::Icon::None,
                                                 Dialogs::Buttons::YesNo, QString());
  ASSERT_NE(confirm->defaultButton(), nullptr);
  EXPECT_EQ(confirm->defaultButton()->text(), QStringLiteral("No"));
  EXPECT_EQ(confirm->escapeButton()->text(), QStringLiteral("No"));
  const auto failed =
      QtDialogs::makeMessageBox(QStringLiteral("Comando Fallito"), QStringLiteral("Nomenta"), Dialogs::Icon::Critical,
                                Dialogs::Buttons::Ok, QStringLiteral("2303 Object does not exist"));
  EXPECT_EQ(failed->detailedText(), QStringLiteral("2303 Object does not exist"));
  EXPECT_EQ(failed->textFormat(), Qt::PlainText);
  for (const QString& title :
       {QStringLiteral("Nomenta - Gestione contatti"), QStringLiteral("Nomenta - Modifica contatti dominio"),
        QStringLiteral("Restore dominio")}) {
    const auto box = QtDialogs::makeInputBox(QStringLiteral("Inserire il dominio"), title, QString());
    box->show();
    QApplication::processEvents();
    EXPECT_GE(box->width(), QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + 100)
        << title.toStdString();
    EXPECT_TRUE(kLaptop.contains(box->frameGeometry()));
    box->hide();
  }
}

// The detail opened from the archive stands apart from it, not over it.
TEST(WindowPlaces, TheDetailIsOffsetFromTheArchive) {
  Windows s;
  storeMessages(s.folder, 3);
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->listInterventi->setCurrentItem(w->listInterventi->topLevelItem(0));
  w->Command1_Click();
  dettmessaggi* d = s.f->dettmessaggiWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  EXPECT_EQ(d->pos(), w->pos() + QPoint(32, 32));
  EXPECT_TRUE(kLaptop.contains(d->frameGeometry()));
}

// Sizes and places come back at the next run, on the screen as it is then.
TEST(WindowPlaces, SizesAndPlacesAreRemembered) {
  Windows s;
  s.f->resize(1000, 640);
  s.f->move(40, 20);
  storeMessages(s.folder, 3);
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  w->resize(900, 600);
  w->move(100, 50);
  w->close();
  QApplication::processEvents();
  s.f->Command3_Click();
  waitForArchives();
  w = s.f->messaggiWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // (The test platform's frame may move a restored window by a pixel or two.)
  EXPECT_EQ(w->size(), QSize(900, 600));
  EXPECT_LE((w->pos() - QPoint(100, 50)).manhattanLength(), 4);
  // Left where this screen has no room: it comes back wholly on the screen.
  w->move(1200, 700);
  w->close();
  QApplication::processEvents();
  s.f->Command3_Click();
  waitForArchives();
  w = s.f->messaggiWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  EXPECT_TRUE(kLaptop.contains(w->frameGeometry()));
  EXPECT_EQ(w->size(), QSize(900, 600));
  w->close();
  // The main window, at the next run.
  s.f->hide();
  Form1 next(s.ctx);
  next.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&next));
  EXPECT_EQ(next.size(), QSize(1000, 640));
  EXPECT_LE((next.pos() - QPoint(40, 20)).manhattanLength(), 4);
  next.esciprocedura();
  next.hide();
}

// A window is announced by its title as it stands: the editor in modify mode
// is "Modifica contatto", not the title it was built with.
TEST(WindowNames, WindowsAreAnnouncedByTheirTitles) {
  Windows s;
  s.server->queueAnswer(
      "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"1000\"><msg>ok</msg></result>"
      "<resData><contact:infData xmlns:contact=\"urn:ietf:params:xml:ns:contact-1.0\"><contact:id>C1</contact:id>"
      "<contact:postalInfo type=\"loc\"><contact:name>Mario Rossi</contact:name></contact:postalInfo>"
      "</contact:infData></resData></response></epp>");
  s.dialogs.answerInput(QStringLiteral("C1"));
  s.f->Command8_Click();
  s.dialogs.next();
  creaContatto* e = s.f->creaContattoWindow();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->windowTitle().trimmed(), QStringLiteral("Nomenta - Modifica contatto"));
  EXPECT_EQ(announced(e).trimmed(), QStringLiteral("Nomenta - Modifica contatto"));
  EXPECT_EQ(announced(s.f).trimmed(), QStringLiteral("Nomenta 3.2"));
}

// A screen reader's "press" on a picture button returns at once, even when the
// button opens a box: the archive's buttons are push buttons, whose action is
// queued.
TEST(WindowNames, PressingAPictureButtonAccessiblyReturnsAtOnce) {
  Windows s;
  storeMessages(s.folder, 3);
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(w->elimina), static_cast<QAbstractButton*>(w->Command1)}) {
    EXPECT_EQ(qobject_cast<QToolButton*>(b), nullptr);
    w->listInterventi->setCurrentItem(nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
    ASSERT_TRUE(a && a->actionInterface());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s.dialogs.pending(), 0u) << "the box is not open while the action runs";
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.dialogs.pending() > 0; }, 2000));
    EXPECT_TRUE(
        s.dialogs.expectBox(QStringLiteral("Selezionare un elemento dalla lista."), Dialogs::Icon::Information));
  }
}

// The archive resizes cleanly: the paging buttons below the list, the columns
// within it; ids sort as numbers and dates as dates.
TEST(ArchiveWindow, LayoutAndSortsByWhatAColumnHolds) {
  Windows s;
  storeMessages(s.folder, 12);
  s.folder.exec(QStringLiteral("UPDATE T_messaggi SET data = '2013-01-01 9:00:00' WHERE id = 3"));
  s.folder.exec(QStringLiteral("UPDATE T_messaggi SET data = '2013-01-01 10:00:00' WHERE id = 4"));
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // The id and the date take about three tenths of the list each.
  for (int c : {0, 1}) {
    EXPECT_GT(w->listInterventi->columnWidth(c), w->listInterventi->viewport()->width() / 4) << c;
    EXPECT_LT(w->listInterventi->columnWidth(c), w->listInterventi->viewport()->width() / 3 + 4) << c;
  }
  for (const QSize size : {QSize(720, 560), QSize(480, 320), QSize(1200, 700)}) {
    w->resize(size);
    QApplication::processEvents();
    const QRect list = w->listInterventi->geometry();
    for (QWidget* b : {static_cast<QWidget*>(w->prevmsg), static_cast<QWidget*>(w->nextmsg),
                       static_cast<QWidget*>(w->Command1), static_cast<QWidget*>(w->elimina)}) {
      EXPECT_GT(b->geometry().top(), list.bottom()) << size.width();
      EXPECT_TRUE(w->rect().contains(b->geometry())) << size.width();
    }
    // From the size it opens at up, the columns end at the list's edge.
    if (size.width() >= 720) {
      EXPECT_LE(w->listInterventi->header()->length(), w->listInterventi->viewport()->width()) << size.width();
    }
  }
  auto column = [&](int c) {
    QStringList out;
    for (int i = 0; i < w->listInterventi->topLevelItemCount(); ++i) out << w->listInterventi->topLevelItem(i)->text(c);
    return out;
  };
  w->listInterventi_ColumnClick(0);
  EXPECT_EQ(column(0), (QStringList{"12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
  w->listInterventi_ColumnClick(0);
  EXPECT_EQ(column(0).first(), QStringLiteral("1"));
  EXPECT_EQ(column(0).last(), QStringLiteral("12"));
  w->listInterventi_ColumnClick(1);
  w->listInterventi_ColumnClick(1);  // ascending: 9 o'clock before 10
  const QStringList dates = column(1);
  EXPECT_LT(dates.indexOf(QStringLiteral("2013-01-01 9:00:00")), dates.indexOf(QStringLiteral("2013-01-01 10:00:00")));
}

}  // namespace
