#pragma once
#include <string>

// A CA and a server certificate for localhost, made for one test run.
struct TlsFiles {
  std::string dir;
  std::string caPem;
  std::string serverPem;
  std::string serverKey;
};

// Makes (once per directory) the files with the project's own certificate script.
TlsFiles makeTls(const std::string& dir);

// The project's source folder.
std::string sourceDir();
