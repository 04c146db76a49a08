// Guest QR settings, kept locally and mirrored to the back office's guest
// settings, and the fixed table QR codes made for every table in one run.
#include <nlohmann/json.hpp>

#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "tables/TableLayoutRepository.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {

namespace {

using json = nlohmann::json;
using G = TGuestQrOrderService;

// These settings are kept as text. The switches hold "1" or "0", while the policy and the decline
// default hold one of the fixed codes that the parsing below accepts. The policy and the first
// three switches mirror the back office, so they are written from its reply or after it has
// agreed. The decline default and the repeat sound are written locally without a call.
constexpr const char* kFixedEnabled = "web_order_guest_fixed_enabled";
constexpr const char* kFixedPolicy = "web_order_guest_fixed_policy";
constexpr const char* kPaused = "web_order_guest_orders_paused";
constexpr const char* kFirstApproval = "web_order_guest_first_approval";
constexpr const char* kDeclineDefault = "web_order_guest_decline_default";
constexpr const char* kRepeatSound = "web_order_guest_repeat_sound";

// Only "1", after trimming, counts as on; an empty value or "true" reads as off.
bool On(const char* key) { return TrimText(TServerSessionService::GetAppSetting(key)) == "1"; }
const char* Flag(bool on) { return on ? "1" : "0"; }

// The match is exact, so callers trim and lower-case the code first.
bool IsDeclineCode(const std::string& code) { return code == "sold_out" || code == "not_now" || code == "ask_staff"; }

// A missing key or a value of another type, such as 1 or "true", reads as false. The type is
// checked before get<bool>, which throws on anything that is not a boolean.
bool BoolOf(const json& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->is_boolean() && it->get<bool>();
}

// The separator goes in only when something is already there, so "A" followed by "B" gives "A, B"
// with no stray comma.
void Append(std::string& names, const std::string& name) {
  if (!names.empty()) names += ", ";
  names += name;
}

}  // namespace

bool TGuestQrOrderService::IsFixedQrEnabled() { return On(kFixedEnabled); }
bool TGuestQrOrderService::AreGuestOrdersPaused() { return On(kPaused); }
bool TGuestQrOrderService::IsFirstOrderApprovalEnabled() { return On(kFirstApproval); }

// Case and outer blanks are ignored, so " Direct " gives Direct. Empty or unknown text falls back
// to Approve, the policy under which staff confirm each order.
TGuestFixedOrderPolicy TGuestQrOrderService::ParseFixedOrderPolicy(const std::string& text) {
  const std::string t = TrimText(text);
  if (SameTextAscii(t, "direct")) return TGuestFixedOrderPolicy::Direct;
  if (SameTextAscii(t, "open_only")) return TGuestFixedOrderPolicy::OpenOnly;
  return TGuestFixedOrderPolicy::Approve;
}

TGuestFixedOrderPolicy TGuestQrOrderService::GetFixedOrderPolicy() {
  return ParseFixedOrderPolicy(TServerSessionService::GetAppSetting(kFixedPolicy));
}

// The inverse of ParseFixedOrderPolicy. The codes in both must stay the same, because they are
// stored locally and sent to the back office.
std::string TGuestQrOrderService::FixedOrderPolicyCode(TGuestFixedOrderPolicy policy) {
  switch (policy) {
    case TGuestFixedOrderPolicy::Direct:
      return "direct";
    case TGuestFixedOrderPolicy::OpenOnly:
      return "open_only";
    default:
      return "approve";
  }
}

std::string TGuestQrOrderService::FixedOrderPolicyLabel(TGuestFixedOrderPolicy policy) {
  switch (policy) {
    case TGuestFixedOrderPolicy::Direct:
      return UiText("바로 접수", "Receive at once");
    case TGuestFixedOrderPolicy::OpenOnly:
      return UiText("열린 테이블만", "Open tables only");
    default:
      return UiText("직원 확인 후 접수", "Staff confirms first");
  }
}

// The stored value is checked again on reading, so unknown text in the settings comes back as
// empty, meaning choose each time.
std::string TGuestQrOrderService::GetDeclineDefault() {
  const std::string code = LowerAscii(TrimText(TServerSessionService::GetAppSetting(kDeclineDefault)));
  return IsDeclineCode(code) ? code : std::string();
}

// The code is normalised before the check: " Sold_Out " is stored as "sold_out", while "other"
// clears the default.
void TGuestQrOrderService::SetDeclineDefault(const std::string& code) {
  const std::string c = LowerAscii(TrimText(code));
  TServerSessionService::SetAppSetting(kDeclineDefault, IsDeclineCode(c) ? c : std::string());
}

void TGuestQrOrderService::SetRepeatSoundEnabled(bool on) { TServerSessionService::SetAppSetting(kRepeatSound, Flag(on)); }

std::string TGuestQrOrderService::DeclineReasonLabel(const std::string& code) {
  const std::string c = TrimText(code);
  if (SameTextAscii(c, "sold_out")) return UiText("품절", "Sold out");
  if (SameTextAscii(c, "not_now")) return UiText("지금 불가", "Not now");
  if (SameTextAscii(c, "ask_staff")) return UiText("직원 주문", "Ask staff");
  return UiText("그때마다 고르기", "Choose each time");
}

// Clears the error first, so it is empty on success. The 403 passed here does not affect the text,
// because GuestQrErrorText matches this code before it looks at the status.
bool TGuestQrOrderService::RequireMainCredential(std::string& error) {
  error.clear();
  if (TWebOrderSettingsService::HasValidMainToken() && TServerSessionService::IsSignedIn()) return true;
  error = GuestQrErrorText("main_credential_required", 403);
  return false;
}

// The presence of "fixed_qr_enabled" is what marks the reply as a settings object, and it is
// tested before the first write so that a foreign reply changes nothing. After that all four
// mirrored settings are overwritten: a switch missing from the reply is stored as "0" and a
// missing policy as "approve".
bool TGuestQrOrderService::ApplyGuestSettingsResponse(const std::optional<nlohmann::json>& data) {
  if (!data || !data->is_object() || !data->contains("fixed_qr_enabled")) return false;
  const json& d = *data;
  TServerSessionService::SetAppSetting(kFirstApproval, Flag(BoolOf(d, "first_order_approval")));
  TServerSessionService::SetAppSetting(kFixedEnabled, Flag(BoolOf(d, "fixed_qr_enabled")));
  TServerSessionService::SetAppSetting(kPaused, Flag(BoolOf(d, "orders_paused")));
  auto policy = d.find("fixed_order_policy");
  const std::string text = policy != d.end() && policy->is_string() ? policy->get<std::string>() : std::string();
  // Parsing and encoding again stores only a known code: "DIRECT" becomes "direct", and a policy
  // that is not a string becomes "approve".
  TServerSessionService::SetAppSetting(kFixedPolicy, FixedOrderPolicyCode(ParseFixedOrderPolicy(text)));
  return true;
}

// The shared path of the single-setting pushes. The local settings change only from the server's
// reply, so a refused or unanswered push leaves them as they were. Blocks on the network.
bool TGuestQrOrderService::PushGuestSettings(const std::string& body, std::string& error) {
  if (!RequireMainCredential(error)) return false;
  const TWebOrderCredentials c = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::PostGuestSettings(c.BaseUrl, c.AuthToken, r, body, c.MainToken);
  if (!r.Ok) {
    error = GuestQrErrorText(r.ErrorCode, r.HttpStatus);
    LogLine("GuestQr: settings failed http=" + std::to_string(r.HttpStatus) + " code=" + r.ErrorCode);
    return false;
  }
  // A successful reply without the settings object is reported as a server that does not support
  // guest ordering yet, and nothing is stored.
  if (!ApplyGuestSettingsResponse(r.Data)) {
    error = GuestQrErrorText("endpoint_not_found", 404);
    return false;
  }
  return true;
}

// Same checks and same storing as a push, but it sends no change. On failure the last stored
// settings stay in use.
bool TGuestQrOrderService::PullGuestSettings(std::string& error) {
  if (!RequireMainCredential(error)) return false;
  const TWebOrderCredentials c = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::GetGuestSettings(c.BaseUrl, c.AuthToken, r, c.MainToken);
  if (!r.Ok) {
    error = GuestQrErrorText(r.ErrorCode, r.HttpStatus);
    return false;
  }
  if (!ApplyGuestSettingsResponse(r.Data)) {
    error = GuestQrErrorText("endpoint_not_found", 404);
    return false;
  }
  return true;
}

// Sends this one key only, yet the reply refreshes all mirrored settings. The other two pushes
// below work the same way.
bool TGuestQrOrderService::PushFixedQrEnabled(bool on, std::string& error) {
  return PushGuestSettings(json{{"fixed_qr_enabled", on}}.dump(), error);
}
bool TGuestQrOrderService::PushFixedOrderPolicy(TGuestFixedOrderPolicy policy, std::string& error) {
  return PushGuestSettings(json{{"fixed_order_policy", FixedOrderPolicyCode(policy)}}.dump(), error);
}
bool TGuestQrOrderService::PushOrdersPaused(bool paused, std::string& error) {
  return PushGuestSettings(json{{"orders_paused", paused}}.dump(), error);
}

bool TGuestQrOrderService::SetGuestQrEnabled(bool on, std::string& error) {
  error.clear();
  if (on) {
    TServerSessionService::SetAppSetting("web_order_guest_qr_enabled", "1");
    // The pull's error goes into a local string because turning on succeeds even without a
    // connection or credentials. The caller's error stays empty.
    std::string ignored;
    PullGuestSettings(ignored);
    return true;
  }
  // The same conditions as RequireMainCredential, tested directly because missing credentials are
  // no error here: the server steps are skipped and guest QR is still turned off locally.
  if (TWebOrderSettingsService::HasValidMainToken() && TServerSessionService::IsSignedIn()) {
    // The fixed QR goes off before the links are revoked. If either step fails, the main switch
    // stays "1" and the approval queue is kept, so the cashier can try again. When only the
    // revoking fails, the fixed QR setting has already been stored as the server returned it.
    if (!PushFixedQrEnabled(false, error)) return false;
    const TWebOrderCredentials c = TWebOrderCredentials::Capture();
    TWebOrderApiResult r;
    TWebOrderApiClient::RevokeGuestLinks(c.BaseUrl, c.AuthToken, r, std::string(), c.MainToken);
    // A 404 does not hold up turning off; any other failure does.
    if (!r.Ok && r.HttpStatus != 404) {
      error = GuestQrErrorText(r.ErrorCode, r.HttpStatus);
      LogLine("GuestQr: revoke failed http=" + std::to_string(r.HttpStatus) + " code=" + r.ErrorCode);
      return false;
    }
  }
  TServerSessionService::SetAppSetting("web_order_guest_qr_enabled", "0");
  ClearQueue();
  return true;
}

// Uses its own call instead of PushGuestSettings. The reply's body is not read, so the requested
// value itself is stored once the server has accepted it.
bool TGuestQrOrderService::SetFirstOrderApproval(bool on, std::string& error) {
  if (!RequireMainCredential(error)) return false;
  const TWebOrderCredentials c = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::SetGuestFirstOrderApproval(c.BaseUrl, c.AuthToken, r, on, c.MainToken);
  if (!r.Ok) {
    error = GuestQrErrorText(r.ErrorCode, r.HttpStatus);
    LogLine("GuestQr: set first-order approval failed http=" + std::to_string(r.HttpStatus) + " code=" +
            r.ErrorCode);
    return false;
  }
  TServerSessionService::SetAppSetting(kFirstApproval, Flag(on));
  return true;
}

// Does not check the credentials itself; RunFixedQrBatch does that once before its loop. The
// status and code are handed back raw, because the batch decides from them whether to go on.
bool TGuestQrOrderService::CreateFixedLink(const std::string& tableId, bool regenerate, int& status,
                                           std::string& code, bool& reused) {
  reused = false;
  const TWebOrderCredentials c = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::CreateFixedGuestLink(c.BaseUrl, c.AuthToken, r, regenerate, tableId, c.MainToken);
  status = r.HttpStatus;
  code = r.ErrorCode;
  if (!r.Ok) return false;
  const bool hasUrl = r.Data && r.Data->is_object() && r.Data->contains("url") && (*r.Data)["url"].is_string() &&
                      !TrimText((*r.Data)["url"].get<std::string>()).empty();
  // Success without a usable link counts as a failure. The status stays that of the successful
  // reply, for example 200, so the batch counts the table as failed and goes on to the next one.
  if (!hasUrl) {
    code = "empty_url";
    return false;
  }
  reused = BoolOf(*r.Data, "reused");
  return true;
}

// Makes one blocking call per table. Each table tried ends up as created, unchanged, failed or the
// one the run stopped at, and the counts feed DescribeFixedQrBatch.
bool TGuestQrOrderService::RunFixedQrBatch(bool regenerate, TGuestFixedQrBatch& batch, std::string& error) {
  batch = TGuestFixedQrBatch{};
  if (!RequireMainCredential(error)) return false;
  if (!IsFixedQrEnabled()) {
    error = GuestQrErrorText("guest_fixed_qr_disabled", 403);
    return false;
  }
  TTableLayoutRepository layouts;
  bool stopped = false;
  for (const TTableLayoutInfo& layout : layouts.ListLayouts(TStoreContextService::GetStoreId())) {
    for (const TTableInfo& table : layouts.ListTables(layout.LayoutId)) {
      ++batch.Total;
      int status = 0;
      std::string code;
      bool reused = false;
      if (CreateFixedLink(table.TableId, regenerate, status, code, reused)) {
        ++(reused ? batch.Unchanged : batch.Created);
        continue;
      }
      LogLine(FormatSafe("GuestQr: fixed QR failed table=%s http=%d code=%s", {table.TableId, status, code}));
      // Tested before the status, because the table still has a working code: whatever status
      // comes with it, the run must neither stop nor count the table as failed.
      if (SameTextAscii(TrimText(code), "guest_fixed_code_unreadable")) {
        ++batch.Unchanged;
        Append(batch.UnreadableNames, table.TableName);
      } else if (status == 0 || status == 401 || status == 403 || status == 404) {
        // No answer, a refused sign-in or a missing endpoint would most likely hit the following
        // tables too, so the run ends here instead of repeating the error for each.
        batch.StopNote = GuestQrErrorText(code, status);
        stopped = true;
        break;
      } else {
        ++batch.Failed;
        Append(batch.FailedNames, table.TableName);
      }
    }
    // The break above leaves only the tables of one layout; this one ends the run.
    if (stopped) break;
  }
  if (batch.Total == 0) {
    error = UiText("테이블이 없습니다. 테이블을 먼저 만드세요.", "There is no table. Make the tables first.");
    return false;
  }
  // A run stopped at its first table has nothing to show, so the stop note becomes the error. If 3
  // tables were done before the stop, the result is true and the note stays in the batch for the
  // summary.
  if (stopped && batch.Created + batch.Unchanged == 0) {
    error = batch.StopNote;
    return false;
  }
  TWebOrderConsumerService::RequestPublishIfDirty();
  return true;
}

bool TGuestQrOrderService::IssueMissingFixedQr(TGuestFixedQrBatch& batch, std::string& error) {
  return RunFixedQrBatch(false, batch, error);
}

bool TGuestQrOrderService::RegenerateAllFixedQr(TGuestFixedQrBatch& batch, std::string& error) {
  return RunFixedQrBatch(true, batch, error);
}

// Builds the summary from the counts alone. With 3 created and 2 unchanged in an issuing run, it
// gives one line for each, followed by the printing hint.
std::string TGuestQrOrderService::DescribeFixedQrBatch(const TGuestFixedQrBatch& batch, bool regenerated) {
  std::vector<std::string> lines;
  if (regenerated) {
    lines.push_back(batch.Created <= 0
                        ? UiText("새로 만든 테이블 QR이 없습니다.", "No new table QR was made.")
                        : UiTextFormat("테이블 %d개의 QR을 새로 만들었습니다. 그 테이블에 붙여 둔 이전 QR은 쓸 수 없습니다.",
                                       "New QR codes were made for %d tables. The QR codes that were on those tables "
                                       "no longer work.",
                                       {batch.Created}));
  } else {
    if (batch.Created > 0)
      lines.push_back(UiTextFormat("테이블 %d개의 QR을 만들었습니다.", "QR codes were made for %d tables.", {batch.Created}));
    if (batch.Unchanged > 0)
      lines.push_back(UiTextFormat("이미 QR이 있는 테이블 %d개는 그대로입니다.",
                                   "%d tables already had a QR and are unchanged.", {batch.Unchanged}));
    if (batch.Created <= 0 && batch.Unchanged <= 0)
      lines.push_back(UiText("만든 테이블 QR이 없습니다.", "No table QR was made."));
  }
  if (!batch.UnreadableNames.empty())
    lines.push_back(UiTextFormat("다시 인쇄할 수 없는 테이블: %s. 붙여 둔 QR은 그대로 쓸 수 있습니다.",
                                 "Tables whose QR cannot be printed again: %s. The QR on those tables still works.",
                                 {batch.UnreadableNames}));
  if (batch.Failed > 0)
    lines.push_back(UiTextFormat("만들지 못한 테이블: %s.", "Tables that failed: %s.", {batch.FailedNames}));
  // The number leaves out the table the run stopped at. With 3 created, 1 failed and a stop at the
  // fifth, Total is 5 but the text says 4.
  if (!batch.StopNote.empty())
    lines.push_back(UiTextFormat("테이블 %d개까지 하고 멈췄습니다. 나머지 테이블은 바뀌지 않았습니다. %s",
                                 "It stopped after %d tables. The other tables are unchanged. %s",
                                 {batch.Created + batch.Unchanged + batch.Failed, batch.StopNote}));
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  // The printing hint appears only when at least one table has a code to print.
  if (batch.Created + batch.Unchanged > 0)
    text += "\r\n\r\n" + UiText("인쇄: 웹 백오피스 > 손님 QR 주문 설정 > 테이블 QR 인쇄에서 A4로 인쇄하세요.",
                                "Print: in the web backoffice, open Guest QR order settings > Print table QR and "
                                "print on A4.");
  return text;
}

}  // namespace varnel
