#include "weborders/orders/WebOrderTickWorker.h"

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "core/AppLog.h"
#include "core/BackgroundWorker.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/WebOrderSnapshotDirty.h"
#include "weborders/orders/WebOrderCommandLoop.h"
#include "weborders/orders/WebOrderSnapshotPublisher.h"

namespace varnel {

namespace {

using json = nlohmann::json;
using C = TWebOrderConsumerService;

bool Current(int generation) { return !C::Stopping() && generation == C::WorkerGeneration(); }

std::string Text(const json& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? TrimText(it->get<std::string>()) : std::string();
}

void NoteRejection(int generation, const TWebOrderCredentials& creds, const std::string& error, bool& rejected) {
  if (!Current(generation) || !SameTextAscii(error, "main_credential_invalid")) return;
  rejected = true;
  C::HandleMainCredentialRejected(creds);
}

void RunTick(int generation, int flags, const TWorkerToken& token) {
  auto stop = [&] { return token.Terminated() || C::Stopping(); };
  TWebOrderPollBatch batch;
  batch.Generation = generation;
  batch.PollRequested = (flags & C::kTickPoll) != 0;
  bool prepared = false;
  std::string prepareError;
  std::optional<TWebOrderPublishWork> publish;
  try {
    UiDispatcher().SendSync([&] {
      if (!Current(generation)) {
        prepareError = "shutting_down";
      } else if (C::IsConsumerEnabled()) {
        batch.Credentials = TWebOrderCredentials::Capture();
        batch.PollAllowed = C::IsConsumerActive();
        prepared = true;
      } else {
        prepareError = "web_order_consumer_disabled";
      }
    });
    bool rejected = false;
    if (!stop() && prepared && batch.PollRequested) {
      TWebOrderCommandLoop::FetchPending(batch);
      const bool fetched = batch.PollSucceeded && batch.Fetched.is_array() && !batch.Fetched.empty();
      if (!stop() && (fetched || !batch.PollError.empty())) TWebOrderCommandLoop::ApplyPolledBatch(batch, stop);
      rejected = batch.CredentialRejected;
      if (!stop() && !rejected) TWebOrderCommandLoop::ReportCollectedResults(batch, stop);
      rejected = rejected || batch.CredentialRejected;
    }
    if (!stop() && prepared && !rejected && (flags & C::kTickPublish) && TWebOrderSnapshotDirty::IsDirty()) {
      publish.emplace(generation);
      publish->Credentials = batch.Credentials;
      TWebOrderSnapshotPublisher::RunBackgroundPublish(*publish, stop);
      const bool failed = (publish->Uploaded && !publish->Published) ||
                          (publish->Build.PhaseDone && !publish->Build.Built);
      if (!stop() && (publish->Uploaded || failed))
        UiDispatcher().SendSync([&] {
          if (Current(generation)) C::NotePublishOutcome(failed);
        });
      rejected = publish->CredentialRejected;
    }
    if (!stop() && prepared && !rejected && (flags & C::kTickMode)) {
      TWebOrderApiResult r;
      TWebOrderApiClient::GetMode(batch.Credentials.BaseUrl, batch.Credentials.AuthToken, r);
      const bool fetched = r.Ok && r.Data && r.Data->is_object();
      const std::string error =
          fetched ? std::string() : (r.ErrorMessage.empty() ? std::string("mode_refresh_failed") : r.ErrorMessage);
      if (!stop())
        UiDispatcher().SendSync([&] {
          if (!Current(generation)) return;
          if (fetched) {
            const json& d = *r.Data;
            std::string version = Text(d, "mode_version");
            if (version.empty()) {
              auto it = d.find("mode_version");
              version = it != d.end() && it->is_number_integer() ? std::to_string(it->get<int64_t>()) : "0";
            }
            TWebOrderSettingsService::SaveCachedModeState(Text(d, "active_mode"), Text(d, "target_mode"), version);
          } else {
            LogLine("WebOrder heartbeat mode: " + error);
            NoteRejection(generation, batch.Credentials, error, rejected);
          }
        });
    }
    if (!prepared && prepareError != "web_order_consumer_disabled" && prepareError != "shutting_down")
      LogLine("WebOrder worker prepare: " + prepareError);
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrder tick worker: ") + e.what());
  }
  UiDispatcher().SendSync([&] {
    if (publish) publish->Build.ReleaseParts();
    C::TickWorkerDone();
  });
}

}  // namespace

void InstallWebOrderTickWorker() {
  static std::once_flag once;
  std::call_once(once, [] { C::SetTickWorkerBody(RunTick); });
}

}  // namespace varnel
