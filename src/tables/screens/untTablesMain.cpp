/*
 * Shows a store's tables as cards on a paged board, with a tab for each layout, and passes a
 * tapped table to OnOpenTable. Tables arrive by one of two paths fixed at construction: a sub
 * terminal asks the hub and filters its answer by layout, any other role reads its own database.
 * Both paths fill FLayouts and FTables; ResolvePlacements turns those into grid cells, and
 * RefreshTableCards puts the current page into a fixed pool of card widgets. Tabs, pager and cards
 * exist only after EnsureDataInitialized. FBusy holds off polls, remote-write refreshes and
 * relayouts while a load replaces this shared state, and a running action mode holds off the
 * background refreshes too.
 */
#include "tables/screens/untTablesMain.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

#include "core/AppLog.h"
#include "core/Database.h"
#include "core/MessageBoxCompat.h"
#include "core/PlatformCompat.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubTableOrderClientService.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "tables/TableOrderRepository.h"
#include "ui/AppTheme.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {

namespace {

constexpr int kTitleBarHeight = 72;
constexpr int kBoardSpacing = 24;
constexpr int kHintBarHeight = 32;
// Image indexes into the DarkIcons list; UpdatePager passes the same numbers to the theme icon
// styles.
constexpr int kGeneralChevronLeft = 14;
constexpr int kGeneralChevronRight = 15;

// Feeds SnapshotSignature, where the text is compared and not shown to anyone.
std::string BoolText(bool value) { return value ? "True" : "False"; }

}  // namespace

TfrmTablesMain::TfrmTablesMain(QWidget* owner) : TAppPanel(owner) {
  setObjectName("frmTablesMain");
  setFont(MakeUiFont(9, false));
  FLayoutRepository = TTableLayoutRepository::Create();
  FTransfer = std::make_unique<TTableTransferService>();
  FMerge = std::make_unique<TTableMergeService>();
  FSplit = std::make_unique<TTableSplitService>();
  // The role is read once: it does not change while the program runs.
  FSubTerminal = TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub;
  FTimer = new QTimer(this);
  // On a sub terminal a tick can poll the hub, hence 3 s; elsewhere it only repaints elapsed
  // times, for which 30 s is enough.
  FTimer->setInterval(FSubTerminal ? 3000 : 30000);
  connect(FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
  FTimer->start();

  FRoot = NewNamedPanel(this, "pnlRoot", 0xE8EEF5);
  FTitleBar = NewNamedPanel(FRoot, "pnlTitleBar", 0xFFFFFF);
  FHintBar = NewNamedPanel(FRoot, "pnlHintBar", 0xEFF6FF);
  FHintLabel = new QLabel(FHintBar);
  FHintLabel->setAlignment(Qt::AlignCenter);
  FHintLabel->setAttribute(Qt::WA_TranslucentBackground);
  SetUiFont(FHintLabel, 10, true);
  FHintBar->hide();
  FContent = NewNamedPanel(FRoot, "pnlContent", 0xE8EEF5);
  FBoard = new TAppRoundPanel(FContent);
  FBoard->setObjectName("pnlTableBoard");
  FBoard->SetCornerRadius(28);
  FBoard->SetBorderWidth(1);
  FBoard->SetShadow(false);
  // The filter waits for the board's first paint, because a warning raised before it is held back
  // until the board can be seen.
  FBoard->installEventFilter(this);
  auto waitingLabel = [this](const char* name, int size, bool bold) {
    auto* l = new QLabel(FBoard);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    // The detail label carries error text from the hub client, so anything in it that looks like
    // markup must be shown literally.
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TranslucentBackground);
    SetUiFont(l, size, bold);
    l->hide();
    return l;
  };
  FWaitingTitle = waitingLabel("lblWaitingForMain", 16, true);
  FWaitingDetail = waitingLabel("lblWaitingForMainDetail", 11, false);
  // Has to come after the labels are made, since it uses the hint label and both waiting labels
  // without a null check.
  StyleFrame();
  ApplyLanguageStrings();
  DisableAccelCharsRecursive(this);
}

TfrmTablesMain::~TfrmTablesMain() = default;

void TfrmTablesMain::StyleFrame() {
  // Each colour is chosen in the same order: scoreboard, then storybook, then the default palette.
  const bool sb = IsScoreboardTheme(), story = IsStorybookTheme();
  const TColor frame = sb ? 0x2A2F9A : story ? 0xF7F4EB : 0xE8EEF5;
  const TColor title = sb ? 0x363CB0 : story ? 0xEDE6D8 : 0xFFFFFF;
  const TColor fill = sb ? 0x2A2F9A : story ? 0xF7F4EB : 0xE2E8F0;
  const TColor border = sb ? 0x2A2F9A : story ? 0xF7F4EB : 0x94A3B8;
  SetColor(frame);
  FRoot->SetColor(frame);
  FTitleBar->SetColor(title);
  FContent->SetColor(frame);
  FBoard->SetColor(fill);
  FBoard->SetBorderColor(border);
  FHintBar->SetColor(sb ? 0x464CC4 : story ? 0xEDE6D8 : 0xEFF6FF);
  QPalette pal = FHintLabel->palette();
  pal.setColor(QPalette::WindowText, ToQColor(sb ? 0xFFFFFF : story ? 0x1C1714 : 0x3B82F6));
  FHintLabel->setPalette(pal);
  for (auto [label, color] : {std::pair{FWaitingTitle, sb ? 0xFFFFFFu : story ? 0x1C1714u : 0x1F2937u},
                              std::pair{FWaitingDetail, sb ? 0xD4D6F6u : story ? 0x5E554Du : 0x6B7280u}}) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, ToQColor(color));
    label->setPalette(p);
  }
}

// ---- building ----

void TfrmTablesMain::EnsureDataInitialized() {
  // Makes repeated calls harmless: ReloadData and SelectTable both call this without knowing
  // whether the controls exist.
  if (FDataInitialized) return;
  const uint64_t start = GetTickCount64();
  LogLine("Tables.EnsureDataInitialized: begin");
  BuildPageControls();
  LogElapsed("Tables.EnsureDataInitialized: BuildPageControls", start);
  BuildActionBar();
  BuildTableCards();
  LogElapsed("Tables.EnsureDataInitialized: BuildTableCards", start);
  // Set before ApplyLanguageStrings, which skips the tabs and cards while the flag is false, as
  // does RefreshTableCards.
  FDataInitialized = true;
  ApplyLanguageStrings();
  // The constructor's pass could not reach the controls built just above, so it is repeated for
  // them.
  DisableAccelCharsRecursive(this);
  LayoutHeader();
  LogLine("Tables.EnsureDataInitialized: done");
}

void TfrmTablesMain::BuildPageControls() {
  // The image lists must be ready before makePager takes DarkIcons from them.
  EnsureUiAssets();
  auto makePager = [this](const char* name, int icon) {
    auto* b = NewNamed<TAppTileButton>(FTitleBar, name);
    b->SetImages(UiAssets().DarkIcons);
    b->SetImageIndex(icon);
    b->SetIconSpacing(0);
    b->SetBaseColor(0xFFFFFF);
    b->SetHoverColor(0xF3F4F6);
    b->SetPressedColor(0xE6E9EE);
    b->SetBorderColor(clNone);
    b->SetTextColor(0x1F2937);
    b->SetCornerRadius(18);
    // Stays hidden until UpdatePager finds more than one page.
    b->hide();
    return b;
  };
  FPrevPage = makePager("btnPrevPage", kGeneralChevronLeft);
  FNextPage = makePager("btnNextPage", kGeneralChevronRight);
  FPrevPage->OnClick = [this](TAppBaseButton*) { PrevPageClick(); };
  FNextPage->OnClick = [this](TAppBaseButton*) { NextPageClick(); };
  FPageLabel = new QLabel(FTitleBar);
  FPageLabel->setObjectName("lblPage");
  SetUiFont(FPageLabel, 10, true);
  FPageLabel->setAlignment(Qt::AlignCenter);
  FPageLabel->setAttribute(Qt::WA_TranslucentBackground);
  QPalette pal = FPageLabel->palette();
  pal.setColor(QPalette::WindowText,
               ToQColor(IsScoreboardTheme() ? 0xD4D6F6 : IsStorybookTheme() ? 0x5E554D : 0x6B7280));
  FPageLabel->setPalette(pal);
  FPageLabel->hide();
}

void TfrmTablesMain::BuildTableCards() {
  // The cards are made once and refilled on each refresh, so changing page or layout creates and
  // destroys no widgets.
  FCards.reserve(kCardPool);
  const TTableCardStyle style = IsScoreboardTheme()  ? ScoreboardTableCardStyle()
                                : IsStorybookTheme() ? StorybookTableCardStyle()
                                                     : DefaultTableCardStyle();
  for (int i = 0; i < kCardPool; ++i) {
    auto* card = new TAppTableCard(FBoard);
    card->ApplyStyle(style);
    card->hide();
    // The tag is read at the moment of the click and holds an index into FTables, not the card's
    // place in the pool, so a reused card reports the table it shows now.
    card->OnClick = [this](TAppTableCard* c) { CardClick(static_cast<int>(c->Tag())); };
    FCards.push_back(card);
  }
}

// ---- loading ----

void TfrmTablesMain::ReloadData() {
  const uint64_t start = GetTickCount64();
  LogLine("Tables.ReloadData: begin");
  // A reload replaces FTables, so an action that is half picked is dropped first.
  CancelActionMode();
  // From here on resizeEvent skips its relayout and both background refreshes return at once, so
  // none of them works on half-replaced tables and placements.
  FBusy = true;
  try {
    FSelectedTableIndex = -1;
    EnsureDataInitialized();
    LogElapsed("Tables.ReloadData: EnsureDataInitialized", start);
    LoadTablesFromDatabase();
    LogElapsed("Tables.ReloadData: LoadTablesFromDatabase", start);
  } catch (...) {
    // Without this, one failed load would keep polls and remote-write refreshes shut out until a
    // later load cleared the flag.
    FBusy = false;
    throw;
  }
  FBusy = false;
  LogLine("Tables.ReloadData: done");
}

void TfrmTablesMain::LoadTablesFromDatabase() {
  if (FSubTerminal) {
    LoadTablesFromHub();
    return;
  }
  if (!FLayoutRepository) return;
  const uint64_t start = GetTickCount64();
  LogLine("Tables.LoadTablesFromDatabase: begin");
  uint64_t step = GetTickCount64();
  // In a write of its own: the close is stored before the board reads the
  // tables, and the idle read after it holds no write lock.
  int32_t stale = 0;
  DbWrite([&] { stale = TTableOrderRepository().CloseStaleActiveTableOrders(); });
  LogElapsed(FormatSafe("Tables.LoadTablesFromDatabase: reconcile stale=%d", {stale}), step);
  step = GetTickCount64();
  FLayouts = FLayoutRepository->ListLayouts(TStoreContextService::GetStoreId());
  LogElapsed(FormatSafe("Tables.LoadTablesFromDatabase: layouts=%d", {static_cast<int64_t>(FLayouts.size())}), step);
  if (!FLayouts.empty()) {
    // The chosen tab survives a reload unless its index no longer exists: index 3 with only 2
    // layouts left falls back to 0.
    if (FCurrentLayoutIndex < 0 || FCurrentLayoutIndex >= static_cast<int>(FLayouts.size())) FCurrentLayoutIndex = 0;
    step = GetTickCount64();
    RefreshLayoutButtons();
    LogElapsed("Tables.LoadTablesFromDatabase: RefreshLayoutButtons", step);
    step = GetTickCount64();
    SelectLayout(FCurrentLayoutIndex);
    LogElapsed("Tables.LoadTablesFromDatabase: SelectLayout", step);
    LogElapsed("Tables.LoadTablesFromDatabase: done", start);
    return;
  }
  // With no layout SelectLayout would return at its range check and leave the old tables standing,
  // so the board is emptied here.
  FTables.clear();
  FSelectedTableIndex = -1;
  FCurrentPage = 0;
  RefreshLayoutButtons();
  RefreshTableCards();
  LogLine("Tables.LoadTablesFromDatabase: empty board refresh");
  LogElapsed("Tables.LoadTablesFromDatabase: done (empty)", start);
}

void TfrmTablesMain::LoadTablesFromHub() {
  LogLine("Tables.LoadTablesFromHub: begin");
  std::vector<TTableInfo> tables;
  std::string error;
  // With false as the last argument any failed return counts as no answer. RefreshFromHub passes
  // true and takes a failure without text as an answer still on its way.
  if (TSubTableOrderClientService::LoadTables(tables, error, false)) {
    NoteHubAnswer(true, std::string());
    LogLine(FormatSafe("Tables.LoadTablesFromHub: LoadTables ok count=%d", {static_cast<int64_t>(tables.size())}));
    // Not keeping state sends this through SelectLayout, which starts at the first page.
    ApplyHubTablesSnapshot(tables, false);
    LogLine("Tables.LoadTablesFromHub: ApplyHubTablesSnapshot");
    // Forgetting the last notice lets a full load show the same text again, which
    // ShowHubTablesNotice would otherwise drop as already shown.
    FHubNoticeShown.clear();
    ShowHubTablesNotice(error);
    LogLine("Tables.LoadTablesFromHub: done");
    return;
  }
  LogLine("Tables.LoadTablesFromHub: LoadTables FAIL");
  NoteHubAnswer(false, error);
  // A failed full load empties the board, while a failed poll in RefreshFromHub leaves the last
  // tables in place.
  FHubTables.clear();
  FLayouts.clear();
  FTables.clear();
  // A real signature starts with the table count and so is not empty. Clearing it makes the next
  // successful poll redraw the board even if the tables are the same as before.
  FHubSignature.clear();
  RefreshLayoutButtons();
  RefreshTableCards();
  ShowWaitingForMain(error);
  // A table's hand-off that came back here has told the staff already: the
  // board's own waiting state is all this tap adds.
  if (!FHandingOffTable) WarnWhenPainted(error);
  LogLine("Tables.LoadTablesFromHub: done (fail)");
}

void TfrmTablesMain::NoteHubAnswer(bool answered, const std::string& error) {
  if (answered) {
    if (FHubRetry.Failing()) LogLine("Tables: the main POS answers again; polling every 3 s");
    FHubRetry.Succeeded();
    return;
  }
  // Read before Failed() is called, so it tells the state this failure found; only the change from
  // answering to failing is logged below.
  const bool wasFailing = FHubRetry.Failing();
  const int pauseMs = FHubRetry.Failed();
  // Once when the main goes away; each try after it logs its own line.
  if (!wasFailing)
    LogLine(FormatSafe("Tables: the main POS does not answer (%s); asking again in %d s, less often while it stays "
                       "away",
                       {error, pauseMs / 1000}));
}

void TfrmTablesMain::ShowWaitingForMain(const std::string& reason) {
  // A missing reason is kept as one space, so FWaitingReason is not empty while the waiting text
  // is up. When ApplyLanguageStrings passes it back, trimming removes the space and no extra line
  // appears.
  FWaitingReason = reason.empty() ? std::string(" ") : reason;
  FWaitingTitle->setText(ToQ(UiText("메인 POS를 기다리는 중입니다", "Waiting for the main POS")));
  const std::string why = TrimText(reason);
  FWaitingDetail->setText(ToQ(UiText("메인 POS가 응답하면 테이블이 표시됩니다.",
                                     "The tables appear once the main POS answers.") +
                              (why.empty() ? std::string() : "\n" + why)));
  LayoutWaiting();
  FWaitingTitle->show();
  FWaitingDetail->show();
}

void TfrmTablesMain::HideWaitingForMain() {
  FWaitingReason.clear();
  FWaitingTitle->hide();
  FWaitingDetail->hide();
}

void TfrmTablesMain::LayoutWaiting() {
  const int w = FBoard->width(), h = FBoard->height();
  // On a board of 1000 by 600 the text is min(920, 720) = 720 wide and starts at x 140; the title
  // sits at 300 - 72 = 228 and the detail at 280.
  const int tw = std::max(0, std::min(w - 80, 720));
  const int x = (w - tw) / 2, top = std::max(0, h / 2 - 72);
  FWaitingTitle->setGeometry(x, top, tw, 44);
  FWaitingDetail->setGeometry(x, top + 52, tw, 96);
}

void TfrmTablesMain::WarnWhenPainted(const std::string& text) {
  if (text.empty()) return;
  // A text already waiting has its box on the way, from the queued call or from the first paint. A
  // second failure then only replaces the text, and the staff see one box.
  const bool queued = !FPendingWarning.empty();
  FPendingWarning = text;
  // Never inside the load that failed: the box waits for the staff, and the
  // polls that would find the main again must not wait with it.
  if (FBoardPainted && !queued) QueuePendingWarning();
}

void TfrmTablesMain::QueuePendingWarning() {
  // With this as the context object, Qt drops the call if the panel is destroyed before it runs.
  QTimer::singleShot(0, this, [this] { ShowPendingWarning(); });
}

void TfrmTablesMain::ShowPendingWarning() {
  std::string text;
  // Emptied before the box opens, so a failure that comes while it is up counts as a new warning
  // and gets its own box. The text may also have been cleared since queuing, by a hub answer, and
  // then no box opens.
  std::swap(text, FPendingWarning);
  if (!text.empty()) AppMessageBox(nullptr, text, UiText("알림", "Notice"), MB_OK | MB_ICONWARNING);
}

bool TfrmTablesMain::eventFilter(QObject* watched, QEvent* event) {
  // Only the first paint matters; after it WarnWhenPainted queues its box directly.
  if (watched == FBoard && event->type() == QEvent::Paint && !FBoardPainted) {
    FBoardPainted = true;
    // Queued: the box opens once this paint is on the screen.
    if (!FPendingWarning.empty()) QueuePendingWarning();
  }
  return TAppPanel::eventFilter(watched, event);
}

std::string TfrmTablesMain::SnapshotSignature(const std::vector<TTableInfo>& tables) {
  // A poll redraws the board only when this text differs from the last one, so a field whose
  // change must show up that way has to be part of it. The order of the tables counts as well; two
  // tables give a text starting with "2|".
  std::string s = std::to_string(tables.size());
  for (const TTableInfo& t : tables) {
    s += "|" + t.TableId + ":" + t.LayoutId + ":" + t.TableName + ":" + std::to_string(t.Revision) + ":" +
         BoolText(t.HasActiveOrder) + ":" + std::to_string(t.TotalAmount) + ":" + std::to_string(t.GuestCount) + ":" +
         t.TableOrderId + ":" + BoolText(t.EditLockHeld) + ":" + t.EditLockOwnerTerminalId + ":" +
         t.EditLockOwnerTerminalName + ":" + BoolText(t.SubAccessBlocked) + ":" + t.ItemSummary + ":" +
         BoolText(t.HasDutchPay);
  }
  return s;
}

void TfrmTablesMain::ApplyHubTablesSnapshot(const std::vector<TTableInfo>& snapshot, bool keepState) {
  // keepState separates a poll from a full load: with it the page and the selected table survive,
  // without it the layout is selected afresh.
  HideWaitingForMain();
  FPendingWarning.clear();  // the main answered: nothing left to warn of
  FHubSignature = SnapshotSignature(snapshot);
  const int page = FCurrentPage;
  std::string selectedId;
  // Remembered by id, because a table added or removed in the new snapshot shifts the indexes.
  if (keepState && FSelectedTableIndex >= 0 && FSelectedTableIndex < static_cast<int>(FTables.size()))
    selectedId = FTables[static_cast<size_t>(FSelectedTableIndex)].TableId;
  FHubTables = snapshot;
  FLayouts.clear();
  // The hub sends tables and no separate layout list, so layouts are collected from the tables in
  // order of first appearance. A layout without tables therefore gets no tab here.
  for (const TTableInfo& t : FHubTables) {
    const bool known = std::any_of(FLayouts.begin(), FLayouts.end(), [&](const TTableLayoutInfo& l) {
      return SameTextAscii(l.LayoutId, t.LayoutId);
    });
    if (known) continue;
    TTableLayoutInfo layout;
    layout.LayoutId = t.LayoutId;
    // The tab shows the layout's name, or its id when the name is blank, or a fixed word when both
    // are.
    layout.Name = !IsBlank(t.LayoutName) ? t.LayoutName : !IsBlank(t.LayoutId) ? t.LayoutId : std::string("전체");
    // The size before the push gives 0, 1, 2 and so on, the order in which the layouts were met.
    layout.SortOrder = static_cast<int32_t>(FLayouts.size());
    layout.GridColumns = t.LayoutGridColumns;
    layout.GridRows = t.LayoutGridRows;
    FLayouts.push_back(layout);
  }
  if (FCurrentLayoutIndex < 0 || FCurrentLayoutIndex >= static_cast<int>(FLayouts.size())) FCurrentLayoutIndex = 0;
  if (keepState) {
    if (!FLayouts.empty()) {
      const std::string& layoutId = FLayouts[static_cast<size_t>(FCurrentLayoutIndex)].LayoutId;
      FTables.clear();
      for (const TTableInfo& t : FHubTables)
        if (SameTextAscii(t.LayoutId, layoutId)) FTables.push_back(t);
      // RefreshTableCards resolves again later, but PageCount on the next line already has to
      // count the pages of the new tables.
      ResolvePlacements();
      // If page index 3 was open and two pages remain, the board moves to index 1.
      FCurrentPage = std::clamp(page, 0, std::max(0, PageCount() - 1));
      // Gives -1, no selection, when the table has gone or now belongs to another layout.
      FSelectedTableIndex = selectedId.empty() ? -1 : IndexOfTable(selectedId);
    } else {
      FTables.clear();
      FSelectedTableIndex = -1;
      FCurrentPage = 0;
    }
    RefreshLayoutButtons();
    RefreshTableCards();
    return;
  }
  RefreshLayoutButtons();
  if (FLayouts.empty()) {
    // Any table would have produced a layout above, so FHubTables is empty here and this clears
    // the board.
    FTables = FHubTables;
    RefreshTableCards();
  } else {
    SelectLayout(FCurrentLayoutIndex);
  }
}

void TfrmTablesMain::SelectLayout(int index) {
  // An index out of range changes nothing, so callers need not check it.
  if (index < 0 || index >= static_cast<int>(FLayouts.size())) return;
  const uint64_t start = GetTickCount64();
  FCurrentLayoutIndex = index;
  // During an action the highlight follows FSourceTableId instead, so staff can switch tabs
  // between picking the source and the target.
  if (FActionMode == TTableActionMode::None) FSelectedTableIndex = -1;
  FCurrentPage = 0;
  const std::string& layoutId = FLayouts[static_cast<size_t>(index)].LayoutId;
  if (FSubTerminal) {
    // A sub terminal filters the last snapshot, so switching tabs asks the hub nothing; the other
    // branch reads the database again each time.
    FTables.clear();
    for (const TTableInfo& t : FHubTables)
      if (SameTextAscii(t.LayoutId, layoutId)) FTables.push_back(t);
    LogLine(FormatSafe("Tables.SelectLayout: filter hub tables=%d", {static_cast<int64_t>(FTables.size())}));
  } else {
    FTables = FLayoutRepository->ListTables(layoutId);
    LogElapsed(FormatSafe("Tables.SelectLayout: ListTables=%d", {static_cast<int64_t>(FTables.size())}), start);
    // Must follow ListTables, since it writes the lock state into the entries just loaded.
    EnrichLocalEditLocks();
    LogElapsed("Tables.SelectLayout: EnrichLocalEditLocks", start);
  }
  RefreshLayoutButtons();
  LogElapsed("Tables.SelectLayout: RefreshLayoutButtons", start);
  RefreshTableCards();
  LogElapsed("Tables.SelectLayout: RefreshTableCards", start);
  if (FActionMode != TTableActionMode::None) UpdateModeUi();
  LogElapsed(FormatSafe("Tables.SelectLayout: done tables=%d", {static_cast<int64_t>(FTables.size())}), start);
}

void TfrmTablesMain::EnrichLocalEditLocks() {
  for (TTableInfo& t : FTables) {
    // Cleared first, so a table without a lock cannot keep the owner of an earlier one.
    t.EditLockHeld = false;
    t.EditLockOwnerTerminalId.clear();
    t.EditLockOwnerTerminalName.clear();
    const auto lock = TLocalHubEditLockService::TableLockJson(t.TableId, t.TableOrderId);
    // No record, one that is not an object, or one without a true "held" all mean the table is
    // free. The object test comes first because value() looks up keys in objects only.
    if (!lock || !lock->is_object() || !lock->value("held", false)) continue;
    t.EditLockHeld = true;
    t.EditLockOwnerTerminalId = lock->value("ownerTerminalId", std::string());
    t.EditLockOwnerTerminalName = UiTextTerminalName(lock->value("ownerTerminalName", std::string()));
    // An empty table has no item summary to extend, so its status text carries the notice. An
    // occupied one gets it appended: "Coffee" held by "POS 2" becomes "Coffee · 사용 중: POS 2", and
    // a summary that already has the notice is left alone.
    if (!t.HasActiveOrder) {
      t.StatusText = UiText("사용 중", "In use");
    } else if (!IsBlank(t.EditLockOwnerTerminalName) && !ContainsText(t.ItemSummary, "사용 중:")) {
      t.ItemSummary = t.ItemSummary + (t.ItemSummary.empty() ? "" : " · ") + "사용 중: " + t.EditLockOwnerTerminalName;
    }
  }
}

void TfrmTablesMain::RefreshFromHub() {
  // A snapshot taken during an action would replace FTables between picking the source and the
  // target.
  if (FBusy || !FDataInitialized || FActionMode != TTableActionMode::None) return;
  std::vector<TTableInfo> tables;
  std::string error;
  if (!TSubTableOrderClientService::LoadTables(tables, error, true)) {
    // No text: the poll's answer has not come yet, the next tick takes it.
    if (!error.empty()) NoteHubAnswer(false, error);
    return;
  }
  NoteHubAnswer(true, std::string());
  // Most of the work is skipped when nothing compared has changed: the cards, page and selection
  // stay untouched.
  if (SnapshotSignature(tables) != FHubSignature) {
    FBusy = true;
    try {
      ApplyHubTablesSnapshot(tables, true);
    } catch (...) {
      FBusy = false;
      throw;
    }
    FBusy = false;
  }
  // Shown after FBusy is released, so later polls can still refresh the board while the notice is
  // open.
  ShowHubTablesNotice(error);
}

void TfrmTablesMain::ShowHubTablesNotice(const std::string& notice) {
  // An empty notice passes this test after a real one and resets the memory. A, A shows one box;
  // A, empty, A shows two.
  if (notice == FHubNoticeShown) return;
  // Remembered before the box shows: a poll meanwhile does not show it again.
  FHubNoticeShown = notice;
  if (!notice.empty()) Notice(notice, MB_ICONWARNING);
}

void TfrmTablesMain::RefreshFromRemoteWrite() {
  // Only a visible board that reads its own database reacts; a sub terminal learns of changes
  // through its polls.
  if (FBusy || !FDataInitialized || FActionMode != TTableActionMode::None || FSubTerminal || !isVisible() ||
      !FLayoutRepository)
    return;
  const uint64_t start = GetTickCount64();
  LogLine("Tables.RefreshFromRemoteWrite: begin");
  // Page and selection are carried over here, unlike in SelectLayout, because staff did not ask
  // for this refresh and should keep their place.
  const int page = FCurrentPage;
  std::string selectedId;
  if (FSelectedTableIndex >= 0 && FSelectedTableIndex < static_cast<int>(FTables.size()))
    selectedId = FTables[static_cast<size_t>(FSelectedTableIndex)].TableId;
  FBusy = true;
  try {
    FLayouts = FLayoutRepository->ListLayouts(TStoreContextService::GetStoreId());
    if (!FLayouts.empty()) {
      if (FCurrentLayoutIndex < 0 || FCurrentLayoutIndex >= static_cast<int>(FLayouts.size())) FCurrentLayoutIndex = 0;
      FTables = FLayoutRepository->ListTables(FLayouts[static_cast<size_t>(FCurrentLayoutIndex)].LayoutId);
      EnrichLocalEditLocks();
      ResolvePlacements();
      FCurrentPage = std::clamp(page, 0, std::max(0, PageCount() - 1));
      FSelectedTableIndex = selectedId.empty() ? -1 : IndexOfTable(selectedId);
      RefreshLayoutButtons();
      RefreshTableCards();
      // This return does not reach the reset at the end of the method, so the flag is released
      // here.
      FBusy = false;
      LogElapsed(FormatSafe("Tables.RefreshFromRemoteWrite: tables=%d page=%d sel=%d",
                            {static_cast<int64_t>(FTables.size()), FCurrentPage, FSelectedTableIndex}),
                 start);
      return;
    }
    FTables.clear();
    FSelectedTableIndex = -1;
    FCurrentPage = 0;
    RefreshLayoutButtons();
    RefreshTableCards();
  } catch (...) {
    FBusy = false;
    throw;
  }
  FBusy = false;
}

bool TfrmTablesMain::SelectTable(const std::string& tableId) {
  if (IsBlank(tableId) || !FLayoutRepository) return false;
  EnsureDataInitialized();
  // Layouts and tables are searched in local copies; the board's own state is replaced only on a
  // match, so a false result leaves the board as it was.
  const std::vector<TTableLayoutInfo> layouts = FLayoutRepository->ListLayouts(TStoreContextService::GetStoreId());
  for (size_t li = 0; li < layouts.size(); ++li) {
    std::vector<TTableInfo> tables = FLayoutRepository->ListTables(layouts[li].LayoutId);
    for (size_t ti = 0; ti < tables.size(); ++ti) {
      if (!SameTextAscii(tables[ti].TableId, tableId)) continue;
      FLayouts = layouts;
      FTables = std::move(tables);
      FCurrentLayoutIndex = static_cast<int>(li);
      FSelectedTableIndex = static_cast<int>(ti);
      ResolvePlacements();
      // Needs the placements resolved just above; with the old ones the page could belong to
      // another table.
      FCurrentPage = PageOfTable(FSelectedTableIndex);
      RefreshLayoutButtons();
      RefreshTableCards();
      return true;
    }
  }
  return false;
}

void TfrmTablesMain::UpdateGuestQrBadges() {
  // Renews only the badge of the cards on show, without reloading tables or moving anything.
  for (int i = 0; i < FVisibleCardCount && i < static_cast<int>(FCards.size()); ++i)
    FCards[static_cast<size_t>(i)]->SetGuestQrPending(
        TGuestQrOrderService::HasPendingApprovalForTable(FCards[static_cast<size_t>(i)]->TableId()));
}

void TfrmTablesMain::ApplyLanguageStrings() {
  // The constructor calls this before the action bar is built, hence the null checks.
  if (FMoveButton) FMoveButton->SetCaption(ToQ(UiText("이동", "Move")));
  if (FMergeButton) FMergeButton->SetCaption(ToQ(UiText("합석", "Merge")));
  if (FSplitButton) FSplitButton->SetCaption(ToQ(UiText("분리", "Split Table")));
  if (FHelpButton) FHelpButton->SetHint(ToQ(UiText("도움말", "Help")));
  if (FHintBar) UpdateModeUi();
  if (FWaitingTitle && WaitingForMain()) ShowWaitingForMain(FWaitingReason);
  if (FDataInitialized) {
    RefreshLayoutButtons();
    RefreshTableCards();
  }
}

// ---- tabs, pager and cards ----

void TfrmTablesMain::RefreshLayoutButtons() {
  // The tab list only grows, and surplus tabs are hidden for reuse. A tap on a tab runs this
  // method from inside that tab's own OnClick, so deleting tabs here could destroy the one still
  // handling its click.
  while (FTabs.size() < FLayouts.size()) {
    auto* tab = new TAppCategoryButton(FTitleBar);
    tab->setCursor(Qt::PointingHandCursor);
    tab->OnClick = [this](TAppBaseButton* b) { SelectLayout(static_cast<int>(b->Tag())); };
    FTabs.push_back(tab);
  }
  const bool sb = IsScoreboardTheme(), story = IsStorybookTheme();
  int x = 24;
  for (size_t i = 0; i < FTabs.size(); ++i) {
    TAppCategoryButton* tab = FTabs[i];
    if (i >= FLayouts.size()) {
      tab->hide();
      continue;
    }
    tab->SetTag(static_cast<intptr_t>(i));
    tab->SetCaption(ToQ(FLayouts[i].Name));
    SetUiFont(tab, 12, true);
    if (sb) {
      ApplyScoreboardCategoryStyle(tab);
      tab->SetBaseColor(0x363CB0);
      tab->SetHoverColor(0x464CC4);
      tab->SetPressedColor(0x5A60CA);
    } else if (story) {
      ApplyStorybookCategoryStyle(tab);
    } else {
      SetClassicTabColors(tab);
    }
    tab->SetActive(static_cast<int>(i) == FCurrentLayoutIndex);
    const QFont f = tab->font();
    // Measured after the font is set. A caption 100 px wide gives a tab of 140, one of 20 px gets
    // the minimum of 72; after a first tab of 140 at x 24 the next starts at 172.
    const int w = std::max(72, MeasureTextWidth(&f, tab->Caption()) + 40);
    tab->setGeometry(x, 12, w, 48);
    tab->show();
    x += w + 8;
  }
  LayoutHeader();
}

void TfrmTablesMain::ResolvePlacements() {
  const TTableLayoutInfo* layout =
      FCurrentLayoutIndex >= 0 && FCurrentLayoutIndex < static_cast<int>(FLayouts.size())
          ? &FLayouts[static_cast<size_t>(FCurrentLayoutIndex)]
          : nullptr;
  // Without a current layout the grid is whatever NormalizeGridSize makes of 0 by 0.
  FGrid = layout ? TTableGridLayout::NormalizeGridSize(layout->GridColumns, layout->GridRows)
                 : TTableGridLayout::NormalizeGridSize(0, 0);
  std::vector<TTableGridCell> cells;
  cells.reserve(FTables.size());
  for (const TTableInfo& t : FTables)
    cells.push_back(TTableGridCell{t.GridPage, t.GridCol, t.GridRow, t.GridColSpan, t.GridRowSpan});
  FPlacements.clear();
  // The third argument is the highest index, not the count: five tables pass 4. With no tables the
  // call is skipped and FPlacements stays empty.
  if (!FTables.empty())
    TTableGridLayout::BuildPlacements(FGrid, cells, static_cast<int32_t>(FTables.size()) - 1, FPlacements);
}

int TfrmTablesMain::PageCount() const {
  // An empty board counts as one page, which keeps the pager hidden and clamps the page to 0.
  if (FPlacements.empty()) return 1;
  return TTableGridLayout::PageCount(FPlacements, static_cast<int32_t>(FPlacements.size()) - 1);
}

int TfrmTablesMain::PageOfTable(int index) const {
  if (index < 0 || index >= static_cast<int>(FPlacements.size())) return 0;
  // Takes the entry at the table's own index, so it relies on the placements standing in the order
  // of FTables.
  return FPlacements[static_cast<size_t>(index)].Page;
}

int TfrmTablesMain::IndexOfTable(const std::string& tableId) const {
  for (size_t i = 0; i < FTables.size(); ++i)
    if (SameTextAscii(FTables[i].TableId, tableId)) return static_cast<int>(i);
  return -1;
}

TAppTableCard* TfrmTablesMain::CardOfTable(const std::string& tableId) const {
  // Searches the cards on show, so a table on another page gives null.
  for (int i = 0; i < FVisibleCardCount; ++i)
    if (SameTextAscii(FCards[static_cast<size_t>(i)]->TableId(), tableId)) return FCards[static_cast<size_t>(i)];
  return nullptr;
}

std::vector<TAppCategoryButton*> TfrmTablesMain::VisibleTabs() const {
  std::vector<TAppCategoryButton*> tabs;
  // Bounded by both lists, because hidden surplus tabs remain in FTabs.
  for (size_t i = 0; i < FTabs.size() && i < FLayouts.size(); ++i) tabs.push_back(FTabs[i]);
  return tabs;
}

void TfrmTablesMain::RefreshTableCards() {
  // Before the controls are built the card pool is empty, and the indexing below would run past
  // its end.
  if (!FDataInitialized) return;
  const uint64_t start = GetTickCount64();
  ResolvePlacements();
  // Comes before the loop because it may lower FCurrentPage, which the loop uses to choose the
  // cards.
  UpdatePager();
  FCardPlacements.clear();
  int n = 0;
  for (size_t i = 0; i < FPlacements.size() && n < kCardPool; ++i) {
    if (FPlacements[i].Page != FCurrentPage) continue;
    const TTableInfo& t = FTables[static_cast<size_t>(FPlacements[i].Index)];
    TAppTableCard* card = FCards[static_cast<size_t>(n)];
    // Pushed once for each card filled, so entry n belongs to card n; LayoutCards depends on that
    // pairing.
    FCardPlacements.push_back(FPlacements[i]);
    card->SetTag(FPlacements[i].Index);
    card->SetTableId(t.TableId);
    const bool selected = FActionMode != TTableActionMode::None
                              ? (!FSourceTableId.empty() && SameTextAscii(t.TableId, FSourceTableId))
                              : FPlacements[i].Index == FSelectedTableIndex;
    card->SetTableState(t.TableName, t.StatusText, t.OrderStartedAt, t.ItemSummary, t.GuestCount, t.TotalAmount,
                        t.HasActiveOrder, t.HasPrePayment, t.HasDutchPay, selected, t.EditLockHeld,
                        t.EditLockOwnerTerminalName);
    card->SetGuestQrPending(TGuestQrOrderService::HasPendingApprovalForTable(t.TableId));
    ++n;
  }
  FVisibleCardCount = n;
  // The cards get their new bounds before they are shown, so none appears at the place of its
  // previous table.
  LayoutCards();
  // Runs over the whole pool to hide cards left over from a fuller page.
  for (int i = 0; i < kCardPool; ++i) FCards[static_cast<size_t>(i)]->setVisible(i < n);
  UpdateActionButtons();
  LogElapsed(FormatSafe("Tables.RefreshTableCards: visible=%d tables=%d", {n, static_cast<int64_t>(FTables.size())}),
             start);
}

void TfrmTablesMain::UpdatePager() {
  if (!FPrevPage) return;
  const int pages = PageCount();
  // If tables vanish and two pages remain while index 2 is open, the board steps back to index 1.
  if (FCurrentPage > pages - 1) FCurrentPage = std::max(0, pages - 1);
  const bool many = pages > 1;
  FPrevPage->setVisible(many);
  FNextPage->setVisible(many);
  FPageLabel->setVisible(many);
  const bool prev = FCurrentPage > 0, next = FCurrentPage < pages - 1;
  FPrevPage->SetEnabled(prev);
  FNextPage->SetEnabled(next);
  if (IsScoreboardTheme()) {
    ApplyScoreboardIconStyle(FPrevPage, prev, kGeneralChevronLeft);
    ApplyScoreboardIconStyle(FNextPage, next, kGeneralChevronRight);
    for (TAppTileButton* b : {FPrevPage, FNextPage}) {
      if (b->Enabled()) continue;
      // Overrides the icon style applied just above: one colour for all three states, so a
      // disabled arrow does not react to the pointer.
      b->SetBaseColor(0x363CB0);
      b->SetHoverColor(0x363CB0);
      b->SetPressedColor(0x363CB0);
    }
  } else if (IsStorybookTheme()) {
    ApplyStorybookIconStyle(FPrevPage, prev, kGeneralChevronLeft);
    ApplyStorybookIconStyle(FNextPage, next, kGeneralChevronRight);
  }
  // The 1-based positions of the first and last table of the page.
  int first = 0, last = 0;
  // Takes the lowest and highest position, since a page's tables need not follow each other in
  // FTables. Indexes 12 to 19 out of 45 tables read "13-20 / 45".
  for (const TTableGridPlacement& p : FPlacements) {
    if (p.Page != FCurrentPage) continue;
    if (first == 0 || p.Index + 1 < first) first = p.Index + 1;
    last = std::max(last, p.Index + 1);
  }
  FPageLabel->setText(ToQ(FormatSafe("%d-%d / %d", {first, last, static_cast<int64_t>(FTables.size())})));
  LayoutHeader();
}

void TfrmTablesMain::LayoutHeader() {
  if (!FTitleBar) return;
  const int w = FTitleBar->width();
  // Placed from the right edge inwards. At a width of 1280 the help button starts at 1216 and edge
  // becomes 1200, so the next arrow is at 1164, the label at 1064 and the previous arrow at 1020.
  int edge = w - 24;
  if (FHelpButton) {
    FHelpButton->setGeometry(w - 64, 12, 40, 48);
    edge = FHelpButton->x() - 16;
  }
  if (FPrevPage) {
    FNextPage->setGeometry(edge - 36, 18, 36, 36);
    FPageLabel->setGeometry(edge - 136, 18, 92, 36);
    FPrevPage->setGeometry(edge - 180, 18, 36, 36);
  }
  LayoutActionBar();
}

void TfrmTablesMain::LayoutCards() {
  const int w = FBoard->width(), h = FBoard->height();
  // 36 is twice the 18 handed to CellBounds below; a board no larger than that leaves no room for
  // cards, which happens before the first real resize.
  if (w <= 36 || h <= 36) return;
  for (int i = 0; i < FVisibleCardCount && i < static_cast<int>(FCardPlacements.size()); ++i) {
    const TGridRect r =
        TTableGridLayout::CellBounds(FGrid, FCardPlacements[static_cast<size_t>(i)], w, h, 18, 18, 12, 12);
    FCards[static_cast<size_t>(i)]->setGeometry(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  }
}

void TfrmTablesMain::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  const int w = width(), h = height();
  FRoot->setGeometry(0, 0, w, h);
  FTitleBar->setGeometry(0, 0, w, kTitleBarHeight);
  int top = kTitleBarHeight;
  // isVisible() would be false while the whole panel is still hidden; isVisibleTo tells whether
  // the bar would show inside FRoot, so the space is reserved in time.
  if (FHintBar->isVisibleTo(FRoot)) {
    FHintBar->setGeometry(0, top, w, kHintBarHeight);
    FHintLabel->setGeometry(0, 0, w, kHintBarHeight);
    top += kHintBarHeight;
  }
  FContent->setGeometry(0, top, w, std::max(0, h - top));
  FBoard->setGeometry(kBoardSpacing, kBoardSpacing, std::max(0, w - 2 * kBoardSpacing),
                      std::max(0, FContent->height() - 2 * kBoardSpacing));
  LayoutWaiting();
  // During a load the relayout can be left out, because the load's own refresh places the tabs and
  // cards.
  if (FBusy || !FDataInitialized) return;
  LayoutActionBar();
  RefreshLayoutButtons();
  LayoutCards();
}

void TfrmTablesMain::PrevPageClick() {
  if (FCurrentPage <= 0) return;
  --FCurrentPage;
  RefreshTableCards();
}

void TfrmTablesMain::NextPageClick() {
  if (FCurrentPage >= PageCount() - 1) return;
  ++FCurrentPage;
  RefreshTableCards();
}

void TfrmTablesMain::HelpClick() {
  if (FActionMode != TTableActionMode::None) return;
  if (OnHelpRequested) OnHelpRequested(window(), kHelpTableOrder);
}

void TfrmTablesMain::TimerTick() {
  // A hidden board neither polls the hub nor repaints.
  if (!isVisible()) return;
  if (FSubTerminal) {
    // A main that does not answer is asked less and less often.
    if (FHubRetry.Due()) RefreshFromHub();
    return;
  }
  // Only the elapsed times move: occupied cards repaint, nothing is read.
  for (int i = 0; i < FVisibleCardCount; ++i)
    if (FCards[static_cast<size_t>(i)]->HasActiveOrder()) FCards[static_cast<size_t>(i)]->update();
}

void TfrmTablesMain::setVisible(bool visible) {
  // Leaving the screen drops a half-picked action, so the board does not come back still waiting
  // for a target.
  if (!visible) CancelActionMode();
  TAppPanel::setVisible(visible);
}

// ---- opening a table ----

void TfrmTablesMain::CardClick(int tableIndex) {
  // The index comes from a card's tag, written at the last refresh, so it is checked against the
  // present list.
  if (tableIndex < 0 || tableIndex >= static_cast<int>(FTables.size())) return;
  if (FActionMode != TTableActionMode::None) {
    // The first tap of an action names its source and a later one the target; Split is what
    // remains after Move and Merge.
    if (FPickingSource)
      PickSource(tableIndex);
    else if (FActionMode == TTableActionMode::Move)
      PickMoveTarget(tableIndex);
    else if (FActionMode == TTableActionMode::Merge)
      PickMergeTarget(tableIndex);
    else
      PickSplitTarget(tableIndex);
    return;
  }
  OpenTable(tableIndex);
}

void TfrmTablesMain::OpenTable(int index) {
  // A copy, not a reference: the refresh and the hand-off below can replace FTables while this
  // call is still using the entry.
  const TTableInfo table = FTables[static_cast<size_t>(index)];
  if (FSubTerminal && (table.SubAccessBlocked || table.HasDutchPay)) {
    // The block text only chooses the wording; the refusal itself rests on SubAccessBlocked or
    // HasDutchPay.
    const bool split = SameTextAscii(TrimText(table.SubAccessBlock), "split_in_progress") ||
                       SameTextAscii(TrimText(table.SubAccessBlock), "split");
    AppMessageBox(nullptr,
                  split ? UiText("메인에서 테이블 분리를 진행 중입니다. 메인 POS에서만 이어서 작업할 수 있습니다.",
                                 "The main POS is splitting this table. Continue on the main POS.")
                        : UiText("이 테이블은 메인 POS에서 처리 중입니다. 메인 POS에서 이어서 작업할 수 있습니다.",
                                 "This table is being handled on the main POS. Continue on the main POS."),
                  UiText("알림", "Notice"), MB_OK | MB_ICONWARNING);
    return;
  }
  // The lock stops the tap when it names an owner other than this terminal, so a table locked from
  // here can be opened again.
  if (table.EditLockHeld && !IsBlank(table.EditLockOwnerTerminalId) &&
      !SameTextAscii(TrimText(table.EditLockOwnerTerminalId), TrimText(TMultiPosSettingsService::GetTerminalId()))) {
    CompatShowMessage(UiTextFormat("다른 단말에서 편집 중입니다: %s", "Being edited on another terminal: %s",
                                   {table.EditLockOwnerTerminalName}));
    return;
  }
  FSelectedTableIndex = index;
  FCurrentPage = PageOfTable(index);
  RefreshTableCards();
  // Without a handler the tap still selects the table and shows its page.
  if (!OnOpenTable) return;
  // A hand-off that fails comes back through a reload of the board, inside this call.
  const QScopedValueRollback<bool> handing(FHandingOffTable, true);
  // A failed hub load inside this call sees FHandingOffTable and holds back its own warning; the
  // flag gets its old value back when the scope ends, even on an exception.
  OnOpenTable(this, table);
}

}  // namespace varnel
