#pragma once
// The sales history screen: period buttons, a custom business-date range,
// channel, status and search filters and the grid of counter and delivery
// sales on the left; the selected sale's header, lines, totals and payments
// on the right, with reprint, refund and the cash receipt of a store order.
// The service does the work; the screen shows, asks and reloads.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/StoreContextService.h"
#include "data/OrderRepository.h"
#include "reports/SalesHistoryService.h"
#include "tables/screens/OrderItemRenderer.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"
#include "ui/PagedRowsModel.h"

namespace varnel {

class TfrmSalesHistory : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfrmSalesHistory(QWidget* owner);
  ~TfrmSalesHistory() override;

  // Each time the screen is shown: today's business day, no search, reloaded.
  void OpenScreen();
  // Reruns the query with the current period and filters and shows the first row.
  void ReloadSales();
  void RefreshSalesList();
  void ShowOrderDetail(const std::string& orderId);
  void ApplyLanguageStrings();
  void RefreshUploadStatus();

  // The header bar's back button.
  std::function<void()> OnBack;

  // Event handlers, as the controls raise them.
  void btnTodayClick();
  void btnYesterdayClick();
  void btnWeekClick();
  void btnCustomClick();
  void btnApplyClick();
  void grdSalesSelectCell(int row);
  void btnReprintClick();
  void btnRefundClick();
  void btnCashReceiptClick();

  // The rows read so far: the list is read a page at a time as the grid scrolls.
  const std::vector<TSaleHistorySummary>& Rows() const { return FRows; }
  // The rows of the whole list, counted apart.
  int64_t TotalCount() const { return FTotalCount; }
  TPagedRowsModel* GridModel() const { return FGridModel; }
  int SelectedIndex() const { return FSelectedIndex; }
  int HoveredRow() const { return FHoveredRow; }
  const std::string& RangeStart() const { return FRangeStart; }
  const std::string& RangeEnd() const { return FRangeEnd; }
  bool CustomMode() const { return FCustomMode; }
  TAppTileButton* BackButton() const { return FBack; }
  QLabel* TitleLabel() const { return FTitle; }
  TOrderItemViewRenderer* ItemRenderer() const { return FItemRenderer.get(); }
  // Name and amount label of each tax line shown.
  const std::vector<QLabel*>& TaxNameLabels() const { return FTaxNames; }
  const std::vector<QLabel*>& TaxAmountLabels() const { return FTaxAmounts; }

  TAppPanel* pnlRoot = nullptr;
  TAppPanel* pnlContent = nullptr;
  TAppPanel* pnlLeftColumn = nullptr;
  TAppRoundPanel* pnlLeftCard = nullptr;
  TAppPanel* pnlFilter = nullptr;
  TAppCategoryButton* btnToday = nullptr;
  TAppCategoryButton* btnYesterday = nullptr;
  TAppCategoryButton* btnWeek = nullptr;
  TAppCategoryButton* btnCustom = nullptr;
  QWidget* pnlCustomRange = nullptr;
  QDateEdit* edtStartDate = nullptr;
  QDateEdit* edtEndDate = nullptr;
  QComboBox* cboChannel = nullptr;
  QComboBox* cboStatus = nullptr;
  QLineEdit* edtSearch = nullptr;
  TAppTileButton* btnApply = nullptr;
  QLabel* lblRangeHint = nullptr;
  QLabel* lblUploadStatus = nullptr;
  QTableView* grdSales = nullptr;
  TAppPanel* pnlContentGap = nullptr;
  TAppPanel* pnlRightColumn = nullptr;
  TAppRoundPanel* pnlDetailHeaderCard = nullptr;
  QLabel* lblDetailTitle = nullptr;
  QLabel* lblBusinessDay = nullptr;
  QLabel* lblDetailTime = nullptr;
  QLabel* lblChannelInfo = nullptr;
  TAppRoundPanel* pnlBadge = nullptr;
  QLabel* lblDetailStatus = nullptr;
  TAppRoundPanel* pnlDetailItemsCard = nullptr;
  TAppPanel* pnlItemHeader = nullptr;
  QLabel* lblItemCount = nullptr;
  QScrollArea* sbxItems = nullptr;
  QLabel* lblNoItems = nullptr;
  TAppPanel* pnlSummary = nullptr;
  QLabel* lblTotalLabel = nullptr;
  QLabel* lblTotalValue = nullptr;
  QLabel* lblPaymentLabel = nullptr;
  QLabel* lblPaymentValue = nullptr;
  // What the table order of a refunded part still owes, when it stayed closed.
  QLabel* lblOwedLabel = nullptr;
  QLabel* lblOwedValue = nullptr;
  TAppPanel* pnlActions = nullptr;
  TAppTileButton* btnReprint = nullptr;
  TAppTileButton* btnCashReceipt = nullptr;
  TAppTileButton* btnRefund = nullptr;
  QLabel* lblResults = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void ChoosePeriod(TAppCategoryButton* button, const std::string& start, const std::string& end);
  void StylePeriodButtons(TAppCategoryButton* active);
  void UpdateRangeHint();
  void UpdateUploadStatusLabel();
  void ClearDetail();
  void SetBadge(const std::string& text, TColor fill, TColor colour);
  void SetRefundEnabled(bool enabled);
  void SetTaxLines(const std::vector<TOrderTaxLine>& lines);
  void SetOwed(int64_t owed);
  void SetItems(const std::vector<TOrderItemData>& items, bool struckOut);
  void FitItemsHost();
  const TSaleHistorySummary* SelectedRow() const;
  void ShowReprintFailure(const std::string& kind, const std::string& code, const std::string& message);
  void SetHoveredRow(int row);
  void LayoutScreen();
  void LayoutFilter();
  void LayoutDetail();
  void LayoutActions();
  void LayoutGridColumns();
  int FetchRows(int n);
  QVariant GridCell(int row, int column, int role) const;

  TSalesHistoryService FService;
  TOrderRepository FOrders;
  std::vector<TSaleHistorySummary> FRows;
  std::unique_ptr<TSalesHistoryPager> FPager;
  TPagedRowsModel* FGridModel = nullptr;
  int64_t FTotalCount = 0;
  // The store's currency, read once per list for every amount it shows.
  TStoreCurrencyProfile FCurrency;
  int FSelectedIndex = -1;
  std::string FRangeStart;
  std::string FRangeEnd;
  bool FCustomMode = false;
  int FHoveredRow = -1;
  bool FRelayingItems = false;

  TAppPanel* FBar = nullptr;
  TAppTileButton* FBack = nullptr;
  QLabel* FTitle = nullptr;
  TAppRoundPanel* FStartWrap = nullptr;
  TAppRoundPanel* FEndWrap = nullptr;
  QLabel* FTilde = nullptr;
  TAppRoundPanel* FChannelWrap = nullptr;
  TAppRoundPanel* FStatusWrap = nullptr;
  TAppRoundPanel* FSearchWrap = nullptr;
  QWidget* FItemsHost = nullptr;
  std::unique_ptr<TOrderItemViewRenderer> FItemRenderer;
  std::vector<QLabel*> FTaxNames;
  std::vector<QLabel*> FTaxAmounts;
};

}  // namespace varnel
