// The board's move, merge and split modes: the action bar (help, mode
// buttons, hint bar, cancel), picking the source and the target table,
// the confirmations, and the calls to the move services.
#include <QResizeEvent>

#include <algorithm>

#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/AppUiText.h"
#include "i18n/AppLanguage.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "tables/TableOrderRepository.h"
#include "tables/screens/untTableSplitDialog.h"
#include "tables/screens/untTablesMain.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// Drives a table action as a small state machine kept in FActionMode, FPickingSource and the
// FSource and FSplit fields. StartMode opens the source step, PickSource fills the source fields,
// and the target picks check the second table, ask, call a service and hand the result to
// FinishTableAction. RestartActionMode goes back to the source step and CancelActionMode ends the
// mode, both through ClearSource. A change of this state is followed by UpdateModeUi and then
// RefreshTableCards, so that the bar, the hint and the cards show the same step. A split also
// marks its source as in progress for the hub, and leaving the target step has to take that mark
// off before the source id is cleared.
std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string NoticeTitle() { return UiText("알림", "Notice"); }
bool Korean() { return GetAppLang() == TAppLang::Korean; }

// A question about a table tells its order as it stands now, not as it
// stood when the table was picked: another terminal may have added to it
// since (the board does not refresh while a mode runs). An order gone
// meanwhile keeps what was shown; the move itself then refuses.
void ReadOrderNow(const std::string& tableId, int32_t& guests, int64_t& total) {
  TActiveTableOrderSnapshot head;
  // The head is enough here: the questions show guests and total, not the order's lines.
  TTableOrderRepository().LoadActiveTableOrderHead(tableId, head);
  if (!head.Found) return;
  guests = head.GuestCount;
  total = head.TotalAmount;
}

}  // namespace

// Until this has run, FMoveButton is null, and UpdateActionButtons and LayoutActionBar return at
// once. The mode buttons get neither caption nor colours here: UpdateActionButtons colours move,
// merge and split, and UpdateModeUi captions the cancel button.
void TfrmTablesMain::BuildActionBar() {
  FHelpButton = NewNamed<TAppTileButton>(FTitleBar, "btnHelp");
  FHelpButton->SetCaption(QStringLiteral("?"));
  SetUiFont(FHelpButton, 14, true);
  FHelpButton->SetIconSpacing(0);
  FHelpButton->SetCornerRadius(12);
  FHelpButton->setCursor(Qt::PointingHandCursor);
  ApplyThemedStyle(FHelpButton, ApplyScoreboardPrimaryStyle, ApplyStorybookNormalStyle,
                   {0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x6B7280});
  FHelpButton->OnClick = [this](TAppBaseButton*) { HelpClick(); };
  FHelpButton->show();
  auto makeMode = [this](const char* name, std::function<void()> act) {
    auto* b = NewNamed<TAppTileButton>(FTitleBar, name);
    SetUiFont(b, 11, true);
    b->SetCornerRadius(12);
    b->setCursor(Qt::PointingHandCursor);
    // Captured by value: the parameter is gone once makeMode returns, while the click handler
    // lives on in the button.
    b->OnClick = [act](TAppBaseButton*) { act(); };
    return b;
  };
  FMoveButton = makeMode("btnMoveTable", [this] { StartMoveMode(); });
  FMergeButton = makeMode("btnMergeTable", [this] { StartMergeMode(); });
  FSplitButton = makeMode("btnSplitTable", [this] { StartSplitMode(); });
  FCancelButton = makeMode("btnCancelMode", [this] { CancelActionMode(); });
  ApplyThemedStyle(FCancelButton, ApplyScoreboardSecondaryStyle, ApplyStorybookPrimaryStyle, kClassicNormalButton);
  FCancelButton->hide();
}

// Active wins over enabled for the colours, so a running mode's button keeps its selected look
// whatever the table count is.
void TfrmTablesMain::StyleModeButton(TAppTileButton* b, bool active, bool enabled) {
  b->SetEnabled(enabled);
  if (active)
    ApplyThemedStyle(b, ApplyScoreboardSelectedStyle, ApplyStorybookSelectedStyle,
                     {0x1261D2, 0x1261D2, 0x1261D2, 0x1261D2, 0xFFFFFF});
  else
    ApplyThemedStyle(b, enabled ? ApplyScoreboardPrimaryStyle : ApplyScoreboardDisabledStyle,
                     enabled ? ApplyStorybookNormalStyle : ApplyStorybookDisabledStyle,
                     {0xFAFAFA, 0xFAFAFA, 0xFAFAFA, 0xCBD5E1, 0x6B7280});
}

// Without a repository the count is 0, which disables the mode buttons and makes StartMode refuse,
// so no mode begins.
int TfrmTablesMain::CountOccupiedTables() {
  return FLayoutRepository ? FLayoutRepository->CountOccupiedTables(TStoreContextService::GetStoreId()) : 0;
}

void TfrmTablesMain::UpdateActionButtons() {
  if (!FMoveButton) return;
  // A sub terminal gets no mode buttons at all. StartMode refuses there as well, so a call that
  // does not come from a button is covered too.
  if (FSubTerminal) {
    for (TAppTileButton* b : {FMoveButton, FMergeButton, FSplitButton}) {
      b->hide();
      b->SetEnabled(false);
    }
    return;
  }
  const int occupied = CountOccupiedTables();
  // The occupied count must exceed the threshold. With 1 occupied table, move and split are
  // enabled (1 > 0) and merge is not (1 > 1 fails); with 2, all three are. StartMode applies the
  // same limits in its own check, so change both together.
  const struct {
    TAppTileButton* Button;
    TTableActionMode Mode;
    int Threshold;
  } buttons[] = {{FMoveButton, TTableActionMode::Move, 0},
                 {FMergeButton, TTableActionMode::Merge, 1},
                 {FSplitButton, TTableActionMode::Split, 0}};
  for (const auto& b : buttons) {
    const bool active = FActionMode == b.Mode;
    // The running mode's button stays enabled even when the count has dropped below its limit,
    // because a second tap on it cancels the mode.
    StyleModeButton(b.Button, active, active || occupied > b.Threshold);
    b.Button->show();
  }
}

// Places the buttons from right to left, so each one's position depends on the one before. They
// end 16 pixels left of the pager's back button if that is shown, else of the help button, else 24
// pixels from the bar's edge. Those neighbours must therefore have their place, and the pager and
// cancel buttons their visibility, before this runs.
void TfrmTablesMain::LayoutActionBar() {
  if (!FMoveButton) return;
  const int right = FPrevPage && FPrevPage->isVisibleTo(FTitleBar) ? FPrevPage->x() - 16
                    : FHelpButton                                   ? FHelpButton->x() - 16
                                                                    : FTitleBar->width() - 24;
  auto widthOf = [](TAppTileButton* b) { return std::max(56, b->PreferredWidth(0, 12)); };
  int x = right;
  // With right at 800 and three buttons of 56, split starts at 744, merge at 680 and move at 616,
  // leaving gaps of 8.
  for (TAppTileButton* b : {FSplitButton, FMergeButton, FMoveButton}) {
    const int w = widthOf(b);
    b->setGeometry(x - w, 12, w, 48);
    x -= w + 8;
  }
  if (FCancelButton->isVisibleTo(FTitleBar)) {
    const QFont f = FCancelButton->font();
    int w = 72;
    // Measures all three captions and takes the widest, at least 72, so the button keeps its width
    // whichever mode is running.
    for (const std::string& c : {UiText("이동 취소", "Cancel Move"), UiText("합석 취소", "Cancel Merge"),
                                 UiText("분리 취소", "Cancel Split")})
      w = std::max(w, MeasureTextWidth(&f, ToQ(c)) + 24);
    FCancelButton->setGeometry(FMoveButton->x() - 16 - w, 12, w, 48);
  }
}

// Brings the bar, hint and captions in line with the mode fields, so those must be set before the
// call. It does not redraw the cards; callers do that next.
void TfrmTablesMain::UpdateModeUi() {
  const bool running = FActionMode != TTableActionMode::None;
  // Must be read before setVisible below, or the change of the hint bar could no longer be seen.
  const bool wasShown = FHintBar->isVisibleTo(FRoot);
  FHintBar->setVisible(running);
  if (FCancelButton) FCancelButton->setVisible(running);
  // Help is off while a mode runs and comes back when the mode ends.
  if (FHelpButton) FHelpButton->SetEnabled(!running);
  std::string hint;
  if (running) {
    if (FPickingSource || IsBlank(FSourceTableName)) {
      hint = FActionMode == TTableActionMode::Move    ? UiText("이동할 테이블을 선택하세요.", "Select the table to move.")
             : FActionMode == TTableActionMode::Merge ? UiText("합석할 첫 번째 테이블을 선택하세요.",
                                                               "Select the first table to merge.")
                                                      : UiText("분리할 테이블을 선택하세요.", "Select a table to split.");
    } else {
      hint = Quoted(FSourceTableName) +
             (FActionMode == TTableActionMode::Move
                  ? UiText(" → 이동할 빈 테이블을 선택하세요.", " → select an empty destination table.")
              : FActionMode == TTableActionMode::Merge
                  ? UiText(" → 합석할 두 번째 테이블을 선택하세요.", " → select the second table to merge.")
                  : UiText(" → 옮길 빈 테이블을 선택하세요.", " → select an empty destination table."));
    }
  }
  FHintLabel->setText(ToQ(hint));
  if (FCancelButton)
    FCancelButton->SetCaption(ToQ(FActionMode == TTableActionMode::Merge   ? UiText("합석 취소", "Cancel Merge")
                                  : FActionMode == TTableActionMode::Split ? UiText("분리 취소", "Cancel Split")
                                                                           : UiText("이동 취소", "Cancel Move")));
  if (wasShown != running) {
    // The hint bar takes its row under the title bar.
    QResizeEvent e(size(), size());
    // Called by hand because the board's own size has not changed, so Qt would send no resize
    // event. Old and new size are the same on purpose; only the inner layout is to be redone.
    // Going from source to target step leaves the bar shown and skips this.
    resizeEvent(&e);
  }
  LayoutActionBar();
  UpdateActionButtons();
}

void TfrmTablesMain::Notice(const std::string& text, unsigned icon) {
  AppMessageBox(nullptr, text, NoticeTitle(), MB_OK | icon);
}

// Only an explicit yes counts; any other result of the box is taken as no.
bool TfrmTablesMain::Ask(const std::string& title, const std::string& text) {
  return AppMessageBox(nullptr, text, title, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void TfrmTablesMain::StartMoveMode() { StartMode(TTableActionMode::Move); }
void TfrmTablesMain::StartMergeMode() { StartMode(TTableActionMode::Merge); }
void TfrmTablesMain::StartSplitMode() { StartMode(TTableActionMode::Split); }

// Tapping the running mode's button again cancels it. Tapping another mode's button ends the first
// one and then tries the new one; if that is refused for too few tables, no mode is left running.
void TfrmTablesMain::StartMode(TTableActionMode mode) {
  if (FSubTerminal) {
    Notice(UiText("테이블 이동·합석·분리는 메인 POS에서만 할 수 있습니다.",
                  "Move, merge, and split are available on the main POS only."),
           MB_ICONWARNING);
    return;
  }
  if (FActionMode == mode) {
    CancelActionMode();
    return;
  }
  // Goes through the full cancel rather than overwriting FActionMode, so that a split that has its
  // source gives up its in-progress mark.
  if (FActionMode != TTableActionMode::None) CancelActionMode();
  const int occupied = CountOccupiedTables();
  // Merge needs two occupied tables, the others one. With a count of 1, move passes (1 <= 0 is
  // false) and merge is refused (1 <= 1). The count is read afresh, since the button may have been
  // enabled by an older one.
  if (occupied <= (mode == TTableActionMode::Merge ? 1 : 0)) {
    Notice(mode == TTableActionMode::Move ? UiText("진행 중인 주문이 있는 테이블을 먼저 선택해 주세요.",
                                                   "Select a table with an active order first.")
           : mode == TTableActionMode::Merge
               ? UiText("합석하려면 사용 중인 테이블이 2개 이상 필요합니다.",
                        "At least two occupied tables are required to merge.")
               : UiText("진행 중인 주문이 있는 테이블을 선택해 주세요.", "Select a table with an active order."),
           MB_ICONWARNING);
    return;
  }
  FActionMode = mode;
  FPickingSource = true;
  ClearSource();
  UpdateModeUi();
  RefreshTableCards();
}

// Resets only what was picked. FActionMode and FPickingSource are left to the caller, and the
// split mark must be released beforehand because this wipes the id it is released by.
void TfrmTablesMain::ClearSource() {
  FSourceTableId.clear();
  FSourceTableName.clear();
  FSourceGuestCount = 0;
  FSourceTotalAmount = 0;
  FSplitLines.clear();
  FSplitMoveAmount = 0;
}

// Does nothing when no mode runs, so callers need not check first.
void TfrmTablesMain::CancelActionMode() {
  if (FActionMode == TTableActionMode::None) return;
  // A split marks its source only when the source id is set, so a blank id means there is no mark
  // to take off. Unmarking comes before the notification, so that the change is in place when it
  // is announced.
  if (FActionMode == TTableActionMode::Split && !IsBlank(FSourceTableId)) {
    TLocalHubSubTableGuard::UnmarkSplitInProgress(FSourceTableId);
    TLocalHubTableOrderService::NotifyTablesChanged();
  }
  FActionMode = TTableActionMode::None;
  FPickingSource = false;
  ClearSource();
  UpdateModeUi();
  RefreshTableCards();
}

// Like CancelActionMode, but FActionMode stays: the same mode waits for a new source. A split
// loses its chosen lines too, so its dialog comes up again.
void TfrmTablesMain::RestartActionMode() {
  if (FActionMode == TTableActionMode::None) return;
  if (FActionMode == TTableActionMode::Split && !IsBlank(FSourceTableId)) {
    TLocalHubSubTableGuard::UnmarkSplitInProgress(FSourceTableId);
    TLocalHubTableOrderService::NotifyTablesChanged();
  }
  FPickingSource = true;
  ClearSource();
  UpdateModeUi();
  RefreshTableCards();
}

// Returns true when the action must stop, after showing the reason the query gave. With no query
// set, nothing is blocked.
bool TfrmTablesMain::SalesScreenBlocks(const std::string& tableId) {
  std::string message;
  if (!TableMoveBlockQuery || !TableMoveBlockQuery(tableId, message)) return false;
  Notice(message, MB_ICONWARNING);
  return true;
}

// Looks for an edit lock held by a terminal other than this one, by table and order id. When it
// returns true, ownerName is ready to show and not empty; when false, ownerName should not be
// used.
bool TfrmTablesMain::FindForeignOwner(const TTableInfo& table, std::string& ownerName) {
  std::string ownerId;
  if (!TLocalHubEditLockService::FindForeignLock(table.TableId, table.TableOrderId,
                                                 TMultiPosSettingsService::GetTerminalId(), ownerId, ownerName))
    return false;
  ownerName = UiTextTerminalName(ownerName);
  if (ownerName.empty()) ownerName = UiText("다른 단말", "another terminal");
  return true;
}

// The refusing form of the lock check: it shows who is editing and returns true. PickSplitSource
// calls FindForeignOwner directly instead, because it lets the user decide.
bool TfrmTablesMain::EditLockBlocks(const TTableInfo& table) {
  std::string owner;
  if (!FindForeignOwner(table, owner)) return false;
  Notice(UiTextEditedByAnotherTerminal(owner),
         MB_ICONWARNING);
  return true;
}

// Looks the source up by id, not by a remembered index, so a changed table list cannot yield
// another table's record. If the table is no longer listed, a record holding just the id still
// lets the lock check ask about it.
TTableInfo TfrmTablesMain::SourceRecord() const {
  const int index = IndexOfTable(FSourceTableId);
  if (index >= 0) return FTables[static_cast<size_t>(index)];
  TTableInfo only;
  only.TableId = FSourceTableId;
  return only;
}

void TfrmTablesMain::PickSource(int index) {
  if (FActionMode == TTableActionMode::Move)
    PickMoveSource(index);
  else if (FActionMode == TTableActionMode::Merge)
    PickMergeSource(index);
  else if (FActionMode == TTableActionMode::Split)
    PickSplitSource(index);
}

// Move and merge have the same conditions for a source: an active order, no refusal from the sales
// screen and no foreign lock. Only the notice for a table without an order differs by mode.
void TfrmTablesMain::PickMoveSource(int index) { PickMergeSource(index); }

void TfrmTablesMain::PickMergeSource(int index) {
  if (!FPickingSource || index < 0 || index >= static_cast<int>(FTables.size())) return;
  // A copy, so what is stored below does not depend on FTables staying unchanged while a notice is
  // open.
  const TTableInfo t = FTables[static_cast<size_t>(index)];
  if (!t.HasActiveOrder) {
    Notice(FActionMode == TTableActionMode::Move
               ? UiText("진행 중인 주문이 있는 테이블을 먼저 선택해 주세요.", "Select a table with an active order first.")
               : UiText("첫 번째 테이블에 활성 주문이 없습니다.", "The primary table has no active order."),
           MB_ICONWARNING);
    return;
  }
  // The checks stop at the first one that blocks, so at most one notice appears, and the mode
  // stays in the source step for another tap.
  if (SalesScreenBlocks(t.TableId) || EditLockBlocks(t)) return;
  FPickingSource = false;
  FSourceTableId = t.TableId;
  FSourceTableName = t.TableName;
  FSourceGuestCount = t.GuestCount;
  FSourceTotalAmount = t.TotalAmount;
  FSelectedTableIndex = index;
  UpdateModeUi();
  RefreshTableCards();
}

// Has more to pass than the other source picks: no split payment, no prepayment, and a choice of
// lines in the dialog. The source fields and the mark are set only after everything has passed, so
// an early return leaves nothing to undo.
void TfrmTablesMain::PickSplitSource(int index) {
  if (!FPickingSource || index < 0 || index >= static_cast<int>(FTables.size())) return;
  const TTableInfo t = FTables[static_cast<size_t>(index)];
  if (!t.HasActiveOrder) {
    Notice(UiText("진행 중인 주문이 있는 테이블을 선택해 주세요.", "Select a table with an active order."),
           MB_ICONWARNING);
    return;
  }
  if (t.HasDutchPay) {
    Notice(UiText("분할 결제가 진행된 테이블은 분리할 수 없습니다.",
                  "Cannot split a table that already has a split payment."),
           MB_ICONWARNING);
    return;
  }
  if (t.HasPrePayment) {
    Notice(UiText("선결제가 있는 테이블은 분리할 수 없습니다.", "Cannot split a table with prepayment."),
           MB_ICONWARNING);
    return;
  }
  if (SalesScreenBlocks(t.TableId)) return;
  TActiveTableOrderSnapshot order;
  TTableOrderRepository orders;
  // Loads the full order with its lines, since the dialog needs them to choose from. An order that
  // is gone or has no lines ends this tap but not the mode.
  orders.LoadActiveTableOrder(t.TableId, order);
  if (!order.Found || order.Lines.empty()) {
    Notice(UiText("테이블 주문을 불러오지 못했습니다.", "Failed to load the table order."), MB_ICONWARNING);
    return;
  }
  std::vector<TSplitItemInput> items;
  int32_t amount = 0;
  bool chosen = false;
  {
    TfrmTableSplitDialog dialog(window());
    chosen = dialog.Execute(window(), t.TableName, order.Lines, items, amount);
  }
  if (!chosen) {
    // Closing the dialog without a choice ends the whole mode, unlike the refusals above, which
    // keep waiting for another source.
    CancelActionMode();
    return;
  }
  std::string owner;
  // Here a foreign lock is a question, not a refusal. A yes covers this step only: PickSplitTarget
  // checks the source's lock again and refuses if it is still held. A no stays in the source step
  // and drops the lines just chosen.
  if (FindForeignOwner(t, owner) &&
      !Ask(NoticeTitle(),
           UiTextEditedByAnotherTerminal(owner) +
               "\r\n\r\n" + UiText("다른 단말이 편집 중입니다. 분리를 계속할까요?",
                                   "Another terminal is editing. Continue split?")))
    return;
  FPickingSource = false;
  FSourceTableId = t.TableId;
  FSourceTableName = t.TableName;
  FSourceGuestCount = t.GuestCount;
  FSourceTotalAmount = t.TotalAmount;
  FSplitLines = items;
  FSplitMoveAmount = amount;
  FSelectedTableIndex = index;
  // Stays set through the whole target step, including the SplitTable call, until CancelActionMode
  // or RestartActionMode removes it. Any new way out of the target step has to remove it as well.
  TLocalHubSubTableGuard::MarkSplitInProgress(t.TableId);
  TLocalHubTableOrderService::NotifyTablesChanged();
  UpdateModeUi();
  RefreshTableCards();
}

// Shared entry of the three target picks. It yields nothing in the source step, for an index
// outside the list or without a source, and the caller then simply returns.
std::optional<TTableInfo> TfrmTablesMain::ActionTarget(int index) {
  if (FPickingSource || index < 0 || index >= static_cast<int>(FTables.size()) || IsBlank(FSourceTableId))
    return std::nullopt;
  const TTableInfo& target = FTables[static_cast<size_t>(index)];
  if (SameTextAscii(target.TableId, FSourceTableId)) {
    RestartActionMode();
    return std::nullopt;
  }
  return target;
}

void TfrmTablesMain::FinishTableAction(bool success, const std::string& failure, const std::string& selectId,
                                       const std::string& done) {
  // A refusal keeps the mode, the source and, for a split, its mark, so the user can tap another
  // target without starting over.
  if (!success) {
    Notice(failure, MB_ICONWARNING);
    return;
  }
  // The mode ends before the reload, which also releases a split's mark. This empties the source
  // fields, so selectId must not refer to FSourceTableId: SelectTable would get an empty id.
  CancelActionMode();
  ReloadData();
  SelectTable(selectId);
  Notice(done, MB_ICONINFORMATION);
}

// The target must be empty, and the sales screen is asked about the source only. The order's
// figures are read after the checks and just before the question.
void TfrmTablesMain::PickMoveTarget(int index) {
  const std::optional<TTableInfo> picked = ActionTarget(index);
  if (!picked) return;
  const TTableInfo& target = *picked;
  if (target.HasActiveOrder) {
    Notice(UiText("이미 사용 중인 테이블입니다. 빈 테이블을 선택해 주세요.", "That table is already in use. Pick an empty table."),
           MB_ICONWARNING);
    return;
  }
  if (SalesScreenBlocks(FSourceTableId) || EditLockBlocks(SourceRecord()) || EditLockBlocks(target)) return;
  ReadOrderNow(FSourceTableId, FSourceGuestCount, FSourceTotalAmount);
  std::string text = Korean()
                         ? Quoted(FSourceTableName) + " → " + Quoted(target.TableName) + "로 주문을 이동할까요?"
                         : "Move order from " + Quoted(FSourceTableName) + " to " + Quoted(target.TableName) + "?";
  text += "\r\n\r\n";
  // The guest line is left out when the count is 0 or less; the amount is shown in any case.
  if (FSourceGuestCount >= 1) text += UiTextFormat("인원: %d명", "Guests: %d", {FSourceGuestCount}) + "\r\n";
  text += UiTextFormat("현재 금액: %s", "Current total: %s", {FormatMoney(FSourceTotalAmount)}) + "\r\n";
  text += UiText("선결제·분할 결제 이력도 함께 이동됩니다.", "Prepayment and split payment history move with it.");
  if (!Ask(UiText("테이블 이동", "Move Table"), text)) return;
  const TTableTransferResult result = FTransfer->TransferTable(FSourceTableId, target.TableId);
  FinishTableAction(result.Success, result.Message, target.TableId,
                    Korean() ? Quoted(target.TableName) + " 테이블로 이동했습니다."
                             : "Moved to table " + Quoted(target.TableName) + ".");
}

// The reverse of a move: the target must have an order too. As both tables hold orders, the sales
// screen and the edit locks are checked for both.
void TfrmTablesMain::PickMergeTarget(int index) {
  const std::optional<TTableInfo> picked = ActionTarget(index);
  if (!picked) return;
  const TTableInfo& target = *picked;
  if (!target.HasActiveOrder) {
    Notice(UiText("두 번째 테이블에 활성 주문이 없습니다. 사용 중인 테이블을 선택해 주세요.",
                  "The second table has no active order. Select an occupied table."),
           MB_ICONWARNING);
    return;
  }
  if (SalesScreenBlocks(FSourceTableId) || SalesScreenBlocks(target.TableId) || EditLockBlocks(SourceRecord()) ||
      EditLockBlocks(target))
    return;
  ReadOrderNow(FSourceTableId, FSourceGuestCount, FSourceTotalAmount);
  // Start from the board's figures, which remain if the fresh read finds no order.
  int32_t targetGuests = target.GuestCount;
  int64_t targetAmount = target.TotalAmount;
  ReadOrderNow(target.TableId, targetGuests, targetAmount);
  // Widened before adding, so two 32-bit counts cannot overflow. With 3 guests and 20000 at the
  // source and 2 guests and 15000 at the target, the question shows 5 guests and 35000.
  const int64_t guests = static_cast<int64_t>(FSourceGuestCount) + targetGuests;
  const int64_t amount = FSourceTotalAmount + targetAmount;
  const std::string sourceName = FSourceTableName;
  // Copied because FinishTableAction clears FSourceTableId through CancelActionMode and selects
  // the table by this id afterwards. The first table tapped is the one selected after the merge.
  const std::string sourceId = FSourceTableId;
  std::string text = Korean()
                         ? Quoted(sourceName) + "와(과) " + Quoted(target.TableName) + " 테이블을 합석하시겠습니까?"
                         : "Merge " + Quoted(sourceName) + " with " + Quoted(target.TableName) + "?";
  text += "\r\n";
  if (guests >= 1) text += UiTextFormat("합계 인원: %d명", "Total guests: %d", {guests}) + "\r\n";
  text += UiTextFormat("합계 금액: %s", "Combined total: %s", {FormatMoney(amount)});
  if (!Ask(UiText("테이블 합석", "Merge Tables"), text)) return;
  const TTableMergeResult result = FMerge->MergeTables(sourceId, target.TableId);
  FinishTableAction(result.Success, result.Message, sourceId,
                    Korean() ? Quoted(sourceName) + " 테이블로 합석했습니다." : "Tables merged into " + Quoted(sourceName) + ".");
}

void TfrmTablesMain::PickSplitTarget(int index) {
  // No lines means no split source has been picked yet, so the tap is ignored.
  if (FSplitLines.empty()) return;
  const std::optional<TTableInfo> picked = ActionTarget(index);
  if (!picked) return;
  const TTableInfo& target = *picked;
  if (target.HasActiveOrder) {
    Notice(UiText("비어 있는 테이블로만 분리할 수 있습니다.", "Split only onto an empty table."), MB_ICONWARNING);
    return;
  }
  if (SalesScreenBlocks(FSourceTableId) || EditLockBlocks(SourceRecord()) || EditLockBlocks(target)) return;
  const std::string sourceName = FSourceTableName;
  std::string text = Korean()
                         ? Quoted(sourceName) + " → " + Quoted(target.TableName) + "로 주문을 분리할까요?"
                         : "Split order from " + Quoted(sourceName) + " to " + Quoted(target.TableName) + "?";
  text += "\r\n\r\n";
  // Counts the chosen lines, not the quantities in them: one line for 3 of an item counts as 1.
  // Lines and amount are those the dialog returned at the source step; they are not read again
  // here.
  text += UiTextFormat("선택 품목 수: %d", "Selected lines: %d", {static_cast<int64_t>(FSplitLines.size())}) + "\r\n";
  text += UiTextFormat("이동 금액: %s", "Move amount: %s", {FormatMoneyInt(FSplitMoveAmount)});
  if (!Ask(UiText("테이블 분리", "Split Table"), text)) return;
  const TTableSplitResult result = FSplit->SplitTable(FSourceTableId, target.TableId, FSplitLines);
  FinishTableAction(result.Success, result.Message, target.TableId,
                    Korean() ? Quoted(sourceName) + "에서 " + Quoted(target.TableName) + "로 주문을 분리했습니다."
                             : "Split order from " + Quoted(sourceName) + " to " + Quoted(target.TableName) + ".");
}

}  // namespace varnel
