/*
 * Supplies the AI model policy from a cached server document and renews that cache in the
 * background. GetPolicy parses the cached text on each call and falls back to built-in values.
 * StartRefresh hands a shared TRefresh to a worker, Execute fills it from the server, and
 * ApplyRefresh writes the settings through the UI dispatcher. A failed or invalid answer leaves
 * the cached document as it was. Shutdown has to keep the dispatcher running while it waits,
 * because the worker may be waiting for ApplyRefresh.
 */
#include "backoffice/AiPolicyService.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/BackgroundWorker.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"

namespace varnel {

namespace {

using json = nlohmann::json;

// A policy document is a few hundred bytes.
constexpr size_t kMaxPolicyBytes = 256 * 1024;

// One refresh from start to end: StartRefresh fills BaseUrl and Etag before the worker exists,
// Execute fills the rest, and ApplyRefresh reads it while the worker waits. No lock is needed
// because these steps follow one another.
struct TRefresh {
  std::string BaseUrl;
  std::string Etag;
  int Status = 0;
  std::string Body;
  std::string ResponseEtag;
  std::string Error;
};

// Guards g_thread. The in-progress flag is atomic because the worker clears it without taking this
// lock.
std::mutex g_lock;
std::unique_ptr<TBackgroundWorker> g_thread;
std::atomic<bool> g_inProgress{false};

// A member of the wrong JSON type reads as its empty value.
std::string Text(const json& o, const char* name) {
  const auto it = o.find(name);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A whole number, or -1 when it is missing, not one or out of every range
// the policy uses (each caller then checks its own).
int64_t Number(const json& o, const char* name) {
  int64_t v = -1;
  std::string error;
  return ReadJsonInt64(o, name, 0, 1000000000, v, error) ? v : -1;
}

// Returns whether the profile is usable, but fills p as far as it can either way: a "maxTokens" of
// 40000 leaves MaxTokens at 0 and fails. The effort is required, while the response format may be
// empty.
bool ParseProfile(const json& o, TAiProfilePolicy& p) {
  p = TAiProfilePolicy{};
  if (!o.is_object()) return false;
  p.Model = TrimText(Text(o, "model"));
  const int64_t tokens = Number(o, "maxTokens");
  p.MaxTokens = tokens < 0 || tokens > 32768 ? 0 : static_cast<int32_t>(tokens);
  p.ReasoningEffort = LowerAscii(TrimText(Text(o, "reasoningEffort")));
  p.ResponseFormat = LowerAscii(TrimText(Text(o, "responseFormat")));
  return TAiPolicyService::IsValidModelName(p.Model) && tokens >= 1 && tokens <= 32768 &&
         TAiPolicyService::IsValidReasoningEffort(p.ReasoningEffort) &&
         (p.ResponseFormat.empty() || p.ResponseFormat == "json_object");
}

void ApplyRefresh(const TRefresh& r) {
  try {
    const std::string now = FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", NowLocal());
    TAiRuntimePolicy policy;
    // A 200 answer whose document does not validate falls through to the last branch and is logged
    // as rejected, so it never replaces a good cached copy.
    if (r.Status == 200 && TAiPolicyService::ParsePolicy(r.Body, policy)) {
      // The document and its entity tag are stored in one call because they belong together: a tag
      // from another document could draw a 304 that confirms the wrong cached text.
      SetAppSettings({"ai_policy_cache_json", "ai_policy_etag", "ai_policy_version", "ai_policy_synced_at"},
                     {r.Body, r.ResponseEtag, policy.PolicyVersion, now});
      LogLine("AiPolicyService: refreshed policy version=" + policy.PolicyVersion);
    } else if (r.Status == 304) {
      TServerSessionService::SetAppSetting("ai_policy_synced_at", now);
      LogLine("AiPolicyService: cached policy is current");
    } else if (!r.Error.empty()) {
      LogLine("AiPolicyService: refresh failed; cached policy retained. " + r.Error);
    } else {
      LogLine("AiPolicyService: refresh rejected HTTP " + std::to_string(r.Status));
    }
  } catch (const std::exception& e) {
    LogLine(std::string("AiPolicyService: could not apply refreshed policy. ") + e.what());
  }
  // Cleared only after the settings are written, so a following refresh starts with the new tag.
  // The catch above lets a failed write reach this line too.
  g_inProgress = false;
}

void Execute(const std::shared_ptr<TRefresh>& r, const TWorkerToken& token) {
  TServerHttpClient client;
  try {
    std::string url = TrimText(r->BaseUrl);
    while (!url.empty() && url.back() == '/') url.pop_back();
    client.SetRequestHeader("Accept", "application/json");
    const std::string tag = TrimText(r->Etag);
    // With no stored tag the request is unconditional, so the server is asked for the full
    // document.
    if (!tag.empty()) client.SetRequestHeader("If-None-Match", tag);
    client.ConnectTimeoutMs = 5000;
    client.IoTimeoutMs = 8000;
    client.MaxResponseBytes = kMaxPolicyBytes;
    client.Send("GET", url + "/api/public/ai-config", "", {200, 304, 400, 404, 429, 500, 502, 503, 504});
    r->Status = client.ResponseCode();
    r->Body = client.ResponseBody();
    r->ResponseEtag = TAiPolicyService::FindHeaderValue(client.ResponseHeaderLines(), "ETag");
  } catch (const std::exception& e) {
    // Body is still empty if Send threw, so ApplyRefresh cannot take a failed request for a new
    // policy.
    r->Status = client.ResponseCode();
    r->Error = e.what();
  }
  // Once stopped, the worker leaves without touching the settings. ApplyRefresh will not run, so
  // the flag has to be cleared here.
  if (token.Terminated()) {
    g_inProgress = false;
    return;
  }
  // The worker waits here until ApplyRefresh has run, which keeps the captured reference valid.
  UiDispatcher().SendSync([&] { ApplyRefresh(*r); });
}

}  // namespace

// These values keep the same limits ParsePolicy sets for a server document, for example a lifetime
// of 86400 seconds within 60 to 604800.
TAiRuntimePolicy TAiPolicyService::DefaultPolicy() {
  TAiRuntimePolicy p;
  p.SchemaVersion = 1;
  p.PolicyVersion = "bundled-solar-pro4-v1";
  p.Routing = {"solar-pro4", 300, "minimal", "json_object"};
  p.Summary = {"solar-pro4", 1200, "minimal", ""};
  p.CacheTtlSeconds = 86400;
  p.Valid = true;
  return p;
}

// Accepts 1 to 120 ASCII letters, digits, '-', '.', ':' and '_'. A name with a space or a slash
// fails.
bool TAiPolicyService::IsValidModelName(const std::string& model) {
  if (model.empty() || model.size() > 120) return false;
  for (char c : model) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool TAiPolicyService::IsValidReasoningEffort(const std::string& effort) {
  return effort == "minimal" || effort == "low" || effort == "medium" || effort == "high" || effort == "none";
}

std::string TAiPolicyService::FindHeaderValue(const std::vector<std::string>& headerLines, const std::string& name) {
  return FindResponseHeader(headerLines, name);
}

// On false the policy may be partly filled, so callers must go by the result or by Valid.
bool TAiPolicyService::ParsePolicy(const std::string& text, TAiRuntimePolicy& policy) {
  policy = TAiRuntimePolicy{};
  if (TrimText(text).empty()) return false;
  try {
    json doc;
    std::string error;
    if (!TryParseJsonInput(text, doc, error, {kMaxPolicyBytes, 64}) || !doc.is_object()) return false;
    const int64_t schema = Number(doc, "schemaVersion");
    const int64_t ttl = Number(doc, "cacheTtlSeconds");
    policy.SchemaVersion = schema == 1 ? 1 : 0;
    policy.PolicyVersion = TrimText(Text(doc, "policyVersion"));
    // A lifetime outside one minute to seven days becomes 0, which the check below treats as
    // invalid: 30 gives 0 and rejects the document, 3600 is kept.
    policy.CacheTtlSeconds = ttl >= 60 && ttl <= 604800 ? static_cast<int32_t>(ttl) : 0;
    const auto profiles = doc.find("profiles");
    bool valid = schema == 1 && !policy.PolicyVersion.empty() && policy.PolicyVersion.size() <= 120 &&
                 policy.CacheTtlSeconds != 0 && profiles != doc.end() && profiles->is_object();
    if (valid) {
      const auto routing = profiles->find("routing");
      const auto summary = profiles->find("summary");
      valid = routing != profiles->end() && ParseProfile(*routing, policy.Routing);
      // Both profiles must pass. Summary is not parsed once routing has failed and then keeps its
      // empty defaults.
      valid = valid && summary != profiles->end() && ParseProfile(*summary, policy.Summary);
    }
    policy.Valid = valid;
    return valid;
  } catch (const std::exception&) {
    policy = TAiRuntimePolicy{};
    return false;
  }
}

TAiRuntimePolicy TAiPolicyService::GetPolicy() {
  TAiRuntimePolicy policy;
  if (ParsePolicy(TServerSessionService::GetAppSetting("ai_policy_cache_json"), policy)) return policy;
  return DefaultPolicy();
}

void TAiPolicyService::StartRefresh() {
  // Holding the lock across the check and the start keeps two callers from both seeing no refresh
  // and replacing each other's worker.
  std::lock_guard<std::mutex> g(g_lock);
  if (g_inProgress) return;
  g_inProgress = true;
  auto r = std::make_shared<TRefresh>();
  r->Etag = TServerSessionService::GetAppSetting("ai_policy_etag");
  r->BaseUrl = TServerSessionService::GetServerBaseUrl();
  try {
    // The previous thread has ended its work; freeing it only joins its end.
    g_thread.reset();
    g_thread = std::make_unique<TBackgroundWorker>([r](const TWorkerToken& token) { Execute(r, token); });
  } catch (const std::exception& e) {
    g_thread.reset();
    g_inProgress = false;
    LogLine(std::string("AiPolicyService: could not start background refresh. ") + e.what());
  }
}

bool TAiPolicyService::RefreshInProgress() { return g_inProgress; }

void TAiPolicyService::Shutdown() {
  std::unique_ptr<TBackgroundWorker> thread;
  {
    std::lock_guard<std::mutex> g(g_lock);
    // Moved out so that the wait runs without the lock.
    thread = std::move(g_thread);
  }
  // Pending UI calls are processed during the wait. Without that, a worker inside SendSync would
  // wait for this thread while this thread waits for the worker.
  if (thread && !StopWorkerBounded(thread, 1000, 50, [] { UiDispatcher().ProcessPending(); }))
    LogLine("AiPolicyService: shutdown wait timed out, abandoning thread");
  g_inProgress = false;
}

}  // namespace varnel
