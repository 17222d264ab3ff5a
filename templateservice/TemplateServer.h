#pragma once
#include <memory>
#include <string>

// The template service: answers GET <base>getXml.asp?comando=NAME&... over HTTPS
// with templates/NAME.xml.
class TemplateServer {
 public:
  struct Options {
    std::string cert;          // PEM certificate (chain) of the server
    std::string key;           // PEM private key
    std::string templatesDir;  // folder holding NAME.xml
    std::string base = "/";    // path before getXml.asp, starting and ending in "/"
    std::string host = "127.0.0.1";
    int port = 8443;  // 0: any free port
  };

  explicit TemplateServer(Options options);
  ~TemplateServer();

  // Binds the port; false (with a reason) when the certificate or the port fail.
  bool bind(std::string* error);
  int port() const;
  // Serves until stop(); blocks.
  void listen();
  void stop();

  // Whether a template name is acceptable: lower-case letters, digits and "-".
  static bool validName(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
