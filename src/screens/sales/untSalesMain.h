#pragma once
// The counter sales screen: a frame the main window creates once, shows in
// its workspace and keeps. Left, the order: cart header, cart rows, the
// summary with the totals and the payment buttons. Right, the products:
// category tabs with their pager, the product grid with its pager and the
// bottom actions; the option selector takes their place while options are
// chosen. The screen owns its sale (the sale-flow service, which owns the
// cart) and lays itself out in code on every resize, in one of three looks.
//
// Sources by theme: untSalesMain.cpp (construction, state, the interaction
// lock, a new sale, idle tests, selection, the order-total caption, the
// customer display, texts), untSalesMainLayout.cpp (layout pass and
// themes), untSalesMainItems.cpp (catalog, tabs, product pages, adding
// items, the option selector's events), untSalesMainCart.cpp (cart rows,
// totals, mode captions, the classic look and the button wiring),
// untSalesMainActions.cpp (cart actions, the quantity keypad and the
// selected-line panel), untSalesMainTable.cpp (entry contexts, the table
// edit lock, the table header bar and table orders), untSalesMainPayment.cpp
// (Pay, the payment popup's callbacks and the completion of a paid sale),
// untSalesMainPartial.cpp (prepayment, split payment and the balance of a
// table) and untSalesMainMore.cpp (the More menu's actions and interim
// bills) and untSalesMainHints.cpp (the cashier hint line).
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/LatestRequest.h"
#include "data/MenuCatalogRepository.h"
#include "sales/CashierHintTypes.h"
#include "data/SalesEntryTypes.h"
#include "data/SalesTypes.h"
#include "data/TableLayoutTypes.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"
#include "screens/sales/PaymentPopupSeam.h"
#include "tables/DutchPayService.h"
#include "tables/TableOrderRepository.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppPanel.h"
#include "ui/AppProductCard.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TSalesFlowService;
class TMenuCatalogService;
class TCartItemListRenderer;
class TfraMenuOptionSelector;
class TSuspendedSaleService;
class ISubTableOrderClientService;
class ITableKitchenService;
class IReceiptPreview;
class IGuestQrSlipService;
class TfraDutchPaySection;

// The product grid for a host of a size (pixels at 96 dpi).
struct TProductGridMetrics {
  int Columns = 4;
  int Rows = 2;
  int CardWidth = 110;
  int CardHeight = 128;
  int CardsPerPage = 8;
  int GridWidth = 0;
  int GridLeft = 0;
  bool operator==(const TProductGridMetrics&) const = default;
};

// Which tab slots a category page shows and where, and the two pager buttons.
struct TCategoryTabPlacement {
  int Slot = 0;  // 0 is "All", s + 1 is category tab s
  QRect Bounds;
};
struct TCategoryPagePlan {
  int Pages = 1;
  int Page = 0;
  std::vector<TCategoryTabPlacement> Tabs;
  bool ShowPrev = false;
  bool ShowNext = false;
  QRect PrevBounds;
  QRect NextBounds;
};

// The rows of the compact summary placed in their band.
struct TCompactSummaryPlan {
  int Gap = 0;
  std::vector<int> Tops;
};

// A summary panel that paints the total card of the styled themes.
class TSalesSummaryPanel : public TAppPanel {
  Q_OBJECT
 public:
  explicit TSalesSummaryPanel(QWidget* parent) : TAppPanel(parent) {}
  std::function<void(QPainter& canvas)> OnPaintCard;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TfrmSalesMain : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfrmSalesMain(QWidget* parent = nullptr);
  ~TfrmSalesMain() override;

  // ---- what the main window calls ----
  void LoadCatalog();
  void OpenWithContext(const TSalesEntryContext& context);
  void DeactivateTableEditLock();
  bool IsIdle() const;
  bool IsCartIdle() const;
  bool HandleProductBarcode(const std::string& barcode);
  void RefreshLanguage();
  // Set by the main window: leave table (after a table entry is left) and
  // sale changed (after every saved or paid change).
  std::function<void(TfrmSalesMain* sender)> FOnTableEntryClosed;
  std::function<void(TfrmSalesMain* sender)> FOnSaleChanged;

  // ---- state and the interaction lock ----
  static bool IsSubPos();
  bool IsInteractionLocked() const;
  bool IsCartLocked() const { return IsInteractionLocked(); }
  bool IsActionLocked() const { return IsInteractionLocked(); }
  bool CheckInteractionLocked();
  void ShowInteractionLockedNotice();
  void SetSubMode(uint8_t mode);
  void UpdateActionButtons();
  void ApplyLockToCartControls();
  void ShowOptionSelector();
  void ShowDutchPayFrame();
  void OpenTableBalanceSplit();
  void ExitDutchPayMode();
  void StartNewSale();
  void SelectCartLine(const std::string& lineId);
  void ClearSelectedLine();
  void UpdateOrderTotalCaption(bool plainCaption);
  void PushCustomerDisplay(const TCartTotals& totals);
  // What the customer display is given: without a receipt, the total less
  // the tax and no tax lines.
  static TCartTotals CustomerDisplayTotals(const TCartTotals& totals, bool issueReceipt);
  // "Paid earlier" while the table has an open split settlement, else "Prepaid".
  std::string PrepaidCaption();
  bool AuthorizeCartRemoval();
  bool EnsureSaleEmployee();
  void ApplyLanguageStrings();

  // ---- cashier hints ----
  void LoadHintPrefCaches();
  void EnsureCopurchaseCaches();
  void ClearCopurchaseCaches();
  void RefreshCashierHint();
  void UpdateHintLabel();
  void EnsureHintLabel();
  // The time-of-day bucket of the co-purchase statistics at that local time.
  static int32_t CopurchaseHourBucket(TDateTime now);
  const std::string& HintText() const { return FHintText; }
  bool HintVisible() const { return FHintVisible; }
  QLabel* HintLabel() const { return FHintLabel; }
  int32_t CopurchaseBucket() const { return FCopurchaseBucket; }

  // ---- layout and looks ----
  void RelayoutScreen();
  void LayoutOrderSummary();
  void LayoutCompactSummary();
  void PlaceSummaryRow(QLabel* caption, QLabel* value, int valueWidth, int rowHeight, int top);
  void PlaceSummaryLabel(QLabel* label, int left, int rowHeight, int width, int top);
  static int PreferredHeight(const QWidget* control);
  int SummaryContentWidth() const;
  void PlaceBottomRowLayout();
  void PositionProductCards();
  void ApplySummaryFonts();
  void EnsureSummaryExtras();
  void EnsureCategoryPagerButtons();
  void ApplyScoreboardTheme();
  void ApplyStorybookTheme();
  static void StyleThemeButton(TAppBaseButton* button, TColor base, TColor hover, TColor pressed, TColor border,
                               TColor text);
  static void StyleScoreboardCategoryTab(TAppCategoryButton* tab);
  void StyleScoreboardPagerButtons();
  void StyleStorybookPagerButtons();
  void StyleScoreboardPayButton();
  void StyleStorybookPayButton();
  void StyleScoreboardOrderCompleteButton();
  void StyleStorybookOrderCompleteButton();
  static void ApplyMenuTileColors(TAppProductCard* card, const TMenuCatalogItem& item);
  void PaintSummaryCard(QPainter& canvas);
  void CartWheelScroll(int wheelDelta);
  int Scale(int value) const;
  static int OuterMargin();
  static int ColumnGap();
  static int PanelInsetX();
  static int PanelInsetY();
  static int ProductGridInset();
  static int PaymentRowHeight();
  static int PaymentButtonTop();
  // The order column: 0.47 of the frame within 470..560 in the keypad
  // layout, else 0.38 within 352..392.
  static int OrderColumnWidth(int frameWidth, bool keypadLayout);
  // Widths of the four bottom actions sharing a row; preferred widths that
  // fit are widened by an equal part of the room left.
  static std::vector<int> BottomActionWidths(int share, int gap, const std::vector<int>& preferred);
  static int BottomActionGap(int hostWidth, bool styled);
  static TCompactSummaryPlan PlanCompactSummary(const std::vector<int>& rowHeights);

  // ---- adding items ----
  void SelectCategory(const std::string& categoryId);
  void ComputeProductGridMetrics();
  static TProductGridMetrics ComputeGridMetrics(int hostWidth, int hostHeight, int inset, int categoryBar,
                                                int actionBar, int pagerBar, bool scoreboard, bool styled);
  static int ProductPageCount(int visibleCount, int cardsPerPage);
  static TCategoryPagePlan PlanCategoryTabs(int tabCount, int columns, int page, int gridLeft, int cardWidth,
                                            int barHeight);
  void RefreshProductCanvas();
  void LayoutCategoryTabs();
  void PlaceCategoryPagerButtons();
  void UpdateProductPager();
  void RenderProductCards();
  void BuildCategoryTabs();
  void StyleCategoryTab(TAppCategoryButton* tab, const std::string& caption, const std::string& id);
  void SyncCategoryPageToSelection();
  void BuildVisibleMenus(std::vector<const TMenuCatalogItem*>& visible) const;
  void CategoryTabClick(TAppCategoryButton* tab);
  void PrevCategoryPageClick();
  void NextCategoryPageClick();
  void PrevProductPageClick();
  void NextProductPageClick();
  void HandleProductCardClick(TAppProductCard* card);
  bool TryAdd(const TMenuCatalogItem& item, int64_t price);
  bool PromptOpenPrice(const TMenuCatalogItem& item, int64_t& price);
  void OptionSelectorConfirmed(const TMenuCatalogItem& item, const std::vector<TCartLineOption>& options);
  void OptionSelectorCancelled();
  void EditLineOptionsClick(const std::string& lineId);
  bool MenuHasOptions(const std::string& menuId);
  bool FindCatalogMenu(const std::string& menuId, TMenuCatalogItem& item) const;
  void LogSalesAdd(const std::string& stage, const TMenuCatalogItem& item, const TCartLine* line);
  void MarkTableEntryTime();

  // ---- cart view, totals and captions ----
  void RefreshOrderItems();
  void RefreshTotals();
  void UpdateModeCaptions();
  void RefreshTableHeader();
  void LayoutCartHeader();
  void RelayoutCartRows();
  void ApplyBaseStyle();
  void StyleActionButton(TAppTileButton* button, const std::string& caption, TColor base, TColor hover,
                         TColor pressed, TColor text, TColor border, std::function<void()> onClick);
  void WireEventHandlers();
  void AfterCreateHook() {}
  void FrameResize();

  // Pay: the payment popup, then the completion of the paid sale; a partly
  // paid table pays its balance.
  void PayClick();
  void PayTableBalance();
  // A table's coupon checked again before a payment; false with the reason shown.
  bool RecheckCouponBeforePayment();
  // Once the business day was closed, a sale first opens a shift through the
  // shift open dialog; false (the cart untouched) when the cashier cancels it.
  bool EnsureShiftOpenForSale();
  void CompleteOrPayClick();
  void PanelDeselectClick();

  // ---- payment and completion of a sale ----
  int64_t AmountDue();
  // The payment popup's callbacks.
  void BeginCardAttempt(int64_t amount, TPaymentAttemptDraft& attempt, std::string& error);
  void RecordAttemptStatus(const std::string& attemptId, const std::string& approvalStatus,
                           const std::string& recoveryStatus, const std::string& approvalNo,
                           const std::string& transactionNo, const std::string& responseCode,
                           const std::string& responseMessage);
  int AbandonAttempts(const std::vector<std::string>& attemptIds);
  void IssueReceiptChanged(bool issueReceipt);
  // A paid counter sale or whole table, in two steps. The store step runs
  // the moment the popup's tenders cover the amount, before it says paid:
  // the order with its payments in one transaction, then its kitchen
  // tickets; false with the program's own sentence (and its incident) when
  // nothing was stored. The step after it runs once the popup has closed,
  // by Confirm or by its close button: the customer display, the drawer,
  // the receipt, the new sale (and leaving the table).
  bool StorePaidSale(const std::string& method, const std::vector<TOrderPaymentEntry>& payments,
                     bool tableOrderExisted, const TActiveTableOrderSnapshot& snapshot, std::string& error);
  void FinishPaidSale();
  void PrintReceiptAfterPayment(const std::string& text, const TPrintBytes& bytes, std::string& message,
                                bool& failed, const TPrinterProfile& printer);
  // Runs the save of the table order and journals its kitchen delta in the same write.
  void SaveTableOrderWithKitchen(const std::function<void()>& save, bool& kitchenFailed, std::string& kitchenMessage);
  void PrintKitchenTickets(const TOrderDraft& draft, std::string& message, bool& failed, bool delta,
                           const TActiveTableOrderSnapshot& snapshot, const TCartLineList& lines);
  void ResetPaymentAttemptState();
  // A payment in progress: it starts with a fresh attempt state, its mode, the
  // busy flag and the receipt issued; the mode, the busy flag and the receipt
  // flag go back when the payment leaves, whatever happened.
  class TPaymentScope {
   public:
    TPaymentScope(TfrmSalesMain& screen, uint8_t mode);
    ~TPaymentScope();
    TPaymentScope(const TPaymentScope&) = delete;
    TPaymentScope& operator=(const TPaymentScope&) = delete;

   private:
    TfrmSalesMain& FScreen;
  };
  // The popup Pay opens; null gives the payment window back.
  void SetPaymentPopup(std::shared_ptr<IPaymentPopup> popup);
  static bool IsKnownPaymentMethod(const std::string& method);
  static bool HasCardPayment(const std::string& method, const std::vector<TOrderPaymentEntry>& payments);
  // The popup's callbacks; its store callback runs the store step once per payment.
  TPaymentPopupCallbacks PaymentCallbacks(TPaymentStoreEvent store);
  uint8_t PaymentMode() const { return FPaymentMode; }
  bool PaymentBusy() const { return FPaymentBusy; }
  const std::vector<std::string>& ApprovedAttemptIds() const { return FApprovedAttemptIds; }

  // ---- partial payments at a table ----
  // A table's prepayment or split payment may open: no lock, no payment
  // under way, a table order with lines (the empty cart is said).
  bool TablePartPaymentMayStart();
  void PrepaymentClick();
  void DutchPayClick();
  void OpenDutchPay();
  void DutchPayProceed(const TDutchPayRequest& request, const TDutchPayQuote& quote);
  void DutchPayClosed();
  // The store steps of a part, run when the popup's tenders cover it: the
  // settlement stored, or false with the program's own sentence.
  bool StoreItemSplitPayment(const TDutchPayRequest& request, const TDutchPayQuote& quote,
                             const std::vector<TOrderPaymentEntry>& payments, const std::string& method,
                             std::string& error);
  bool StorePartialPayment(bool prepayment, const std::string& method,
                           const std::vector<TOrderPaymentEntry>& payments, std::string& error);
  // After a stored part, once its popup has closed: drawer, receipt, the table's next state.
  void FinishPartialSettlement(const std::string& orderId, const std::string& method, int64_t remainingAfter,
                               const std::vector<TOrderPaymentEntry>& payments);
  void ReloadTableOrderAfterPartialPayment();
  TDutchPaySessionInfo BuildDutchPayTableContext();
  // A part's popup options: its share of the tax, the member's points.
  TPaymentPopupOptions PartialPopupOptions(int64_t amount, bool prepayment);

  // ---- the More menu ----
  void MoreButtonClick();
  void OpenCashDrawerManually();
  void PrintGuestQrSlip();
  void InterimBillClick();
  void PrintTableInterimBill();
  void RequestInterimBillOnMain(const std::string& tableOrderId, bool localAttemptFailed);
  void ShowMainInterimBillResult(const std::string& code);

  // ---- cart actions ----
  // The table of a table entry, empty at the counter; split payment open.
  std::string CurrentTableId() const;
  bool SplitOpen() const { return FSubMode == 2; }
  void SelectLine(const std::string& lineId);
  void SetLineQuantity(const std::string& lineId, int quantity);
  void RemoveLine(const std::string& lineId);
  void LineDiscountClick(const std::string& lineId);
  void ToggleTakeawayClick(const std::string& lineId);
  void PrevLineClick();
  void NextLineClick();
  void MoveLineSelection(int delta);
  int SelectedLineIndex() const;
  TCartLine* SelectedLine() const;
  void UpdateLineNavButtons();
  void UpdateSelectedLinePanel();
  void LayoutKeypadLinePanel();
  void DiscountButtonClick();
  void MemberButtonClick();
  void CouponButtonClick();
  void HoldButtonClick();
  void UpdateMemberButton();

  // ---- quantity keypad ----
  void BuildQuantityKeypad();
  void ApplySalesKeypadSetting();
  void LayoutQuantityKeypad();
  void UpdateQuantityKeypad();
  void KeypadChanged();
  void KeypadEnter();
  void EnsureSelectedLinePanel();
  static constexpr int kMaxKeypadQuantity = 999;

  // ---- table edit lock and header ----
  bool AcquireTableEditLock(std::string& errorText);
  void ReleaseHeldEditLock();
  void LeaveTableEntry();
  void StartEditLockRenewTimer();
  void StopEditLockRenewTimer();
  // One renewal, as the 15-second timer runs it.
  void EditLockRenewTick();
  bool ConfirmForeignEditLock();
  void RevisionConflictText(std::string& text);
  bool HandleRevisionConflict(const std::string& message);
  void SaveTableGuestCount();
  // A sub terminal's cart and the main terminal's catalog: once the main
  // refused lines as off its catalog, its menus and prices are taken (off
  // the UI thread), the screen shows them and the cart's new lines are held
  // to them, and the cashier reads what changed; before a save, the cart is
  // held to the catalog this terminal holds (true, shown, when that changed it).
  void TakeMainCatalogAfterRefusal();
  bool HoldSubCartToCatalog();
  bool MainCatalogTakePending() const { return FMainCatalogTakePending; }
  bool PromptGuestCount(int32_t& count, bool requireAtLeastOne);
  void BuildTableHeader();
  void LayoutTableHeader();
  void GuestsChipClick();
  void StaffChipClick();
  void HelpChipClick();
  void StyleTablePartsForTheme();

  // ---- table orders ----
  bool IsEntryCancelled() const { return FEntryCancelled; }
  bool GetTableMoveBlockReason(const std::string& tableId, std::string& message);
  void CompleteOrder();
  void CancelButtonClick();
  bool SaveTableCartWithKitchen();
  bool LoadActiveTableSnapshot(TActiveTableOrderSnapshot& snapshot);
  bool IsKitchenPrintReady();
  void PrintTableKitchenDelta(const TActiveTableOrderSnapshot& previous, bool& failed, std::string& message);
  void CurrentTableOrderId(std::string& id);
  void RecheckTableCoupon();
  // notify: tell the main window of the change before leaving.
  void CloseTableAndReturn(bool notify = true);
  void NotifySaleChanged();
  std::string CartSignature() const;
  void RememberSavedCartSignature();
  void LoadOrderForContext();
  void EnsureHeldSaleService();
  // The hub client of a sub terminal and the kitchen side of table orders;
  // the screen starts with the built-in ones.
  void SetSubTableOrderClient(std::shared_ptr<ISubTableOrderClientService> client);
  void SetTableKitchenService(std::shared_ptr<ITableKitchenService> kitchen);
  // The receipt preview and the guest QR slips; the screen starts with the
  // built-in ones.
  void SetReceiptPreview(std::shared_ptr<IReceiptPreview> preview);
  void SetGuestQrSlipService(std::shared_ptr<IGuestQrSlipService> service);

  // ---- what tests and the main window read ----
  TSalesFlowService& SalesFlow() const { return *FSalesFlow; }
  TMenuCatalogService& Catalog() const { return *FCatalog; }
  TCartItemListRenderer* CartRenderer() const { return FCartRenderer.get(); }
  TfraMenuOptionSelector* OptionSelector() const { return FOptionSelector; }
  const std::vector<TMenuCategoryInfo>& Categories() const { return FCategories; }
  const std::vector<TMenuCatalogItem>& SaleMenus() const { return FSaleMenus; }
  const std::vector<TAppCategoryButton*>& CategoryTabs() const { return FCategoryTabs; }
  const std::vector<TAppProductCard*>& ProductCards() const { return FProductCards; }
  // The cards the current page shows, in page order.
  std::vector<TAppProductCard*> VisibleProductCards() const;
  std::vector<TAppCategoryButton*> VisibleCategoryTabs() const;
  const std::string& SelectedCategoryId() const { return FSelectedCategoryId; }
  const std::string& SelectedLineId() const { return FSelectedLineId; }
  const std::string& FocusLineId() const { return FFocusLineId; }
  int CategoryPage() const { return FCategoryPage; }
  int ProductPage() const { return FProductPage; }
  int ProductPages() const;
  int CategoryPages() const;
  TProductGridMetrics GridMetrics() const;
  const std::string& GridSignature() const { return FGridSignature; }
  bool DeferProductCanvas() const { return FDeferProductCanvas; }
  uint8_t SubMode() const { return FSubMode; }
  bool OrderViewMode() const { return FOrderViewMode; }
  bool TableEntryActive() const { return FTableEntryActive; }
  bool PendingAdd() const { return FPendingAdd; }
  int64_t PendingPrice() const { return FPendingPrice; }
  bool WideKeypadLayout() const { return FWideKeypadLayout; }
  QRect SummaryCardRect() const { return FSummaryCardRect; }
  int ItemCount() const { return FItemCount; }
  int64_t DiscountAmountShown() const { return FDiscountAmount; }
  bool TotalsHaveTax() const { return FTotalsHaveTax; }
  const TSalesEntryContext& EntryContext() const { return FEntryContext; }
  // How often the product canvas was rendered anew (layout tests).
  int ProductCanvasRenders() const { return FProductCanvasRenders; }
  const TTableInfo& Table() const { return FTable; }
  bool EditLockHeld() const { return FEditLockHeld; }
  QTimer* EditLockRenewTimer() const { return FEditLockRenewTimer; }
  // A sub terminal's renewal is out on its worker.
  bool EditLockRenewalPending() const { return FEditLockRenewal.Pending(); }
  const std::string& SavedCartSignature() const { return FSavedCartSignature; }
  bool KeypadBuilt() const { return FKeypadBuilt; }
  TAppOnScreenKeypad* QuantityKeypad() const { return FQuantityKeypad; }
  TfraDutchPaySection* DutchPaySection() const { return FDutchPaySection; }
  int64_t RequestedAmount() const { return FRequestedAmount; }
  const std::string& PartialOrderId() const { return FPartialOrderId; }
  const std::string& DutchPayGuardTableId() const { return FDutchPayGuardTableId; }

  // Parts made in code: the quantity keypad's card, the selected-line panel
  // and the table header bar.
  TAppRoundPanel* pnlKeypadCard = nullptr;
  QLabel* lblKeypadValue = nullptr;
  QLabel* lblKeypadCaption = nullptr;
  TAppPanel* pnlSelectedLine = nullptr;
  TAppPanel* pnlSelectedLineTop = nullptr;
  QLabel* lblSelectedLineName = nullptr;
  QLabel* lblSelectedLineAmount = nullptr;
  TAppTileButton* btnPrevLine = nullptr;
  TAppTileButton* btnNextLine = nullptr;
  TAppPanel* pnlTableHeader = nullptr;
  TAppTileButton* btnTableChip = nullptr;
  QLabel* lblTableName = nullptr;
  TAppTileButton* btnGuestsChip = nullptr;
  TAppTileButton* btnStaffChip = nullptr;
  TAppTileButton* btnPrepaidChip = nullptr;
  QLabel* lblPrepaidAmount = nullptr;
  TAppTileButton* btnHelpChip = nullptr;

  TAppPanel* pnlRoot = nullptr;
  TAppRoundPanel* pnlOrderList = nullptr;
  TAppPanel* pnlOrderListHost = nullptr;
  TAppPanel* pnlOrderHeader = nullptr;
  QLabel* lblHeaderProduct = nullptr;
  QLabel* lblHeaderQuantity = nullptr;
  QLabel* lblHeaderPrice = nullptr;
  TAppPanel* pnlOrderHeaderLine = nullptr;
  TAppPanel* sbOrderItems = nullptr;
  TSalesSummaryPanel* pnlOrderSummary = nullptr;
  TAppPanel* pnlOrderSummaryLine = nullptr;
  QLabel* lblSubtotalLabel = nullptr;
  QLabel* lblSubtotalValue = nullptr;
  QLabel* lblDiscountLabel = nullptr;
  QLabel* lblDiscountValue = nullptr;
  QLabel* lblTaxLabel = nullptr;
  QLabel* lblTaxValue = nullptr;
  TAppPanel* pnlTotalDivider = nullptr;
  QLabel* lblTotalLabel = nullptr;
  QLabel* lblTotalValue = nullptr;
  QLabel* lblPrepaidCaption = nullptr;
  QLabel* lblPrepaidValue = nullptr;
  QLabel* lblPrepaymentNotice = nullptr;
  QLabel* lblSupplyCaption = nullptr;
  QLabel* lblSupplyValue = nullptr;
  QLabel* lblItemCountBadge = nullptr;
  TAppPanel* pnlCompactDivider = nullptr;
  TAppPanel* pnlPaymentButtons = nullptr;
  TAppPanel* pnlPaymentButtonsLine = nullptr;
  TAppTileButton* btnPayment = nullptr;
  TAppTileButton* btnOrderComplete = nullptr;
  TAppTileButton* btnMore = nullptr;
  TAppPanel* pnlContentGap = nullptr;
  TAppRoundPanel* pnlProductGrid = nullptr;
  TAppPanel* pnlProductGridHost = nullptr;
  TAppPanel* pnlCategoryFilter = nullptr;
  TAppCategoryButton* btnCategoryAll = nullptr;
  TAppTileButton* btnPrevCategoryPage = nullptr;
  TAppTileButton* btnNextCategoryPage = nullptr;
  TAppPanel* sbProductGrid = nullptr;
  TAppPanel* pnlProductPager = nullptr;
  TAppTileButton* btnPrevPage = nullptr;
  QLabel* lblPageInfo = nullptr;
  TAppTileButton* btnNextPage = nullptr;
  TAppPanel* pnlBottomActions = nullptr;
  TAppTileButton* btnDiscount = nullptr;
  TAppTileButton* btnMember = nullptr;
  TAppTileButton* btnCoupon = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnHold = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildDesignedComponents();
  void BuildLayout();
  TAppCategoryButton* NewCategoryTab();
  TAppProductCard* NewProductCard();
  void LayoutPaymentButtons();
  void LayoutBottomActions();
  void LayoutProductPager();
  void LayoutHosts();
  void RefreshPagerButtonLooks();
  void ApplyThemeButtonStates();
  int64_t TablePaidAmount();
  bool TableHasOpenPrepayment();
  // The popup over an amount, storing through the step given; true once the
  // sale is stored, whatever the popup gave back.
  bool RunPaymentPopup(QWidget* owner, int64_t amount, const TDutchPayContext& split,
                       const TPaymentPopupOptions& options, TPaymentStoreEvent store);
  // A payment the popup cancelled because the program stops: the pending
  // order it left and nothing pays ends as cancelled, since its cart goes
  // with the program (an approval left for recovery keeps its order).
  void EndPaymentOnStop();
  // The steps after the part the popup stored.
  void FinishStoredPart();
  // What finalising a part raised, as the cashier reads it; its incident reported.
  std::string PartialFailureText(const std::exception& e, const char* incidentCode, bool card);
  // A payment refused: logged with its cause and reported as an incident.
  static void ReportPaymentNotStored(const std::exception& e, const char* incidentCode);
  // True when the flow raised after its payment committed: the payment is
  // stored, and what failed after it is logged.
  bool StoredDespite(const std::exception& e) const;
  bool ShowsTotalCard() const;
  TAppBaseButton* FindButton(QObject* sender) const;

  std::unique_ptr<TSalesFlowService> FSalesFlow;
  std::unique_ptr<TMenuCatalogService> FCatalog;
  std::vector<TAppCategoryButton*> FCategoryTabs;
  std::vector<TAppProductCard*> FProductCards;
  std::unique_ptr<TCartItemListRenderer> FCartRenderer;
  std::vector<TMenuCategoryInfo> FCategories;
  std::vector<TMenuCatalogItem> FSaleMenus;
  TTableInfo FTable;
  bool FTableEntryActive = false;
  uint8_t FSubMode = 0;
  bool FOrderViewMode = false;
  bool FEditLockHeld = false;
  std::string FDutchPayGuardTableId;
  TfraMenuOptionSelector* FOptionSelector = nullptr;
  std::string FSelectedLineId;
  std::string FFocusLineId;
  std::string FHintText;
  bool FHintVisible = false;
  QLabel* FHintLabel = nullptr;
  std::vector<TMenuOptionGroupLinkLite> FOptionGroupLinks;
  std::unordered_map<std::string, std::string> FOptionGroupNames;
  std::unordered_map<std::string, bool> FOptionGroupHintWhenEmpty;
  std::unordered_map<std::string, TMenuHintPref> FMenuHintPrefs;
  std::unordered_map<std::string, TMenuCatalogItem> FHintCatalog;
  TCopurchaseStatsByMenu FCopurchaseByHour;
  TCopurchaseStatsByMenu FCopurchaseAllHours;
  int32_t FCopurchaseBucket = -999;
  bool FCopurchaseLoaded = false;
  void HideCashierHint();
  bool FPaymentBusy = false;
  std::string FSelectedCategoryId = "all";
  int FCategoryPage = 0;
  int FProductPage = 0;
  int FGridColumns = 4;
  int FGridRows = 2;
  int FCardsPerPage = 8;
  int FCardWidth = 110;
  int FCardHeight = 128;
  int FGridLeft = 0;
  std::string FGridSignature;
  bool FDeferProductCanvas = false;
  bool FKeypadEnabled = false;
  bool FKeypadBuilt = false;
  bool FWideKeypadLayout = false;
  TSalesEntryContext FEntryContext;
  bool FEntryCancelled = false;
  bool FMainCatalogTakePending = false;
  uint64_t FTableEntryTick = 0;
  std::string FSavedCartSignature;
  uint8_t FPaymentMode = 0;
  bool FPendingAdd = false;
  int64_t FPendingPrice = 0;
  bool FPendingOpenPrice = false;
  bool FEditingExistingLine = false;
  std::string FEditingLineId;
  std::string FLastAddedLineId;
  QRect FSummaryCardRect;
  bool FTotalsHaveTax = false;
  int FItemCount = 0;
  int64_t FDiscountAmount = 0;
  int FTotalFontSize = 20;
  bool FInRelayout = false;
  bool FConstructed = false;
  TAppOnScreenKeypad* FQuantityKeypad = nullptr;
  QTimer* FEditLockRenewTimer = nullptr;
  struct TEditLockRenewAnswer {
    bool Ok = false;
    std::string Error;
  };
  TLatestRequest<TEditLockRenewAnswer> FEditLockRenewal{"SalesMain edit-lock renew"};
  std::unique_ptr<TSuspendedSaleService> FHeldSaleService;
  std::shared_ptr<ISubTableOrderClientService> FSubTableClient;
  std::shared_ptr<ITableKitchenService> FTableKitchen;
  std::shared_ptr<IPaymentPopup> FPaymentPopup;
  std::shared_ptr<IReceiptPreview> FReceiptPreview;
  std::shared_ptr<IGuestQrSlipService> FGuestQr;
  TfraDutchPaySection* FDutchPaySection = nullptr;
  // The payment state: what the popup was asked for and the card attempts it reported.
  int64_t FRequestedAmount = 0;
  std::string FPartialOrderId;
  TPaymentAttemptDraft FLastAttempt;
  TPaymentAttemptDraft FApprovedAttempt;
  std::vector<std::string> FApprovedAttemptIds;
  TDutchPayRequest FSplitRequest;
  TDutchPayQuote FSplitQuote;
  // What the store step of the payment under way left for the step after
  // its popup; empty until the sale is stored.
  struct TStoredSale {
    bool Stored = false;  // set by the store step the moment its commit is done
    std::string Method;
    std::vector<TOrderPaymentEntry> Payments;
    TOrderDraft Draft;         // a counter sale or whole table
    std::string OrderId;       // a part's order
    int64_t RemainingAfter = 0;
    bool KitchenFailed = false;
    std::string KitchenMessage;
    uint64_t FinalizeMs = 0;
    uint64_t KitchenMs = 0;
    uint64_t StoreMs = 0;
  };
  TStoredSale FStoredSale;
  // Whether a menu offers options, asked once per catalog load.
  std::map<std::string, bool> FMenuOptionsKnown;
  int FProductCanvasRenders = 0;
};

}  // namespace varnel
