#pragma once
// The split-payment panel the sales screen shows over its product side while
// a table's bill is paid in parts: pay an amount, equal shares, or selected
// items. The cashier keys the amount, counts the shares or ticks the items;
// the panel shows this payment and what stays on the table, and "Proceed to
// payment" hands the request and its quote to the sales screen, which takes
// the payment. The arithmetic and the refusals are the split-bill service's;
// the panel only holds the entry and never writes anything.
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DiscountTypes.h"
#include "data/SalesTypes.h"
#include "tables/DutchPayService.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

enum TDutchPayTab : uint8_t { dptAmount = 0, dptEqualShares = 1, dptItems = 2 };

class TfraDutchPaySection : public TAppPanel {
  Q_OBJECT
 public:
  static constexpr int kMaxDigits = 9;
  static constexpr int kMaxGuests = 99;

  explicit TfraDutchPaySection(QWidget* owner = nullptr);
  ~TfraDutchPaySection() override;

  // ---- what the sales screen calls ----
  // The lines stay the caller's. Items are paid against the session's
  // table balance, what the table still owes after every earlier share.
  void SetCart(const TCartLineList* lines, const TOrderDiscountState& orderDiscount, int64_t cartTotal);
  void BeginSplitPayment(const TDutchPaySessionInfo& info);
  void UpdateSplitState(const TDutchPaySessionInfo& info);
  void ContinueEqualShares(const TDutchPaySessionInfo& info);
  void ContinueItems(const TDutchPaySessionInfo& info);
  void EndSplitPayment();
  void ApplyLanguageStrings();

  std::function<void(TfraDutchPaySection* sender, const TDutchPayRequest& request, const TDutchPayQuote& quote)>
      OnProceed;
  std::function<void(TfraDutchPaySection* sender)> OnCancel;

  // ---- what the controls do ----
  void SetMode(TDutchPayTab tab);
  // "0".."9", "C", or "back" for the erase key.
  void KeyClick(const std::string& key);
  void FullBalanceClick();
  void GuestsMinusClick();
  void GuestsPlusClick();
  void SharesMinusClick();
  void SharesPlusClick();
  void ItemCheckClick(int row, bool checked);
  void ItemMinusClick(int row);
  void ItemPlusClick(int row);
  void ProceedClick();
  void CancelClick();

  // ---- what tests read ----
  TDutchPayTab Tab() const { return FTab; }
  const TDutchPaySessionInfo& SplitState() const { return FInfo; }
  const std::string& EnteredDigits() const { return FDigits; }
  bool FullBalance() const { return FFullBalance; }
  int64_t EnteredAmount();
  int32_t GuestCounter() const { return FGuests; }
  int32_t ShareCounter() const { return FShares; }
  int ItemRowCount() const { return static_cast<int>(FRows.size()); }
  int32_t ItemSelectableQuantity(int row) const { return FRows.at(static_cast<size_t>(row)).Selectable; }
  int32_t ItemSelectedQuantity(int row) const { return FRows.at(static_cast<size_t>(row)).Selected; }
  // The request and quote Proceed would send now (false with the refusal).
  bool BuildPayment(TDutchPayRequest& request, TDutchPayQuote& quote, std::string& refusal);

  TAppTileButton* TabButton(TDutchPayTab tab) const { return FTabButtons[tab]; }
  TAppTileButton* ProceedButton() const { return FProceedButton; }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppTileButton* FullBalanceButton() const { return FFullBalanceButton; }
  TAppTileButton* Key(const std::string& key) const;
  TAppTileButton* GuestsMinusButton() const { return FGuestsMinus; }
  TAppTileButton* GuestsPlusButton() const { return FGuestsPlus; }
  TAppTileButton* SharesMinusButton() const { return FSharesMinus; }
  TAppTileButton* SharesPlusButton() const { return FSharesPlus; }
  QCheckBox* ItemCheck(int row) const { return FRows.at(static_cast<size_t>(row)).Check; }
  QLabel* ItemName(int row) const { return FRows.at(static_cast<size_t>(row)).Name; }
  TAppTileButton* ItemPlus(int row) const { return FRows.at(static_cast<size_t>(row)).Plus; }
  TAppTileButton* ItemMinus(int row) const { return FRows.at(static_cast<size_t>(row)).Minus; }
  QLabel* HintLabel() const { return FHintLabel; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  // The three values of the visible tab's summary (this payment, balance after, …) as shown.
  QLabel* AmountPayLabel() const { return FAmountValues[1]; }
  QLabel* AmountAfterLabel() const { return FAmountValues[2]; }
  QLabel* EqualPayLabel() const { return FEqualPayValue; }
  QLabel* EqualPerShareLabel() const { return FEqualPerShareValue; }
  QLabel* EqualSharesLabel() const { return FEqualSharesValue; }
  QLabel* ItemsPayLabel() const { return FItemSummaryValues[3]; }
  QLabel* ItemsAfterLabel() const { return FItemSummaryValues[2]; }
  QLabel* ItemsDiscountLabel() const { return FItemSummaryValues[1]; }
  // Shown only when earlier payments of the table paid part of the chosen items.
  QLabel* ItemsPaidEarlierLabel() const { return FItemSummaryValues[4]; }
  QLabel* ItemsPaidEarlierCaption() const { return FItemSummaryCaptions[4]; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TItemRow {
    std::string LineId;
    int32_t Selectable = 0;
    int32_t Selected = 0;
    QCheckBox* Check = nullptr;
    QLabel* Name = nullptr;
    TAppTileButton* Minus = nullptr;
    QLabel* Quantity = nullptr;
    TAppTileButton* Plus = nullptr;
    QLabel* Amount = nullptr;
  };

  void BuildControls();
  void BuildAmountPanel();
  void BuildEqualPanel();
  void BuildItemsPanel();
  void Relayout();
  void LayoutAmountPanel();
  void LayoutEqualPanel();
  void LayoutItemsPanel();
  void StyleTabs();
  void SetTitle();
  void TakeInfo(const TDutchPaySessionInfo& info);
  void RefreshAmount();
  void RefreshEqual();
  void RefreshItems();
  void RefreshVisibleTab();
  void SyncEqualCounters();
  void RebuildItemRows();
  void ClearItemRows();
  int32_t RemainingShares() const;
  int64_t EqualShareAmount(int32_t shares) const;
  std::vector<TDutchPayLineSelection> Selections() const;
  TDutchPayQuote ItemQuote() const;

  std::unique_ptr<TDutchPayService> FService;
  TDutchPaySessionInfo FInfo;
  TDutchPayTab FTab = dptAmount;
  std::string FDigits;
  bool FFullBalance = false;
  int64_t FAmountScale = 0;
  int32_t FGuests = 2;
  int32_t FShares = 1;
  const TCartLineList* FLines = nullptr;
  TOrderDiscountState FOrderDiscount;
  int64_t FCartTotal = 0;
  std::vector<TItemRow> FRows;

  TAppPanel* FHeader = nullptr;
  QLabel* FTitleLabel = nullptr;
  QLabel* FHintLabel = nullptr;
  TAppPanel* FSeparator = nullptr;
  TAppPanel* FTabBar = nullptr;
  std::array<TAppTileButton*, 3> FTabButtons{};
  TAppPanel* FTabIndicator = nullptr;
  TAppPanel* FContent = nullptr;
  TAppPanel* FFooter = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppTileButton* FProceedButton = nullptr;

  TAppPanel* FAmountPanel = nullptr;
  std::array<QLabel*, 3> FAmountCaptions{};
  std::array<QLabel*, 3> FAmountValues{};
  TAppTileButton* FFullBalanceButton = nullptr;
  std::vector<TAppTileButton*> FKeys;

  TAppPanel* FEqualPanel = nullptr;
  QLabel* FEqualBalanceCaption = nullptr;
  QLabel* FEqualBalanceValue = nullptr;
  QLabel* FEqualPaidLine = nullptr;
  QLabel* FEqualGuestsCaption = nullptr;
  TAppTileButton* FGuestsMinus = nullptr;
  QLabel* FEqualGuestsValue = nullptr;
  TAppTileButton* FGuestsPlus = nullptr;
  QLabel* FEqualSharesCaption = nullptr;
  TAppTileButton* FSharesMinus = nullptr;
  QLabel* FEqualSharesValue = nullptr;
  TAppTileButton* FSharesPlus = nullptr;
  QLabel* FEqualPerShareCaption = nullptr;
  QLabel* FEqualPerShareValue = nullptr;
  QLabel* FEqualPayCaption = nullptr;
  QLabel* FEqualPayValue = nullptr;
  QLabel* FEqualAfterCaption = nullptr;
  QLabel* FEqualAfterValue = nullptr;

  TAppPanel* FItemsPanel = nullptr;
  QScrollArea* FItemScroll = nullptr;
  TAppPanel* FItemList = nullptr;
  TAppPanel* FItemSummary = nullptr;
  // Subtotal, discount share, balance after, this payment, paid earlier.
  std::array<QLabel*, 5> FItemSummaryCaptions{};
  std::array<QLabel*, 5> FItemSummaryValues{};
};

}  // namespace varnel
