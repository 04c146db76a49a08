/*
 * Splits addresses with a libcurl URL handle and percent-encodes single values. IsHttpUrl builds
 * on ParseUrl, which accepts other schemes as well.
 */
#include "core/UrlParts.h"

#include <curl/curl.h>

#include "core/StrUtils.h"

namespace varnel {

namespace {

// libcurl allocates the value, so it is copied and then freed here; present tells a missing part
// from an empty one.
std::string TakePart(CURLU* u, CURLUPart part, bool& present) {
  char* value = nullptr;
  present = curl_url_get(u, part, &value, 0) == CURLUE_OK && value;
  std::string text = present ? value : "";
  curl_free(value);
  return text;
}

}  // namespace

bool ParseUrl(const std::string& url, TUrlParts& parts) {
  parts = TUrlParts();
  for (char ch : url) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 32 || c == 127) return false;
  }
  CURLU* u = curl_url();
  if (!u) return false;
  // The flag admits schemes libcurl cannot transfer; an address without a scheme still fails.
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
  if (ok) {
    bool has = false, user = false, password = false;
    parts.Scheme = LowerAscii(TakePart(u, CURLUPART_SCHEME, has));
    parts.Host = TakePart(u, CURLUPART_HOST, has);
    ok = has && !parts.Host.empty();
    parts.Port = TakePart(u, CURLUPART_PORT, has);
    TakePart(u, CURLUPART_USER, user);
    TakePart(u, CURLUPART_PASSWORD, password);
    parts.HasUserInfo = user || password;
  }
  curl_url_cleanup(u);
  // Clears parts already filled in, so a failure never leaves half an address.
  if (!ok) parts = TUrlParts();
  return ok;
}

bool IsHttpUrl(const std::string& url, TUrlParts* parts) {
  TUrlParts p;
  if (!ParseUrl(url, p)) return false;
  if (p.Scheme != "http" && p.Scheme != "https") return false;
  // The caller's parts are written only on success.
  if (parts) *parts = p;
  return true;
}

std::string PercentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      // Works byte by byte: "/" is 0x2F and gives "%2F", and a two-byte UTF-8 letter gives two
      // such groups.
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace varnel
