#pragma once
// The table board: one tab per table layout, the move, merge and split
// buttons, the pager and the help button across the top; below, the current
// layout's tables as cards on the layout's grid, one page at a time. A tap
// hands the table to the main window, which opens the sales screen for it.
// The move, merge and split modes run in two taps (source, then target)
// with a confirmation, through the table move services.
//
// A main or standalone terminal reads the local layout store and the hub's
// edit locks; a sub terminal reads the main terminal's tables through the
// hub client and polls them every 3 seconds, redrawing only on a change.
// While the main does not answer, the sub's board says it waits for the
// main, and its polls come less and less often (from 5 up to 30 seconds
// apart) until one gets through; a warning about it is shown after the load
// that failed, never inside it, so an open warning holds no poll.
#include <QLabel>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/RetryBackOff.h"
#include "data/TableLayoutTypes.h"
#include "tables/TableGridLayoutService.h"
#include "tables/TableLayoutRepository.h"
#include "tables/TableMergeService.h"
#include "tables/TableSplitService.h"
#include "tables/TableTransferService.h"
#include "tables/screens/AppTableCard.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

enum class TTableActionMode : uint8_t { None = 0, Move = 1, Merge = 2, Split = 3 };

class TfrmTablesMain : public TAppPanel {
  Q_OBJECT
 public:
  static constexpr int kCardPool = 40;
  static constexpr int kHelpTableOrder = 0;
  // The pauses between the polls of a main that does not answer.
  static constexpr int kHubRetryFirstMs = 5000;
  static constexpr int kHubRetryCapMs = 30000;

  explicit TfrmTablesMain(QWidget* owner);
  ~TfrmTablesMain() override;

  // ---- what the main window calls ----
  void ReloadData();
  bool IsDataLoaded() const { return FDataInitialized; }
  void RefreshFromHub();
  void RefreshFromRemoteWrite();
  bool SelectTable(const std::string& tableId);
  void UpdateGuestQrBadges();
  void ApplyLanguageStrings();

  // The tapped table, to open the sales screen for it.
  std::function<void(TfrmTablesMain* sender, const TTableInfo& table)> OnOpenTable;
  // Why the sales screen refuses to let the table move (false: it does not);
  // the main window sets it when it creates the screen.
  std::function<bool(const std::string& tableId, std::string& message)> TableMoveBlockQuery;
  // The help button: the host shows the help page of that kind.
  std::function<void(QWidget* owner, int helpKind)> OnHelpRequested;

  // ---- what the controls do ----
  void SelectLayout(int index);
  void CardClick(int tableIndex);
  void PrevPageClick();
  void NextPageClick();
  void HelpClick();
  void StartMoveMode();
  void StartMergeMode();
  void StartSplitMode();
  void CancelActionMode();

  // ---- what tests read ----
  const std::vector<TTableLayoutInfo>& Layouts() const { return FLayouts; }
  const std::vector<TTableInfo>& Tables() const { return FTables; }
  int CurrentLayoutIndex() const { return FCurrentLayoutIndex; }
  int SelectedTableIndex() const { return FSelectedTableIndex; }
  int CurrentPage() const { return FCurrentPage; }
  int PageCount() const;
  int VisibleCardCount() const { return FVisibleCardCount; }
  TAppTableCard* Card(int index) const { return FCards.at(static_cast<size_t>(index)); }
  // The visible card of the table with that id; nullptr when not shown.
  TAppTableCard* CardOfTable(const std::string& tableId) const;
  std::vector<TAppCategoryButton*> VisibleTabs() const;
  TAppTileButton* PrevPageButton() const { return FPrevPage; }
  TAppTileButton* NextPageButton() const { return FNextPage; }
  QLabel* PageLabel() const { return FPageLabel; }
  TAppTileButton* HelpButton() const { return FHelpButton; }
  TAppTileButton* MoveButton() const { return FMoveButton; }
  TAppTileButton* MergeButton() const { return FMergeButton; }
  TAppTileButton* SplitButton() const { return FSplitButton; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppPanel* HintBar() const { return FHintBar; }
  QLabel* HintLabel() const { return FHintLabel; }
  TAppRoundPanel* Board() const { return FBoard; }
  TTableActionMode ActionMode() const { return FActionMode; }
  bool PickingSource() const { return FPickingSource; }
  const std::string& SourceTableId() const { return FSourceTableId; }
  const std::string& HubSignature() const { return FHubSignature; }
  bool IsSubTerminal() const { return FSubTerminal; }
  QTimer* RefreshTimer() const { return FTimer; }
  // The sub's board while the main does not answer: what it waits for, and why.
  QLabel* WaitingTitle() const { return FWaitingTitle; }
  QLabel* WaitingDetail() const { return FWaitingDetail; }
  bool WaitingForMain() const { return !FWaitingReason.empty(); }
  const TRetryBackOff& HubRetry() const { return FHubRetry; }
  // A snapshot's signature: what a changed poll differs in.
  static std::string SnapshotSignature(const std::vector<TTableInfo>& tables);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Hiding the board ends a running mode first.
  void setVisible(bool visible) override;
  // The board's first paint lets a warning held for it come.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EnsureDataInitialized();
  void BuildPageControls();
  void BuildActionBar();
  void BuildTableCards();
  void StyleFrame();
  void LoadTablesFromDatabase();
  void LoadTablesFromHub();
  // The main's list left tables out: says which, once for each new notice.
  void ShowHubTablesNotice(const std::string& notice);
  // The main's answer or silence: the poll's pace, logged when it changes.
  void NoteHubAnswer(bool answered, const std::string& error);
  void ShowWaitingForMain(const std::string& reason);
  void HideWaitingForMain();
  void LayoutWaiting();
  // Shown at once over a board already on the screen, else after its first
  // paint: never over a window not yet drawn.
  void WarnWhenPainted(const std::string& text);
  void QueuePendingWarning();
  void ShowPendingWarning();
  void ApplyHubTablesSnapshot(const std::vector<TTableInfo>& snapshot, bool keepState);
  void EnrichLocalEditLocks();
  void RefreshLayoutButtons();
  void RefreshTableCards();
  void UpdatePager();
  void LayoutHeader();
  void LayoutCards();
  void ResolvePlacements();
  int PageOfTable(int index) const;
  int IndexOfTable(const std::string& tableId) const;
  void TimerTick();
  void OpenTable(int index);

  // ---- action modes (untTablesMainModes.cpp) ----
  void StartMode(TTableActionMode mode);
  void UpdateModeUi();
  void UpdateActionButtons();
  void LayoutActionBar();
  void RestartActionMode();
  void ClearSource();
  void PickSource(int index);
  void PickMoveSource(int index);
  void PickMergeSource(int index);
  void PickSplitSource(int index);
  void PickMoveTarget(int index);
  void PickMergeTarget(int index);
  void PickSplitTarget(int index);
  // The table tapped as a move, merge or split target (a copy: the finish
  // reloads the tables); none for no target, and tapping the source starts over.
  std::optional<TTableInfo> ActionTarget(int index);
  // A move, merge or split done: its refusal shown, or the mode ended, the
  // tables reloaded, the named one selected and what was done shown.
  void FinishTableAction(bool success, const std::string& failure, const std::string& selectId,
                         const std::string& done);
  bool SalesScreenBlocks(const std::string& tableId);
  bool EditLockBlocks(const TTableInfo& table);
  bool FindForeignOwner(const TTableInfo& table, std::string& ownerName);
  TTableInfo SourceRecord() const;
  int CountOccupiedTables();
  void Notice(const std::string& text, unsigned icon);
  bool Ask(const std::string& title, const std::string& text);
  void StyleModeButton(TAppTileButton* button, bool active, bool enabled);

  // ---- state ----
  std::shared_ptr<ITableLayoutRepository> FLayoutRepository;
  std::unique_ptr<TTableTransferService> FTransfer;
  std::unique_ptr<TTableMergeService> FMerge;
  std::unique_ptr<TTableSplitService> FSplit;
  bool FSubTerminal = false;
  std::vector<TTableLayoutInfo> FLayouts;
  std::vector<TTableInfo> FTables;
  std::vector<TTableInfo> FHubTables;
  std::string FHubSignature;
  std::string FHubNoticeShown;
  std::string FWaitingReason;
  std::string FPendingWarning;
  bool FBoardPainted = false;
  // A tapped table is being handed to the sales screen.
  bool FHandingOffTable = false;
  TRetryBackOff FHubRetry{kHubRetryFirstMs, kHubRetryCapMs};
  int FCurrentLayoutIndex = 0;
  int FSelectedTableIndex = -1;
  int FCurrentPage = 0;
  int FVisibleCardCount = 0;
  bool FDataInitialized = false;
  bool FBusy = false;
  TTableGridSize FGrid;
  std::vector<TTableGridPlacement> FPlacements;
  std::vector<TTableGridPlacement> FCardPlacements;

  TTableActionMode FActionMode = TTableActionMode::None;
  bool FPickingSource = false;
  std::string FSourceTableId;
  std::string FSourceTableName;
  int32_t FSourceGuestCount = 0;
  int64_t FSourceTotalAmount = 0;
  std::vector<TSplitItemInput> FSplitLines;
  int32_t FSplitMoveAmount = 0;

  // ---- controls ----
  TAppPanel* FRoot = nullptr;
  TAppPanel* FTitleBar = nullptr;
  TAppPanel* FContent = nullptr;
  TAppRoundPanel* FBoard = nullptr;
  std::vector<TAppCategoryButton*> FTabs;
  TAppTileButton* FPrevPage = nullptr;
  TAppTileButton* FNextPage = nullptr;
  QLabel* FPageLabel = nullptr;
  TAppTileButton* FHelpButton = nullptr;
  TAppTileButton* FMoveButton = nullptr;
  TAppTileButton* FMergeButton = nullptr;
  TAppTileButton* FSplitButton = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppPanel* FHintBar = nullptr;
  QLabel* FHintLabel = nullptr;
  std::vector<TAppTableCard*> FCards;
  QLabel* FWaitingTitle = nullptr;
  QLabel* FWaitingDetail = nullptr;
  QTimer* FTimer = nullptr;
};

}  // namespace varnel
