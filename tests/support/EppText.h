#pragma once
#include <QString>

#include <string>
#include <utility>
#include <vector>

// EPP text for tests: the project's templates, filled the way a command fills
// them, and what a test reads back from an answer.

// A registry's answer with this result code (its message "Esito " and the
// code); extra goes inside <result>, after the message.
std::string answer(const std::string& code, const std::string& extra = "");
// A domain info answer for esempio.it holding inner within domain:infData.
std::string infoAnswer(const std::string& inner);
// The same with an extension after resData (its inner XML).
std::string infoAnswer(const std::string& inner, const std::string& extension);
// A secDNS:infData extension holding these dsData elements' inner XML.
std::string dsInfoExtension(const std::vector<std::string>& records);
// The text of templates/NAME.xml; throws when there is none.
QString templateText(const std::string& name);
// The template with its placeholders replaced in the given order, every occurrence.
std::string fillTemplate(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values);
// The result code of an EPP answer, or 0.
int resultCode(const std::string& xml);
// The text of the first element with this qualified name, or "".
std::string elementText(const std::string& xml, const std::string& qname);
