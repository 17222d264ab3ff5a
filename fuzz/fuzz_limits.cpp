// The limits under fuzzing: the input is a recipe for a deep, huge or
// entity-laden document (its first byte chooses, the next ones size it, the
// rest is material), fed to the renderer, the poll reader and the sandbox.
// Nothing may recurse on depth, outgrow its bounds or expand an entity.
#include "core/ResponseView.h"
#include "fuzz/FuzzSupport.h"
#include "messages/PollAnswer.h"
#include "sandbox/Registry.h"

#include <string>

namespace {

std::string material(const uint8_t* data, size_t size, const char* fallback) {
  std::string s;
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_') s += c;
  }
  return s.empty() ? fallback : s.substr(0, 40);
}

// A document nested `depth` deep with the given element name.
std::string deep(const std::string& name, size_t depth) {
  std::string s;
  s.reserve(depth * (2 * name.size() + 5));
  for (size_t i = 0; i < depth; ++i) s += "<" + name + ">";
  s += "x";
  for (size_t i = 0; i < depth; ++i) s += "</" + name + ">";
  return s;
}

// A billion-laughs document: `levels` entities, each `width` times the one before.
std::string bomb(size_t levels, size_t width, const std::string& around) {
  std::string s = "<?xml version=\"1.0\"?><!DOCTYPE epp [<!ENTITY e0 \"lol\">";
  for (size_t i = 1; i <= levels; ++i) {
    s += "<!ENTITY e" + std::to_string(i) + " \"";
    for (size_t j = 0; j < width; ++j) s += "&e" + std::to_string(i - 1) + ";";
    s += "\">";
  }
  s += "]><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><" + around + ">&e" + std::to_string(levels) + ";</" + around +
       "><response><msgQ count=\"1\" id=\"&e" + std::to_string(levels) + ";\"><qDate>&e1;</qDate><msg>&e" +
       std::to_string(levels) + ";</msg></msgQ></response></epp>";
  return s;
}

void feed(const std::string& doc, size_t expandedLimit) {
  const QString text = QString::fromStdString(doc);
  ResponseRenderer r;
  const QString html = r.parseXML(text);
  fuzz::require(static_cast<size_t>(html.size()) <= expandedLimit, "the rendering grows with its input only");
  const PollAnswer a = readPollAnswer(text);
  fuzz::require(static_cast<size_t>(a.text.size() + a.id.size()) <= doc.size(), "the poll reads no expansion");
  sandbox::Registry registry;
  std::string session;
  bool end = false;
  const std::string answer = registry.handle(doc, "", &session, &end);
  fuzz::require(answer.find("<result code=\"1000\"") == std::string::npos, "the sandbox refuses it");
  fuzz::require(answer.size() < 4096, "the sandbox's answer stays small");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const unsigned n = static_cast<unsigned>(data[1]) << 8 | data[2];
  const std::string name = material(data + 3, size - 3, "a");
  switch (data[0] % 3) {
    case 0: {  // deep: up to about 200,000 levels
      const std::string doc = deep(name, 1 + static_cast<size_t>(n) * 3);
      feed(doc, doc.size() * 8 + 4096);
      break;
    }
    case 1: {  // huge: up to about 16 MB of elements or of one text
      const size_t count = 1 + static_cast<size_t>(n) * 8;
      std::string doc = "<epp><response>";
      if (data[1] & 1) {
        for (size_t i = 0; i < count; ++i) doc += "<" + name + ">v</" + name + ">";
      } else {
        doc += "<" + name + ">" + std::string(count * 32, 'x') + "</" + name + ">";
      }
      doc += "</response></epp>";
      feed(doc, doc.size() * 8 + 4096);
      break;
    }
    default: {  // entities: 1 to 10 levels of 1 to 16 each
      const std::string doc = bomb(1 + data[1] % 10, 1 + data[2] % 16, name);
      feed(doc, doc.size() * 8 + 4096);
      break;
    }
  }
  return 0;
}
