#pragma once
#include <QStringList>

// The ten kinds of holder of a .it domain, in the order every list shows them,
// and the registry's entity code of each (the three schools share the codes
// of a company, a non-profit body and a public body).
inline const QStringList& entityTypeNames() {
  static const QStringList list = {
      QStringLiteral("Persona fisica"),
      QStringLiteral("Società"),
      QStringLiteral("Imprese individuali / Liberi professionisti / Ordini professionali"),
      QStringLiteral("Ente non profit"),
      QStringLiteral("Ente pubblico"),
      QStringLiteral("Altri soggetti"),
      QStringLiteral("Soggetti stranieri equiparati ai precedenti escluso le persone fisiche"),
      QStringLiteral("Istituto scolastico paritario con finalità di lucro"),
      QStringLiteral("Istituto scolastico paritario no profit"),
      QStringLiteral("Istituto scolastico, Ente pubblico"),
  };
  return list;
}

// The entity code of a list position; 0 for no position.
inline int entityTypeCode(int position) {
  static const int codes[] = {1, 2, 3, 4, 5, 6, 7, 2, 4, 5};
  return position >= 0 && position < 10 ? codes[position] : 0;
}

// The first school position; the schools take a school code.
inline constexpr int kFirstSchool = 7;
