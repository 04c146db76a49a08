/*
 * Collects the facts that decide whether guests can order by QR and turns them into a two-language
 * checklist. GetStatus reads session, settings, database and snapshot state into a status struct,
 * and BuildChecklist works from that struct alone, so the status has to be filled first. Nothing
 * is remembered between calls.
 */
#include "weborders/orders/QrOrderDeskService.h"

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "data/MenuCatalogRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/WebOrderSnapshotDirty.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {
namespace {

// Tables are tied to a store through their layout, so a table without a matching layout row is not
// counted. An empty store id answers false without a query.
bool StoreHasTables(const std::string& storeId) {
  if (storeId.empty()) return false;
  auto q = dmDatabase->NewQuery(
      "SELECT COUNT(*) AS cnt FROM restaurant_tables t INNER JOIN table_layouts l ON l.layout_id = t.layout_id "
      "WHERE l.store_profile_id = :store_profile_id");
  q->ParamByName("store_profile_id").SetAsString(storeId);
  q->Open();
  const int64_t count = q->Eof() ? 0 : FieldInt(*q, "cnt");
  q->Close();
  return count > 0;
}

}  // namespace

void TQrOrderDeskService::GetStatus(TQrOrderDeskStatus& status) {
  // A reused struct must not carry flags over from an earlier call.
  status = TQrOrderDeskStatus{};
  status.SignedIn = TServerSessionService::IsSignedIn();
  status.MainRole = TMultiPosSettingsService::GetRole() == TMultiPosRole::Main;
  status.WebOrderOn = TWebOrderSettingsService::IsWebOrderModeActive();
  status.GuestQrOn = TGuestQrOrderService::IsGuestQrEnabled();
  status.MainTokenValid = TWebOrderSettingsService::HasValidMainToken();
  status.SnapshotDirty = TWebOrderSnapshotDirty::IsDirty();
  status.HallPublished = TStoreContextService::IsWebOrderHallSnapshotPublished();

  const std::string storeId = TStoreContextService::GetStoreId();
  status.HasTables = StoreHasTables(storeId);
  status.HasMenus = TMenuCatalogRepository::Create()->CountMenus(storeId) > 0;

  // SnapshotDirty is the one flag that counts inverted: with all the others true and a change
  // still unsent, Ready stays false.
  status.Ready = status.SignedIn && status.MainRole && status.WebOrderOn && status.GuestQrOn && status.HasTables &&
                 status.HasMenus && status.MainTokenValid && status.HallPublished && !status.SnapshotDirty;
}

// Replaces text instead of appending; BuildChecklist relies on that to reuse one string for all
// its lines.
void TQrOrderDeskService::CheckMark(bool done, std::string& text) {
  text = done ? UiText("[완료] ", "[Done] ") : UiText("[대기] ", "[Todo] ");
}

void TQrOrderDeskService::BuildChecklist(const TQrOrderDeskStatus& status, std::string& text) {
  const std::pair<bool, TUiTextPair> lines[] = {
      {status.SignedIn, {"서버 로그인", "Server sign-in"}},
      {status.MainRole, {"메인 POS", "Main POS"}},
      {status.WebOrderOn, {"웹 오더 켜짐", "Web order on"}},
      {status.GuestQrOn, {"손님 QR 주문 사용", "Guest QR order on"}},
      {status.HasTables, {"테이블 1개 이상", "At least one table"}},
      {status.HasMenus, {"메뉴 1개 이상 (CSV/Cafe 가져오기 가능)", "At least one menu (CSV/Cafe import OK)"}},
      {status.MainTokenValid, {"웹 오더 메인 토큰", "Web-order main token"}},
  };
  text.clear();
  std::string mark;
  for (const auto& [done, label] : lines) {
    CheckMark(done, mark);
    text += mark + UiText(label) + "\r\n";
  }
  bool done = false;
  TUiTextPair last{"홀 주문 화면 다시 보내기", "Resend hall order screen"};
  if (!status.SnapshotDirty) {
    if (status.HallPublished) {
      done = true;
      last = {"홀 주문 화면 반영", "Hall order screen published"};
    } else {
      last = {"홀 주문 화면 다시 보내기 (아직 확인 안 됨)", "Resend hall order screen (not confirmed yet)"};
    }
  }
  CheckMark(done, mark);
  text += mark + UiText(last);
}

}  // namespace varnel
