#pragma once
// The orders board: every order of the business day, those still in
// preparation above and the completed ones in a section below that opens
// and closes; the selected order's header (title, number and time, status
// badge, total and discount) and lines on the right with the action bar
// that moves it one status step, cancels it, prints its documents and
// opens it read-only. It reads through the board query service and writes
// only through its actions; it has no timer.
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/OrderBoardTypes.h"
#include "tables/OrdersBoardModel.h"
#include "tables/screens/OrderItemRenderer.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmOrdersMain;

// Paints a list item as the row card of its board row.
class TOrderRowDelegate : public QStyledItemDelegate {
 public:
  TOrderRowDelegate(TfrmOrdersMain* board, QObject* parent) : QStyledItemDelegate(parent), FBoard(board) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TfrmOrdersMain* FBoard;
};

class TfrmOrdersMain : public TAppPanel {
  Q_OBJECT
 public:
  static constexpr int kItemHeight = kBoardItemHeight;
  static constexpr int kSectionHeaderHeight = 32;
  static constexpr int kHeaderCardHeight = 120;
  static constexpr int kBarHeight = 68;
  static constexpr int kBarHeightWithStep = 104;
  static constexpr int kBarButtonHeight = 44;
  static constexpr int kBarMinButton = kBoardBarMinButton;

  explicit TfrmOrdersMain(QWidget* owner);
  ~TfrmOrdersMain() override;

  void ReloadData();
  bool FocusOrder(const std::string& orderId);
  void ApplyLanguageStrings();

  // The View Order button; the host opens the order read-only.
  std::function<void(TfrmOrdersMain* sender, const TOrderListItem& row)> OnViewOrder;

  // The list events.
  void lbWorkingOrdersClick();
  void lbCompletedOrdersClick();
  void SelectRow(int index);
  void ToggleCompleted();

  // The actions (the board's buttons).
  void NextStatusClick();
  void CancelOrderClick();
  void OrderSheetClick();
  void ViewOrderClick();
  void HelpClick();
  // The preview's direct kitchen print of the remembered order.
  bool PrintKitchenDirect(std::string& message);

  const std::vector<TOrderListItem>& Rows() const { return FRows; }
  int SelectedIndex() const { return FSelected; }
  const TOrderListItem* SelectedRow() const;
  bool CompletedExpanded() const { return FCompletedExpanded; }
  bool FocusMode() const { return FFocusMode; }
  const std::string& KitchenReprintOrderId() const { return FKitchenReprintId; }
  bool KitchenReprintIsTable() const { return FKitchenReprintIsTable; }

  QListWidget* WorkingList() const { return lbWorkingOrders; }
  QListWidget* CompletedList() const { return lbCompletedOrders; }
  QLabel* WorkingTitleLabel() const { return FWorkingTitle; }
  QLabel* TitleLabel() const { return lblTitle; }
  QLabel* WorkingCountLabel() const { return lblWorkingCount; }
  QLabel* CompletedTitleLabel() const { return lblCompletedTitle; }
  QLabel* CompletedCountLabel() const { return lblCompletedCount; }
  QLabel* CompletedHintLabel() const { return lblCompletedHint; }
  QLabel* EmptyStateLabel() const { return lblEmptyState; }
  TAppPanel* CompletedSection() const { return FCompletedSection; }
  TAppPanel* CompletedHeader() const { return FCompletedHeader; }
  TAppTileButton* ExpandButton() const { return FExpandButton; }
  TAppPanel* LeftColumn() const { return pnlLeftColumn; }
  TAppPanel* RightColumn() const { return pnlRightColumn; }
  TAppRoundPanel* HeaderCard() const { return pnlDetailHeaderCard; }
  TAppRoundPanel* ItemsCard() const { return pnlDetailItemsCard; }
  QLabel* DetailTitleLabel() const { return FDetailTitle; }
  QLabel* OrderNoLabel() const { return FOrderNo; }
  QLabel* TotalLabel() const { return FTotal; }
  QLabel* DiscountLabel() const { return FDiscount; }
  TAppPanel* StrikeLine() const { return FStrike; }
  TAppRoundPanel* StatusBadge() const { return FBadge; }
  QLabel* StatusBadgeLabel() const { return FBadgeLabel; }
  QLabel* ItemsCountLabel() const { return FItemsCount; }
  TAppPanel* ItemsArea() const { return FItemsArea; }
  TAppPanel* ActionBar() const { return FActionBar; }
  TAppTileButton* OrderSheetButton() const { return FOrderSheet; }
  TAppTileButton* ViewOrderButton() const { return FViewOrder; }
  TAppTileButton* NextStatusButton() const { return FNextStatus; }
  TAppTileButton* CancelButton() const { return FCancel; }
  TAppTileButton* HelpButton() const { return FHelp; }
  const TOrderItemViewRenderer& ItemRenderer() const { return *FItemRenderer; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TOrderRowDelegate;

  void BuildControls();
  void ApplyTheme();
  void RefreshLists();
  void FillList(QListWidget* list, bool working, int& count);
  void SelectDefault();
  bool ListHasRow(QListWidget* list, int index) const;
  void ListClick(QListWidget* list, QListWidget* other);
  void FillDetail();
  // Item summaries: those of rows [from, to) not read yet, those of the
  // rows the lists show, and, once a list has painted, the rest a chunk
  // per turn of the event loop.
  void SummarizeRows(size_t from, size_t to);
  void SummarizeShown();
  void SummarizeRestLater();
  void SummarizeNextChunk(int generation);
  void UpdateCompletedSection();
  void SetCompletedExpanded(bool expanded);
  void LayoutScreen();
  void LayoutLeftColumn();
  void LayoutRightColumn();
  void LayoutItemsCard();
  void LayoutHeader();
  void PlaceStrikeLine();
  void UpdateActionBar();
  void ArrangeBar(const std::vector<TAppTileButton*>& row, bool withNextStatus);
  void SetBarHeight(int height);
  void StyleBoardButton(TAppTileButton* button, const std::string& caption);
  void ApplyHelpLook();
  void ApplyBarColours();
  void ShowNotice(const std::string& text);
  QWidget* OwnerForm();

  std::vector<TOrderListItem> FRows;
  std::vector<bool> FSummarized;  // per row: its item summary is read
  int FSummaryGeneration = 0;
  bool FSummariesAfterPaint = false;
  int FSelected = -1;
  bool FCompletedExpanded = false;
  bool FFocusMode = false;
  bool FLayoutGuard = false;
  std::string FKitchenReprintId;
  bool FKitchenReprintIsTable = false;
  std::unique_ptr<TOrderItemViewRenderer> FItemRenderer;

  TAppPanel* pnlRoot = nullptr;
  TAppPanel* pnlContent = nullptr;
  TAppPanel* pnlLeftColumn = nullptr;
  TAppPanel* pnlRightColumn = nullptr;
  TAppPanel* pnlTitleBar = nullptr;
  TAppPanel* pnlLeftHeader = nullptr;
  TAppPanel* pnlCompletedHeader = nullptr;
  QLabel* lblTitle = nullptr;
  QLabel* lblOrderCount = nullptr;
  QLabel* lblWorkingTitle = nullptr;
  QLabel* lblWorkingCount = nullptr;
  QLabel* lblCompletedTitle = nullptr;
  QLabel* lblCompletedCount = nullptr;
  QLabel* lblCompletedHint = nullptr;
  QLabel* lblEmptyState = nullptr;
  QListWidget* lbWorkingOrders = nullptr;
  QListWidget* lbCompletedOrders = nullptr;
  TAppRoundPanel* pnlDetailHeaderCard = nullptr;
  TAppRoundPanel* pnlDetailItemsCard = nullptr;

  QLabel* FWorkingTitle = nullptr;
  TAppPanel* FCompletedSection = nullptr;
  TAppPanel* FCompletedHeader = nullptr;
  TAppTileButton* FExpandButton = nullptr;
  TAppPanel* FHeaderLeft = nullptr;
  TAppPanel* FHeaderRight = nullptr;
  QLabel* FDetailTitle = nullptr;
  QLabel* FSubtitle = nullptr;
  QLabel* FOrderNo = nullptr;
  QLabel* FTotal = nullptr;
  QLabel* FDiscount = nullptr;
  TAppPanel* FStrike = nullptr;
  TAppRoundPanel* FBadge = nullptr;
  QLabel* FBadgeLabel = nullptr;
  TAppTileButton* FHelp = nullptr;
  QLabel* FItemsCount = nullptr;
  TAppPanel* FItemsArea = nullptr;
  TAppPanel* FActionBar = nullptr;
  TAppTileButton* FOrderSheet = nullptr;
  TAppTileButton* FViewOrder = nullptr;
  TAppTileButton* FNextStatus = nullptr;
  TAppTileButton* FCancel = nullptr;
};

}  // namespace varnel
