/*
 * Serves scripted HTTPS answers from a background thread, with a certificate chain built afresh
 * for each instance. The constructor writes the CA certificate to a temporary folder, loads the
 * server's certificate and key, registers the GET and PUT handlers and starts listening last. The
 * handlers look up the request path in routes_ and record what came in. The test may read those
 * records while the server runs, so lock_ guards the routes, the records and the stop flag.
 */
#include "support/HttpsDouble.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "support/HttpLib.h"
#include "support/TestEnv.h"

namespace varnel::test {

namespace {

struct TKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TCertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("https double: ") + what);
}

TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation failed");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Both certificates are handed over because "hash" and "keyid:always" are worked out from them,
  // not from the value text.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, at the end of the list for -1, so ext still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for subjectKey, signed by issuerKey (itself when issuer is null).
TCert NewCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
              bool authority) {
  TCert cert(X509_new());
  Check(cert != nullptr, "certificate");
  // Versions count from zero: 2 means X.509 v3, the version that carries extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until seven days ahead, so a clock slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                             0);
  // A self-signed certificate takes its own subject as issuer, so the subject name must be filled
  // in before this.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (authority) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Taken from the issuer's subject key identifier, so this fails for an issuer made without
    // one; the authority branch above adds it.
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Signing comes last because the signature covers the fields and extensions set above.
  Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
  return cert;
}

void WritePem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr, "cannot write the CA file");
  const bool ok = PEM_write_X509(f, cert) == 1;
  // Closed before the result is checked, so the file is not left open when Check throws.
  std::fclose(f);
  Check(ok, "cannot write the CA file");
}

}  // namespace

TLoopbackTls MakeLoopbackTls(const std::string& caFile) {
  // The CA key lives only as long as this call and just the certificate reaches caFile, so nothing
  // more can be signed by this CA later.
  TKey caKey = NewKey();
  TCert ca = NewCert(caKey.get(), "Varnel Test CA", nullptr, caKey.get(), 1, true);
  TKey serverKey = NewKey();
  TCert serverCert = NewCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2, false);
  WritePem(caFile, ca.get());
  return TLoopbackTls{std::shared_ptr<X509>(serverCert.release(), X509_free),
                      std::shared_ptr<EVP_PKEY>(serverKey.release(), EVP_PKEY_free)};
}

THttpsDouble::THttpsDouble() : dir_(std::make_unique<TTempDir>()) {
  caFile_ = dir_->File("test-ca.pem");
  const TLoopbackTls tls = MakeLoopbackTls(caFile_);
  server_ = std::make_unique<httplib::SSLServer>(tls.Cert.get(), tls.Key.get());
  Check(server_->is_valid(), "server setup failed");
  server_->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    THttpsRoute route;
    bool found = false;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Counted before the route lookup, so a GET answered with 404 is a hit too.
      ++hits_[req.path];
      auto& headers = lastGetHeaders_[req.path];
      headers.clear();
      for (const auto& [k, v] : req.headers) headers.emplace(k, v);
      auto it = routes_.find(req.path);
      if (it != routes_.end()) {
        // Copied so that the delay and the answer run without the lock; a SetRoute in the meantime
        // affects later requests only.
        route = it->second;
        found = true;
      }
    }
    // Sleeps in steps of 10 ms so that Stop cuts a long delay short; a DelayMs of 25 takes three
    // steps, about 30 ms.
    for (int waited = 0; waited < route.DelayMs; waited += 10) {
      {
        std::lock_guard<std::mutex> g(lock_);
        if (stopping_) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!found) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = route.Status;
    // With a body of 100 bytes and a cut at 40, the answer announces 100, the first provider call
    // sends 40 and the next, at offset 40, returns false. A cut at or past the end sends the whole
    // body normally.
    if (route.DropAfterBytes > 0 && route.DropAfterBytes < route.Body.size()) {
      // The provider runs after this handler has returned, so it needs its own copies.
      const std::string body = route.Body;
      const size_t cut = route.DropAfterBytes;
      res.set_content_provider(body.size(), route.ContentType.c_str(),
                               [body, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;  // the connection drops here
                                 sink.write(body.data() + offset, cut - offset);
                                 return true;
                               });
      return;
    }
    res.set_content(route.Body, route.ContentType.c_str());
  });
  server_->Put(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> g(lock_);
    ++hits_[req.path];
    THttpsPut put{req.path, req.body, {}};
    for (const auto& [k, v] : req.headers) put.Headers.emplace(k, v);
    // Recorded before the route lookup, so a PUT answered with 404 still shows up in Puts().
    // DelayMs and DropAfterBytes have no effect on a PUT.
    puts_.push_back(put);
    auto it = routes_.find(req.path);
    if (it == routes_.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = it->second.Status;
    res.set_content(it->second.Body, it->second.ContentType.c_str());
  });
  port_ = ListenOnLoopback(*server_, thread_, "https double");
}

THttpsDouble::~THttpsDouble() { Stop(); }

void THttpsDouble::Stop() {
  {
    // Released before the join: a handler still waiting for lock_ could otherwise never finish. A
    // second Stop finds the thread already joined, so the destructor may follow an explicit call.
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
  }
  if (server_) server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string THttpsDouble::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

void THttpsDouble::SetRoute(const std::string& path, const THttpsRoute& route) {
  std::lock_guard<std::mutex> g(lock_);
  routes_[path] = route;
}

std::string THttpsDouble::LastGetHeader(const std::string& path, const std::string& name) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = lastGetHeaders_.find(path);
  if (it == lastGetHeaders_.end()) return {};
  // This map compares names exactly, so the case must match what the client sent.
  auto h = it->second.find(name);
  return h == it->second.end() ? std::string() : h->second;
}

std::vector<THttpsPut> THttpsDouble::Puts() const {
  std::lock_guard<std::mutex> g(lock_);
  return puts_;
}

// GET and PUT requests of the path are counted together.
int THttpsDouble::Hits(const std::string& path) const {
  std::lock_guard<std::mutex> g(lock_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

}  // namespace varnel::test
