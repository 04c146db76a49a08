/*
 * Sends the pinned, active store memories to the server as one JSON document and turns the outcome
 * into a message for the operator. SyncToServer first checks the terminal role, the login and the
 * session data, and returns before any network use when one of them fails. BuildMirrorJson then
 * makes the body, and a blocking PUT carries it. No state is kept between calls.
 */
#include "backoffice/AiMemoryServerMirrorService.h"

#include <nlohmann/json.hpp>

#include "backoffice/ServerAuthService.h"
#include "backoffice/ServerHttpClient.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/types/MultiPosTypes.h"
#include "i18n/UiText.h"

namespace varnel {

namespace {

// The first n characters (not bytes) of UTF-8 text.
std::string FirstChars(const std::string& s, size_t n) {
  // The lead byte gives the length of each character: 0xED, which starts many Korean syllables,
  // has 0xE in its upper half and so advances 3 bytes. A stray continuation byte counts as one
  // character of 1 byte. A character cut off at the end can push i past the size, which the min
  // below corrects.
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    i += c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    ++count;
  }
  return s.substr(0, std::min(i, s.size()));
}

}  // namespace

void TAiMemoryServerMirrorService::BuildMirrorJson(const std::vector<TAiStoreMemoryEntry>& entries, std::string& json) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& e : entries) {
    if (!e.Active || !e.Pinned) continue;
    // The limit counts accepted entries only: with 5 unpinned entries followed by 30 pinned ones,
    // the first 20 pinned ones are sent.
    if (list.size() >= kMaxEntries) break;
    list.push_back({{"localEntryId", e.Id},
                    {"scope", e.Scope},
                    {"memoryKey", e.MemoryKey},
                    {"content", e.ContentText},
                    {"pinned", e.Pinned},
                    {"active", e.Active}});
  }
  // With nothing to mirror the body is still a valid document with an empty "entries" array, and
  // SyncToServer sends it like any other.
  nlohmann::ordered_json body;
  body["entries"] = list;
  json = body.dump();
}

bool TAiMemoryServerMirrorService::SyncToServer(std::string& message) {
  message.clear();
  // The role as this terminal stores it (the multi-terminal settings sit above this module).
  if (TextToMultiPosRole(TrimText(TServerSessionService::GetAppSetting("multi_pos_role"))) == TMultiPosRole::Sub) {
    message = UiText("서버 메모리 동기화는 메인 POS에서만 사용할 수 있습니다.",
                     "Server memory sync is only available on the main POS.");
    return false;
  }
  if (!TServerAuthService::IsLoggedIn()) {
    message = UiText("서버 로그인 후 동기화할 수 있습니다.", "Please sign in to sync with the server.");
    return false;
  }
  std::string base = TrimText(TServerSessionService::GetServerBaseUrl());
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string token = TrimText(TServerSessionService::GetAuthToken());
  if (base.empty() || token.empty()) {
    message = UiText("서버 세션 정보가 없습니다.", "Server session is not available.");
    return false;
  }
  std::string body;
  BuildMirrorJson(TAiStoreMemoryService::ListEntries(false), body);

  TServerHttpClient http;
  http.ConnectTimeoutMs = 5000;
  http.IoTimeoutMs = 8000;
  http.MaxResponseBytes = 256 * 1024;
  http.SetRequestHeader("Content-Type", "application/json; charset=utf-8");
  http.SetRequestHeader("Accept", "application/json");
  http.SetRequestHeader("Authorization", token);
  try {
    // The error codes are listed so that their answers reach the status check below with code and
    // body. Exceptions, such as a failed connection, take the catch branch instead.
    http.Send("PUT", base + "/api/ai/memory/mirror", body, {200, 400, 401, 403, 500, 502, 503});
  } catch (const std::exception& e) {
    message = UiText("서버 연결에 실패했습니다: ", "Server sync failed: ") +
              LoggedRequestFailureText("AiMemoryServerMirror.SyncToServer", e);
    return false;
  }
  if (http.ResponseCode() == 200) {
    message = UiText("비민감 매장 메모를 서버에 동기화했습니다.", "Synced non-sensitive store memories to server.");
    return true;
  }
  // The server's own text is cut by characters, so a Korean message is not split in the middle of
  // a syllable.
  message = UiText("서버 동기화 실패 (HTTP ", "Server sync failed (HTTP ") + std::to_string(http.ResponseCode()) +
            "): " + FirstChars(TrimText(http.ResponseBody()), 120);
  return false;
}

}  // namespace varnel
