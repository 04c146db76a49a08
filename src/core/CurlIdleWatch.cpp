/*
 * Ends a libcurl transfer when its byte counts stand still too long, and records whether the peer
 * took the connection. Install must run before the transfer; libcurl then calls the progress
 * callback, which holds the idle clock, and the TLS context callback, which arranges for the
 * handshake's start to set a flag in the watch.
 */
#include "core/CurlIdleWatch.h"

#include <openssl/ssl.h>

#include <chrono>
#include <mutex>

namespace varnel {

namespace {

// The watch of a TLS context libcurl made for one connection.
int WatchIndex() {
  static int index = -1;
  static std::once_flag once;
  // The index is shared by the whole process, so it is requested once, even when several threads
  // get here together.
  std::call_once(once, [] { index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr); });
  return index;
}

void OnTlsInfo(const SSL* ssl, int where, int) {
  if (!(where & SSL_CB_HANDSHAKE_START)) return;
  // OpenSSL passes only the connection, so the watch's flag is reached through the context it was
  // stored on.
  auto* began = static_cast<bool*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WatchIndex()));
  if (began) *began = true;
}

}  // namespace

void TCurlIdleWatch::Install(CURL* handle, int ioTimeoutMs) {
  handle_ = handle;
  ioTimeoutMs_ = ioTimeoutMs;
  lastActivity_ = 0;
  lastDown_ = lastUp_ = -1;
  timedOut_ = false;
  handshakeBegan_ = false;
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TCurlIdleWatch::OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
  // Only a libcurl built on OpenSSL takes this; without it a silent handshake
  // reads as no connection, as before.
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &TCurlIdleWatch::OnTlsContext);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, this);
}

CURLcode TCurlIdleWatch::OnTlsContext(CURL*, void* sslContext, void* user) {
  auto* ctx = static_cast<SSL_CTX*>(sslContext);
  auto* w = static_cast<TCurlIdleWatch*>(user);
  // Returning CURLE_OK lets the transfer go on without the handshake sign.
  if (WatchIndex() < 0 || !SSL_CTX_set_ex_data(ctx, WatchIndex(), &w->handshakeBegan_)) return CURLE_OK;
  SSL_CTX_set_info_callback(ctx, &OnTlsInfo);
  return CURLE_OK;
}

bool TCurlIdleWatch::Connected() const {
  if (handshakeBegan_) return true;
  curl_off_t connectUs = 0;
  if (handle_) curl_easy_getinfo(handle_, CURLINFO_CONNECT_TIME_T, &connectUs);
  return connectUs != 0;
}

int TCurlIdleWatch::OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* w = static_cast<TCurlIdleWatch*>(user);
  // A nonzero return makes libcurl abort the transfer.
  if (w->cancel_ && w->cancel_->load()) return 1;
  const auto now = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  curl_off_t connectUs = 0;
  curl_easy_getinfo(w->handle_, CURLINFO_CONNECT_TIME_T, &connectUs);
  // While connecting, each call restarts the clock, so idle time counts only from the connection
  // on.
  if (connectUs == 0 || dlnow != w->lastDown_ || ulnow != w->lastUp_ || w->lastActivity_ == 0) {
    w->lastDown_ = dlnow;
    w->lastUp_ = ulnow;
    w->lastActivity_ = now;
    return 0;
  }
  // With a time-out of 5000, 5000 ms of silence still passes and 5001 ends the transfer.
  if (w->ioTimeoutMs_ > 0 && now - w->lastActivity_ > static_cast<uint64_t>(w->ioTimeoutMs_)) {
    w->timedOut_ = true;
    return 1;
  }
  return 0;
}

}  // namespace varnel
