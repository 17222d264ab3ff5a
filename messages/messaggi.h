#pragma once
#include <QWidget>

#include <memory>

namespace storage {
class Archive;
struct ArchivePage;
}  // namespace storage
class QTimer;
class ArchiveLoader;
class Form1;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The archive of stored registry messages: pages of 52 in descending order of
// the registry id, a search over the stored XML, sorting of the rows on
// display (ids as numbers, dates as dates, texts as texts), the detail and the
// deletion of a message. Laid out with layouts: the list takes what the window
// gives it.
class messaggi : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 52;

  explicit messaggi(Form1& main);
  ~messaggi() override;

  QLabel* label1;  // "Cerca"
  QLineEdit* dominio;
  QPushButton* Command4;  // "cerca"
  QLabel* Label2;         // order or result
  QLabel* LabelIndice;    // the search index's build, while under way
  QLabel* LabelNuovi;     // with a shared archive: messages stored since the window opened
  QTreeWidget* listInterventi;
  // Picture buttons: push buttons with an icon, so that an assistive
  // technology's "press" returns at once, whatever box the button opens.
  QPushButton* prevmsg;
  QPushButton* nextmsg;
  QLabel* Label3;         // page
  QPushButton* Command1;  // the detail
  QPushButton* elimina;

  qint16 paginaCorrente = 1;

  void Form_Load();
  void carica();
  void Command4_Click();
  void nextmsg_Click();
  void prevmsg_Click();
  void Command1_Click();
  void listInterventi_DblClick();
  void elimina_Click();
  void delmess(const QString& key);
  void listInterventi_ColumnClick(int column);
  // Whether a page is being loaded.
  bool loading() const;
  // Messages stored in the shared archive since the window opened.
  int storedSinceOpened() const { return storedSince_; }

 private:
  // The page the loader found, on the list.
  void showPage(const storage::ArchivePage& page);
  Form1& main_;
  bool sortedAscending_ = true;  // the list's sort order before the next header click
  bool newSearch_ = true;        // the next load is a new search: its hits are read again
  ArchiveLoader* loader_;
  // A shared archive's announcements: each store counted, the page read
  // again a moment after the last of a burst.
  void storedElsewhere(const QString& payload);
  std::unique_ptr<storage::Archive> notices_;
  QTimer* refresh_ = nullptr;
  int storedSince_ = 0;
};
