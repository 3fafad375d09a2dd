// A self-signed certificate and its key for loopback TLS servers, made by the openssl tool.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvallin::realtime::testing {

// cert.pem and key.pem in a fresh directory; empty when openssl fails.
inline std::filesystem::path make_certificate(const std::string& subject_alt_name) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "korvallin-tls-XXXXXX").string();
  if (!mkdtemp(dir.data())) return {};
  const auto command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=korvallin-test -addext "
                       "subjectAltName=" + subject_alt_name + " -keyout " + dir + "/key.pem -out " + dir +
                       "/cert.pem 2>/dev/null";
  return std::system(command.c_str()) == 0 ? fs::path(dir) : fs::path();
}

}  // namespace korvallin::realtime::testing
