#pragma once
#include <QString>

#include <string>

// The registry's EPP schemas: epp-schemas/all.xsd of the source folder, or the
// folder named by NOMENTA_EPP_SCHEMAS.
QString schemaFile();
// xmllint's complaint about a document against the schemas; empty when valid.
std::string schemaProblems(const std::string& xml);
