/*
 * Records program starts locally and posts a "start" event to the back office from background
 * workers. ReportLaunch stamps the database, copies everything the post needs into one event
 * record and hands that copy to its worker, which posts anonymously and then, when signed in, a
 * second time with the token. ReportSignedInStart does the same on a second worker, with the
 * authenticated post alone. Both worker slots and the once-only flag sit behind one mutex.
 * Shutdown and ResetForTests move the workers out under that mutex and wait for them only after
 * releasing it.
 */
#include "backoffice/PosLaunchTelemetryService.h"

#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "backoffice/ServerApiClient.h"
#include "backoffice/ServerHttpClient.h"
#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/AppVersion.h"
#include "core/BackgroundWorker.h"
#include "core/Database.h"
#include "core/AppDbUtils.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr const char* kInstallIdKey = "telemetry_install_id";

std::mutex g_lock;
bool g_reported = false;
std::unique_ptr<TBackgroundWorker> g_startReport;
std::unique_ptr<TBackgroundWorker> g_signedInReport;

struct TRuntimeEvent {
  std::string BaseUrl;
  std::string Token;
  std::string InstallId;
  std::string Version;
  std::string Event;
  bool Authenticated = false;
  std::string TerminalId;
};

// One event with a plain client (no backup endpoint); logged, never raised.
void SendRuntimeEvent(const TRuntimeEvent& ev, int ioMs, int connectMs) {
  // A standard exception ends here, so a failed anonymous post in the launch worker does not keep
  // the authenticated one behind it from being tried.
  try {
    const std::string base = NormalizeBaseUrl(ev.BaseUrl);
    const std::string installId = TrimText(ev.InstallId);
    if (base.empty() || installId.empty()) return;
    const std::string url = base + (ev.Authenticated ? "/api/pos/runtime-event" : "/api/public/pos-runtime");
    nlohmann::ordered_json body;
    body["installId"] = installId;
    body["event"] = ev.Event;
    body["appCode"] = "varnel-ai";
    body["appVersion"] = ev.Version;
    body["platform"] = "win32-i386";
    if (ev.Authenticated && !ev.TerminalId.empty()) body["terminalId"] = ev.TerminalId;
    TServerHttpClient client;
    client.UseFailover = false;
    client.SetRequestHeader("Content-Type", "application/json");
    if (ev.Authenticated && !ev.Token.empty()) client.SetRequestHeader("Authorization", ev.Token);
    client.ConnectTimeoutMs = connectMs;
    client.IoTimeoutMs = ioMs;
    LogLine("PosRuntime: POST " + url + " event=" + ev.Event);
    client.Send("POST", url, body.dump(), {200, 201, 400, 401, 419, 429, 500, 502, 503});
    // The status code is only logged. Nothing in this function repeats a post that was refused.
    LogLine("PosRuntime: HTTP " + std::to_string(client.ResponseCode()));
  } catch (const std::exception& e) {
    LogLine(std::string("PosRuntime: ") + e.what());
  }
}

}  // namespace

std::string TPosLaunchTelemetryService::GetInstallId() {
  // A stored value of blanks only counts as no id, so a new one is made and written over it.
  std::string id = TrimText(TServerSessionService::GetAppSetting(kInstallIdKey));
  if (!id.empty()) return id;
  id = ReplaceAll(TAppId::NewId(), "-", "");
  TServerSessionService::SetAppSetting(kInstallIdKey, id);
  return id;
}

bool TPosLaunchTelemetryService::ReportLaunch() {
  {
    // The flag is set before any work is done. A launch that then finds no server address still
    // uses up the one attempt, and later calls return false.
    std::lock_guard<std::mutex> g(g_lock);
    if (g_reported) return false;
    g_reported = true;
  }
  const std::string installId = GetInstallId();
  const std::string now = TAppClock::NowIso();
  if (dmDatabase) {
    // The local stamp and the report are independent: a database error is logged and the event is
    // still sent.
    try {
      DbWrite([&] {
        TAppDbUtils::ExecBound(
            "UPDATE app_instance SET last_started_at = :last_started_at, updated_at = :updated_at WHERE "
            "app_instance_id = :app_instance_id",
            [&](TSqlQuery& q) {
              q.ParamByName("last_started_at").SetAsString(now);
              q.ParamByName("updated_at").SetAsString(now);
              q.ParamByName("app_instance_id").SetAsString(TStoreContextService::GetAppInstanceId());
            });
      });
    } catch (const std::exception& e) {
      LogLine(std::string("PosRuntime local stamp: ") + e.what());
    }
  }
  const std::string baseUrl = TServerSessionService::GetServerBaseUrl();
  if (installId.empty() || baseUrl.empty()) return false;
  // Everything the thread sends is read here, on the UI thread.
  TRuntimeEvent ev;
  ev.BaseUrl = baseUrl;
  ev.Token = TServerSessionService::GetAuthToken();
  ev.InstallId = installId;
  ev.Version = AppProductVersion;
  ev.Event = "start";
  ev.Authenticated = TServerSessionService::IsSignedIn();
  ev.TerminalId = TStoreContextService::GetTerminalId();
  std::lock_guard<std::mutex> g(g_lock);
  if (g_startReport) return false;
  // The lambda holds its own copy of the event, because the locals of this function are gone while
  // the worker is still sending.
  g_startReport = std::make_unique<TBackgroundWorker>([ev](const TWorkerToken&) {
    TRuntimeEvent anonymous = ev;
    // With this flag off, SendRuntimeEvent takes the public path and leaves out both the token and
    // the terminal id, although the copy still holds them.
    anonymous.Authenticated = false;
    SendRuntimeEvent(anonymous, 5000, 3000);
    if (ev.Authenticated && !TrimText(ev.Token).empty()) SendRuntimeEvent(ev, 5000, 3000);
  });
  return true;
}

bool TPosLaunchTelemetryService::ReportSignedInStart() {
  if (!TServerSessionService::IsSignedIn()) return false;
  TRuntimeEvent ev;
  ev.InstallId = GetInstallId();
  ev.BaseUrl = TServerSessionService::GetServerBaseUrl();
  // These are the checks SendRuntimeEvent would fail on as well; making them here avoids starting
  // a worker that has nothing to send.
  if (TrimText(ev.InstallId).empty() || NormalizeBaseUrl(ev.BaseUrl).empty()) return false;
  ev.Token = TServerSessionService::GetAuthToken();
  ev.Version = AppProductVersion;
  ev.Event = "start";
  ev.Authenticated = true;
  ev.TerminalId = TStoreContextService::GetTerminalId();
  // Sent on a worker: the sign-in it follows happened on the UI thread.
  std::lock_guard<std::mutex> g(g_lock);
  // A finished worker is replaced, so a later sign-in can report again. One still running turns
  // the new report down, since replacing it would make its destructor wait here on the UI thread.
  if (g_signedInReport && !g_signedInReport->Finished()) return false;
  g_signedInReport =
      std::make_unique<TBackgroundWorker>([ev](const TWorkerToken&) { SendRuntimeEvent(ev, 3000, 2000); });
  return true;
}

void TPosLaunchTelemetryService::Shutdown() {
  std::unique_ptr<TBackgroundWorker> report, signedIn;
  {
    std::lock_guard<std::mutex> g(g_lock);
    report = std::move(g_startReport);
    signedIn = std::move(g_signedInReport);
  }
  // The two waits follow each other, so a shutdown with both reports stuck takes about one second:
  // 500 ms and another 500 ms.
  if (report && !StopWorkerBounded(report, 500, 20))
    LogLine("PosRuntime: start-report left FreeOnTerminate on shutdown");
  if (signedIn && !StopWorkerBounded(signedIn, 500, 20))
    LogLine("PosRuntime: signed-in report left FreeOnTerminate on shutdown");
}

bool TPosLaunchTelemetryService::StartReportRunningForTests() {
  std::lock_guard<std::mutex> g(g_lock);
  return (g_startReport && !g_startReport->Finished()) || (g_signedInReport && !g_signedInReport->Finished());
}

void TPosLaunchTelemetryService::ResetForTests() {
  std::unique_ptr<TBackgroundWorker> report, signedIn;
  {
    std::lock_guard<std::mutex> g(g_lock);
    report = std::move(g_startReport);
    signedIn = std::move(g_signedInReport);
    // Clearing the flag together with both slots lets ReportLaunch run in full again.
    g_reported = false;
  }
  report.reset();  // waits for it
  signedIn.reset();
}

}  // namespace varnel
