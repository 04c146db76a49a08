#pragma once
// The quick report screen: period buttons and a custom range, refresh,
// print after a preview, copy and share the closing summary, shift close
// through the host, and the report itself as cards, rows and a top-10 grid.
// The figures are read on a worker; the screen says it is loading, Back
// answers at once (and drops that load), and a finished load is shown in one
// step, after which the days it counted are stored in short writes.
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/BackgroundWorker.h"
#include "printing/receipts/DailyQuickReportData.h"
#include "reports/QuickReportService.h"
#include "ui/AppBaseButton.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

struct TQuickReportLoadJob;
struct TQuickReportRelay;

class TfrmDailyQuickReport : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfrmDailyQuickReport(QWidget* owner);
  ~TfrmDailyQuickReport() override;

  // Texts in the current language, then the figures again.
  void RefreshReport();
  void LoadReport();
  void ApplyLanguageStrings();
  void LayoutControls();

  std::function<void()> OnBack;
  // What a load runs on its worker; the service's reading unless replaced.
  using TReader = std::function<TQuickReportResult(const TQuickReportRequest&, TDbReadSession&)>;
  void SetReader(TReader reader) { FReader = std::move(reader); }
  bool Loading() const { return FLoading; }
  // Counted days still to be stored after the last load.
  bool StoringDays() const { return FStoreNext < FStore.CountedDays.size(); }
  // The host opens its shift close for this business date ("yyyymmdd").
  std::function<void(const std::string& businessDate)> OnShiftClose;

  QLabel* TitleLabel() const { return FTitle; }
  const TDailyQuickReportData& Data() const { return FData; }
  const std::string& PeriodKey() const { return FPeriodKey; }
  const std::string& SortKey() const { return FSortKey; }
  bool CustomMode() const { return FCustomMode; }

  // One row of a card: name, count and amount.
  struct TRow {
    TAppPanel* Panel = nullptr;
    QLabel* Name = nullptr;
    QLabel* Count = nullptr;
    QLabel* Amount = nullptr;
  };
  const std::vector<TRow>& PaymentRows() const { return FPaymentRows; }
  const std::vector<TRow>& OrderTypeRows() const { return FOrderTypeRows; }
  const std::vector<TRow>& EmployeeRows() const { return FEmployeeRows; }

  TAppPanel* pnlRoot = nullptr;
  TAppCategoryButton* btnPeriodToday = nullptr;
  TAppCategoryButton* btnPeriodYesterday = nullptr;
  TAppCategoryButton* btnPeriodWeek = nullptr;
  TAppCategoryButton* btnPeriodCustom = nullptr;
  QWidget* pnlCustomRange = nullptr;
  QLineEdit* edtStartDate = nullptr;
  QLineEdit* edtEndDate = nullptr;
  TAppBaseButton* btnRefresh = nullptr;
  TAppBaseButton* btnPrint = nullptr;
  TAppBaseButton* btnShare = nullptr;
  TAppBaseButton* btnShiftClose = nullptr;
  QLabel* lblPeriodHint = nullptr;
  QLabel* lblSyncStatus = nullptr;
  QScrollArea* sbxContent = nullptr;
  QWidget* pnlContent = nullptr;
  QLabel* lblHeadline = nullptr;
  TAppRoundPanel* pnlCardSales = nullptr;
  TAppRoundPanel* pnlCardOrders = nullptr;
  TAppRoundPanel* pnlCardAverage = nullptr;
  QLabel* lblSalesValue = nullptr;
  QLabel* lblSalesBreakdown = nullptr;
  QLabel* lblOrdersValue = nullptr;
  QLabel* lblAverageValue = nullptr;
  TAppRoundPanel* pnlInsight = nullptr;
  QLabel* lblInsight = nullptr;
  TAppBaseButton* btnAskAi = nullptr;
  TAppRoundPanel* pnlPayments = nullptr;
  QLabel* lblPaymentsEmpty = nullptr;
  TAppRoundPanel* pnlOrderTypes = nullptr;
  QLabel* lblOrderTypesEmpty = nullptr;
  QLabel* lblEmployeesTitle = nullptr;
  TAppRoundPanel* pnlTopMenus = nullptr;
  TAppBaseButton* btnSortQty = nullptr;
  TAppBaseButton* btnSortAmount = nullptr;
  QTableWidget* grdTopMenus = nullptr;
  QLabel* lblTopMenusEmpty = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  void ApplyDefaultPeriod();
  void SelectPeriodButton(TAppCategoryButton* chosen);
  void ChoosePeriod(const std::string& key, TAppCategoryButton* button, bool load);
  bool ValidateCustomRange();
  void SetBusy(bool busy);
  void BackClick();
  void CancelLoad();
  void ApplyLoad(uint64_t generation, const std::shared_ptr<TQuickReportLoadJob>& job);
  void StoreDaysStep(uint64_t generation);
  void RenderReport();
  void RenderRows(std::vector<TRow>& pool, QWidget* parent, size_t count,
                  const std::function<void(size_t, TRow&)>& fill);
  void StyleSortButtons();
  void PrintClick();
  void ShareClick();
  void AskAiClick();
  void LayoutCard(TAppRoundPanel* card, QLabel* title, QWidget* divider, QLabel* empty, const std::vector<TRow>& rows,
                  int top);
  int LayoutReportPass(int clientWidth, int clientHeight);

  TAppPanel* FBar = nullptr;
  TAppTileButton* FBack = nullptr;
  QLabel* FTitle = nullptr;
  QLabel* FRangeTilde = nullptr;
  TAppRoundPanel* FStartFrame = nullptr;
  TAppRoundPanel* FEndFrame = nullptr;
  QLabel* FSalesTitle = nullptr;
  QLabel* FOrdersTitle = nullptr;
  QLabel* FAverageTitle = nullptr;
  QLabel* FPaymentsTitle = nullptr;
  QWidget* FPaymentsDivider = nullptr;
  QLabel* FOrderTypesTitle = nullptr;
  QWidget* FOrderTypesDivider = nullptr;
  QLabel* FTopMenusTitle = nullptr;
  std::vector<TRow> FPaymentRows;
  std::vector<TRow> FOrderTypeRows;
  std::vector<TRow> FEmployeeRows;

  // Loads: the worker's way back (cut when the screen goes), the workers
  // still running, and the number of the load whose result is awaited.
  std::shared_ptr<TQuickReportRelay> FRelay;
  std::vector<std::unique_ptr<TBackgroundWorker>> FWorkers;
  std::shared_ptr<TDbReadSession> FSession;
  TReader FReader;
  uint64_t FGeneration = 0;
  bool FLoading = false;
  TQuickReportResult FStore;
  size_t FStoreNext = 0;

  std::string FSortKey = "quantity";
  std::string FPeriodKey = "today";
  std::string FCustomStart;
  std::string FCustomEnd;
  bool FCustomMode = false;
  TDailyQuickReportData FData;
};

}  // namespace varnel
