/*
 * Asks the server whether a newer program version or notices exist and holds the answer until
 * someone collects it. TAppUpdateClient does the blocking part: it builds the address, sends the
 * request and reads the manifest into a result. TAppUpdateCheckService runs that on one worker at
 * a time, and RunCheck decides whether the outcome is worth publishing. Callers then poll
 * TakeResult, which gives out a published result once. The worker, the flags and the pending
 * result share one lock.
 */
#include "backoffice/AppUpdateClient.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "core/AppLog.h"
#include "core/JsonInput.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/StrUtils.h"
#include "core/UrlParts.h"
#include "core/ValueLimits.h"
#include "i18n/UserErrorText.h"

namespace varnel {

namespace {

constexpr size_t kMaxUpdateVersionChars = 32;

using json = nlohmann::json;

// A manifest is small; anything larger is not one.
constexpr size_t kMaxManifestBytes = 1024 * 1024;

// A manifest value as text: a number gives its text, missing or null gives empty.
std::string ValueText(const json& obj, const char* name) {
  const auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  // A boolean, array or object is an error rather than empty text. The exception leaves
  // CheckForUpdate as well, and RunCheck turns it into a failed result.
  throw std::runtime_error(std::string("Invalid update manifest value ") + name);
}

// Returns 0 for text that is no usable size. The largest 64-bit value, 18446744073709551615, has
// 20 digits, hence the length limit; twenty nines pass that test, but stoull throws and the result
// is again 0. The digit test matters because stoull alone would accept "-1" and wrap it to a huge
// number.
uint64_t ParseSize(const std::string& text) {
  // Digits only (no sign, no blanks), and no more than a 64-bit number holds.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  try {
    size_t used = 0;
    const unsigned long long v = std::stoull(text, &used);
    return used == text.size() ? static_cast<uint64_t>(v) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// Fills r from the "release" and "policy" objects and returns whether the manifest is usable. With
// allowEmpty, a missing or null release is a good answer and sets NoRelease, even without a
// policy. On false, ErrorText says why, though some fields may already be filled.
bool ParseRelease(const json& manifest, bool allowEmpty, TAppUpdateCheckResult& r) {
  const auto rel = manifest.find("release");
  const auto pol = manifest.find("policy");
  if (allowEmpty && (rel == manifest.end() || rel->is_null())) {
    r.NoRelease = true;
    return true;
  }
  if (rel == manifest.end() || !rel->is_object() || pol == manifest.end() || !pol->is_object()) {
    r.ErrorText = "Invalid update manifest";
    return false;
  }
  r.ReleaseId = ValueText(*rel, "id");
  r.Version = ValueText(*rel, "version");
  r.DownloadUrl = ValueText(*rel, "downloadUrl");
  r.PackageSize = ParseSize(ValueText(*rel, "packageSize"));
  r.Sha256 = LowerAscii(ValueText(*rel, "sha256"));
  r.PublisherThumbprint = UpperAscii(ValueText(*rel, "publisherThumbprint"));
  r.Signature = ValueText(*rel, "signature");
  r.SignatureKeyId = ValueText(*rel, "signatureKeyId");
  // Shown to the operator as they are: only printable text, no bidirectional controls.
  r.ReleaseNotes = PrintableDisplayText(ValueText(*rel, "releaseNotes"), true);
  // Only "required", in any letter case, makes the update mandatory. A missing or unknown mode
  // counts as optional.
  r.UpdateMode = LowerAscii(ValueText(*pol, "updateMode")) == "required" ? "required" : "optional";
  r.MinimumSupportedVersion = ValueText(*pol, "minimumSupportedVersion");
  // The version is shown in the install prompts and kept with the notes.
  if (IsUpdateReleaseId(r.ReleaseId) && !r.Version.empty() && IsPrintableText(r.Version, kMaxUpdateVersionChars) &&
      !r.DownloadUrl.empty()) {
    r.NoRelease = false;
    return true;
  }
  r.ErrorText = "Incomplete update manifest";
  return false;
}

}  // namespace

// Digits only, and not empty. A manifest may give the id as a number or as text, so 42 and "42"
// both pass, while -1 and 4.5 fail.
bool IsUpdateReleaseId(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string AppUpdateUserAgent() { return std::string("Varnel AI/") + AppProductVersion; }

// Blank arguments get defaults, and each text value is percent-encoded, so a space or '&' in it
// cannot break the query. App code and role are lowercased but the channel keeps its case.
std::string TAppUpdateClient::BuildCheckUrl(const std::string& baseUrl, const std::string& storeId,
                                            const std::string& appCode, const std::string& channel,
                                            const std::string& currentVersion, int32_t manifestSchema,
                                            const std::string& terminalRole) {
  std::string app = LowerAscii(TrimText(appCode));
  if (app.empty()) app = "varnel-ai";
  std::string ch = TrimText(channel);
  if (ch.empty()) ch = "rls";
  std::string version = TrimText(currentVersion);
  if (version.empty()) version = AppProductVersion;
  const int32_t schema = manifestSchema < 1 ? 1 : manifestSchema;
  std::string role = LowerAscii(TrimText(terminalRole));
  if (role.empty()) role = "main";
  // The shorter and hyphenated spellings become the one sent to the server: " Sub " is trimmed and
  // lowercased to "sub" and goes out as "order_sub".
  if (role == "sub" || role == "order-sub") role = "order_sub";

  std::string url = TrimText(baseUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += "/api/pos-updates/check?appCode=" + PercentEncode(app) + "&platform=" + PercentEncode(kAppUpdatePlatform) +
         "&channel=" + PercentEncode(ch) + "&currentVersion=" + PercentEncode(version) +
         "&manifestSchema=" + std::to_string(schema) + "&terminalRole=" + PercentEncode(role);
  const std::string store = TrimText(storeId);
  // A blank store id is left out altogether rather than sent as an empty parameter.
  if (!store.empty()) url += "&storeId=" + PercentEncode(store);
  return url;
}

void TAppUpdateClient::CheckForUpdate(const std::string& baseUrl, const std::string& storeId, const std::string& etag,
                                      const std::string& appCode, const std::string& channel,
                                      const std::string& currentVersion, int32_t manifestSchema,
                                      const std::string& terminalRole, TAppUpdateCheckResult& result) {
  // Starts from a clean result, so nothing from an earlier check survives the early returns below.
  result = TAppUpdateCheckResult{};
  // Repeats the default BuildCheckUrl applies, because the result also reports the app code. The
  // two must stay the same.
  std::string app = LowerAscii(TrimText(appCode));
  if (app.empty()) app = "varnel-ai";
  const int32_t schema = manifestSchema < 1 ? 1 : manifestSchema;
  const std::string url = BuildCheckUrl(baseUrl, storeId, appCode, channel, currentVersion, manifestSchema, terminalRole);

  TServerHttpClient http;
  http.ConnectTimeoutMs = 10000;
  http.IoTimeoutMs = 25000;
  http.MaxResponseBytes = kMaxManifestBytes;
  http.SetRequestHeader("User-Agent", AppUpdateUserAgent());
  http.SetRequestHeader("Accept", "application/json");
  const std::string tag = TrimText(etag);
  if (!tag.empty()) http.SetRequestHeader("If-None-Match", tag);
  std::string body;
  try {
    http.Send("GET", url, "", {200, 204, 304, 400, 429, 500, 502, 503});
    result.HttpStatus = http.ResponseCode();
    result.ETag = FindResponseHeader(http.ResponseHeaderLines(), "ETag");
    body = http.ResponseBody();
  } catch (const std::exception& e) {
    // The status is kept beside the error text, since RunCheck logs both.
    result.HttpStatus = http.ResponseCode();
    result.ErrorText = LoggedRequestFailureText("AppUpdateCheck", e);
    return;
  }

  // 204 and 304 carry no manifest, so the schema reported for them is the one that was asked for.
  // Only 200 goes on to parsing.
  switch (result.HttpStatus) {
    case 204:
      result.Success = result.NoRelease = true;
      result.ManifestSchemaVersion = schema;
      return;
    case 304:
      result.Success = result.NotModified = true;
      result.ManifestSchemaVersion = schema;
      return;
    case 200:
      break;
    default:
      result.ErrorText = "Update check failed (HTTP " + std::to_string(result.HttpStatus) + ")";
      return;
  }
  json manifest;
  std::string error;
  // A body that is no JSON object throws instead of setting ErrorText, so a direct caller has to
  // be ready to catch.
  if (!TryParseJsonInput(body, manifest, error, {kMaxManifestBytes, 64}) || !manifest.is_object())
    throw std::runtime_error("Update manifest is not a JSON object");
  // A schema number that is not a whole 32-bit number is no schema we know.
  int schemaVersion = 0;
  // A missing number is allowed here but leaves 0, which ends in the unsupported branch below.
  if (!ReadJsonInt(manifest, "schemaVersion", INT32_MIN, INT32_MAX, schemaVersion, error, TJsonNeed::Optional))
    schemaVersion = 0;
  result.ManifestSchemaVersion = schemaVersion;
  result.AppCode = app;
  result.Platform = kAppUpdatePlatform;
  // Schema 1 must carry a release. Schema 2 may come with notices alone, so its release is
  // optional.
  if (result.ManifestSchemaVersion == 1) {
    result.Success = ParseRelease(manifest, false, result);
  } else if (result.ManifestSchemaVersion == 2) {
    const auto notices = manifest.find("notices");
    if (notices != manifest.end() && notices->is_array()) {
      result.NoticesJson = notices->dump();
      // An empty array is still copied as "[]" but does not count as having notices, so it cannot
      // cause a publish by itself.
      result.HasNotices = !notices->empty();
    }
    result.Success = ParseRelease(manifest, true, result);
  } else {
    result.ErrorText = "Unsupported update manifest schema";
  }
}

namespace {

// Guards the four variables below. The worker takes it only for its last step, after the network
// work is done.
std::mutex g_checkLock;
bool g_checkRunning = false;
bool g_checkReady = false;
TAppUpdateCheckResult g_checkPending;
std::unique_ptr<TBackgroundWorker> g_checkWorker;  // the last check; finished unless running

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

void RunCheck(const std::string& baseUrl, const std::string& storeId, uint8_t kind, bool force,
              const std::string& etag, const std::string& role) {
  LogLine("AppUpdateCheck: started kind=" + std::to_string(kind) + " force=" + TrueFalse(force));
  TAppUpdateCheckResult r;
  try {
    // The blank channel and version take the defaults in BuildCheckUrl, so the server sees this
    // program's own version. The 2 asks for the schema that can carry notices.
    TAppUpdateClient::CheckForUpdate(baseUrl, storeId, etag, "varnel-ai", "", "", 2, role, r);
  } catch (const std::exception& e) {
    // Drops whatever was filled in before the exception, so a half-read release cannot be
    // published.
    r = TAppUpdateCheckResult{};
    r.ErrorText = UserErrorText(e);
    LogLine(std::string("AppUpdateCheck: exception ") + e.what());
  }
  r.Force = force;
  r.CheckKind = kind;
  bool publish = false;
  if (!r.Success) {
    LogLine("AppUpdateCheck: failed HTTP=" + std::to_string(r.HttpStatus) + " message=" + r.ErrorText);
    // A failure is published only for a forced check. Otherwise it is just logged, and an earlier
    // result not yet taken stays in place.
    publish = force;
  } else if (r.NotModified) {
    LogLine("AppUpdateCheck: not modified");
    publish = true;
  } else if (r.NoRelease) {
    LogLine(std::string("AppUpdateCheck: no published release notices=") + TrueFalse(r.HasNotices));
    publish = force || r.HasNotices;
  } else if (force || CompareAppVersions(r.Version, AppProductVersion) > 0) {
    LogLine("AppUpdateCheck: release=" + r.ReleaseId + " assigned=" + r.Version + " current=" + AppProductVersion +
            " mode=" + r.UpdateMode + " notices=" + TrueFalse(r.HasNotices));
    publish = true;
  } else {
    LogLine("AppUpdateCheck: assigned version is not newer assigned=" + r.Version + " current=" +
            AppProductVersion + " notices=" + TrueFalse(r.HasNotices));
    if (r.HasNotices) {
      publish = true;
      // The notices are worth showing but the release is not, so the result is turned into one
      // without a release. Mode, size and signature fields keep their values, so readers must go
      // by NoRelease.
      r.NoRelease = true;
      r.ReleaseId.clear();
      r.Version.clear();
      r.DownloadUrl.clear();
    }
  }
  // The result and the end of the run change under one lock, so a caller that sees Running() turn
  // false after a published check finds its result ready.
  std::lock_guard<std::mutex> g(g_checkLock);
  if (publish) {
    g_checkPending = r;
    g_checkReady = true;
  }
  g_checkRunning = false;
}

}  // namespace

// Returns false without starting anything while a check runs. Failure to create the worker is
// passed on as an exception after the flag is lowered, so a later call can try again.
bool TAppUpdateCheckService::Start(const std::string& baseUrl, const std::string& storeId, uint8_t checkKind,
                                   bool force, const std::string& etag, const std::string& terminalRole) {
  std::lock_guard<std::mutex> g(g_checkLock);
  if (g_checkRunning) return false;
  g_checkRunning = true;
  try {
    // The previous thread has left its body; freeing it only joins its end.
    g_checkWorker.reset();
    // The arguments are captured by value because the worker outlives this call and the caller's
    // strings.
    g_checkWorker = std::make_unique<TBackgroundWorker>(
        [=](const TWorkerToken&) { RunCheck(baseUrl, storeId, checkKind, force, etag, terminalRole); });
  } catch (...) {
    g_checkRunning = false;
    throw;
  }
  return true;
}

// Gives out each published result once and returns false until the next one. A newer result
// replaces one that was not taken.
bool TAppUpdateCheckService::TakeResult(TAppUpdateCheckResult& result) {
  std::lock_guard<std::mutex> g(g_checkLock);
  if (!g_checkReady) return false;
  result = g_checkPending;
  g_checkReady = false;
  return true;
}

bool TAppUpdateCheckService::Running() {
  std::lock_guard<std::mutex> g(g_checkLock);
  return g_checkRunning;
}

void TAppUpdateCheckService::Shutdown() {
  std::unique_ptr<TBackgroundWorker> worker;
  {
    std::lock_guard<std::mutex> g(g_checkLock);
    // The worker is moved out and waited for without the lock, because RunCheck needs that lock to
    // finish.
    worker = std::move(g_checkWorker);
  }
  if (worker && !StopWorkerBounded(worker, 1000, 50))
    LogLine("AppUpdateCheck: shutdown wait timed out, abandoning update check thread");
  std::lock_guard<std::mutex> g(g_checkLock);
  // Lowered here as well, since an abandoned worker may not have reached its own last step.
  g_checkRunning = false;
}

// Clears only the pending result. A running check is not stopped and can still publish afterwards.
void TAppUpdateCheckService::ResetForTests() {
  std::lock_guard<std::mutex> g(g_checkLock);
  g_checkReady = false;
  g_checkPending = TAppUpdateCheckResult{};
}

}  // namespace varnel
