// The name-server and contacts windows loading whatever Text1 holds.
#include "domains/ModificaDNS.h"
#include "domains/cambiaContatti.h"
#include "fuzz/FuzzSupport.h"

#include <QLineEdit>

// Puts the fuzz input into Text1 and loads the name-server and contacts windows from it. No
// name-server box may end up holding more text than the input's size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Client& c = fuzz::client();
  c.form->Text1->setPlainText(fuzz::text(data, size));
  {
    ModificaDNS dns(*c.form);
    dns.Form_Load();
    for (QLineEdit* box : dns.DNS) fuzz::require(box->text().size() <= static_cast<qsizetype>(size), "name server");
  }
  {
    cambiaContatti contacts(*c.form);
    contacts.Form_Load();
  }
  return 0;
}
