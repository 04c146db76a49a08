#include "core/CurlIdleWatch.h"

#include <chrono>

namespace varnel {

void TCurlIdleWatch::Install(CURL* handle, int ioTimeoutMs) {
  handle_ = handle;
  ioTimeoutMs_ = ioTimeoutMs;
  lastActivity_ = 0;
  lastDown_ = lastUp_ = -1;
  timedOut_ = false;
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TCurlIdleWatch::OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
}

int TCurlIdleWatch::OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* w = static_cast<TCurlIdleWatch*>(user);
  if (w->cancel_ && w->cancel_->load()) return 1;
  const auto now = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  curl_off_t connectUs = 0;
  curl_easy_getinfo(w->handle_, CURLINFO_CONNECT_TIME_T, &connectUs);
  if (connectUs == 0 || dlnow != w->lastDown_ || ulnow != w->lastUp_ || w->lastActivity_ == 0) {
    w->lastDown_ = dlnow;
    w->lastUp_ = ulnow;
    w->lastActivity_ = now;
    return 0;
  }
  if (w->ioTimeoutMs_ > 0 && now - w->lastActivity_ > static_cast<uint64_t>(w->ioTimeoutMs_)) {
    w->timedOut_ = true;
    return 1;
  }
  return 0;
}

}  // namespace varnel
