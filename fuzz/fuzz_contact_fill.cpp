// The contact editor loading whatever Text1 holds: a contact info answer
// fills and locks its fields, anything else leaves a new contact.
#include "contacts/creaContatto.h"
#include "fuzz/FuzzSupport.h"

#include <QLineEdit>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Client& c = fuzz::client();
  c.form->Text1->setPlainText(fuzz::text(data, size));
  {
    creaContatto w(*c.form);  // loads as it is made
    fuzz::require(w.CONTACT_ID->text().size() <= static_cast<qsizetype>(size), "a field holds input text only");
  }
  return 0;
}
