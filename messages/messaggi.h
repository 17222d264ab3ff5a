#pragma once
#include <QWidget>

class Form1;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

// The archive of stored registry messages: pages of 52 in descending order of
// the registry id, a search over the stored XML, sorting of the rows on
// display, the detail and the deletion of a message.
class messaggi : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 52;

  explicit messaggi(Form1& main);

  QLabel* label1;  // "Cerca"
  QLineEdit* dominio;
  QPushButton* Command4;  // "cerca"
  QLabel* Label2;         // order or result
  QTreeWidget* listInterventi;
  QToolButton* prevmsg;
  QToolButton* nextmsg;
  QLabel* Label3;         // page
  QToolButton* Command1;  // the detail
  QToolButton* elimina;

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
  void Form_Resize();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Form1& main_;
  bool sortedAscending_ = true;  // the list's sort order before the next header click
};
