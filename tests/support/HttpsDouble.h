#pragma once
// A small HTTPS server on 127.0.0.1 for tests (cpp-httplib SSLServer). The
// fixture makes its own certificate authority and a server certificate for
// 127.0.0.1 and localhost at run time; clients trust it through the CA file
// (TServerHttpClient::SetCaFileForTests), never by turning verification off.
// Each path answers a scripted status, content type and body; a PUT is
// recorded with its headers and body.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/types.h>

namespace httplib {
class SSLServer;
}  // namespace httplib

namespace varnel::test {

// A fresh certificate authority, written to caFile as PEM, and a server
// certificate for 127.0.0.1 and localhost that it signed.
struct TLoopbackTls {
  std::shared_ptr<X509> Cert;
  std::shared_ptr<EVP_PKEY> Key;
};
TLoopbackTls MakeLoopbackTls(const std::string& caFile);

class TTempDir;

struct THttpsRoute {
  int Status = 200;
  std::string ContentType = "application/octet-stream";
  std::string Body;
  int DelayMs = 0;  // wait before answering
  // Above 0: announce the whole body, send this many bytes of it, then close.
  size_t DropAfterBytes = 0;
};

// One PUT the double received.
struct THttpsPut {
  std::string Path;
  std::string Body;
  std::multimap<std::string, std::string> Headers;
  bool HasHeader(const std::string& name) const { return Headers.count(name) > 0; }
  std::string Header(const std::string& name) const {
    auto it = Headers.find(name);
    return it == Headers.end() ? std::string() : it->second;
  }
};

class THttpsDouble {
 public:
  THttpsDouble();
  ~THttpsDouble();
  THttpsDouble(const THttpsDouble&) = delete;
  THttpsDouble& operator=(const THttpsDouble&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const;  // https://127.0.0.1:<port>
  // PEM file of the certificate authority that signed the server's certificate.
  const std::string& CaFile() const { return caFile_; }

  void SetRoute(const std::string& path, const THttpsRoute& route);
  int Hits(const std::string& path) const;
  // A header of the last GET of the path; empty when absent.
  std::string LastGetHeader(const std::string& path, const std::string& name) const;
  // PUT to a path with a route stores the body and answers the route's status.
  std::vector<THttpsPut> Puts() const;
  void Stop();

 private:
  std::unique_ptr<TTempDir> dir_;
  std::string caFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex lock_;
  std::map<std::string, THttpsRoute> routes_;
  std::map<std::string, int> hits_;
  std::vector<THttpsPut> puts_;
  std::map<std::string, std::multimap<std::string, std::string>> lastGetHeaders_;
  bool stopping_ = false;
};

}  // namespace varnel::test
