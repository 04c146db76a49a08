#pragma once
// A small HTTPS server on 127.0.0.1 for tests (cpp-httplib SSLServer). The
// fixture makes its own certificate authority and a server certificate for
// 127.0.0.1 and localhost at run time; clients trust it through the CA file
// (TServerHttpClient::SetCaFileForTests), never by turning verification off.
// Each path answers a scripted status, content type and body.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
  bool stopping_ = false;
};

}  // namespace varnel::test
