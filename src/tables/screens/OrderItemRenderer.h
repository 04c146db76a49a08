#pragma once
// The lines of one order as a stack of row panels inside a host: the menu
// name (wrapping when long), the quantity, the line amount, and one line per
// option with its amount; a cancelled order is struck through. The orders
// board shows the selected order with it, and the sales history the order
// it shows. The renderer owns its row panels; the host is borrowed.
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/AppColor.h"
#include "ui/AppPanel.h"

namespace varnel {

struct TOrderItemOptionData {
  std::string Name;
  int64_t Price = 0;  // price delta of one unit, minor units
};

struct TOrderItemData {
  std::string Key;  // the caller's; not shown
  std::string Name;
  int32_t Quantity = 0;
  int64_t Price = 0;  // the amount the line shows, minor units
  std::vector<TOrderItemOptionData> Options;
};

struct TOrderItemTheme {
  TColor Background = 0xFFFFFF;
  TColor NameTextColour = 0x1F2937;
  TColor QuantityTextColour = 0x475469;
  TColor PriceTextColour = 0x1F2937;
  TColor OptionTextColour = 0x677280;
  TColor Separator = 0xCBD5E1;
  TColor CancelledTextColour = 0xDD7777;
};

TOrderItemTheme ScoreboardOrderItemTheme();
TOrderItemTheme StorybookOrderItemTheme();

class TOrderItemViewRenderer {
 public:
  static constexpr const char* kStrikeName = "zvItemStrikeName";
  static constexpr const char* kStrikePrice = "zvItemStrikePrice";
  static constexpr const char* kNameLabel = "zvItemName";
  static constexpr const char* kQuantityLabel = "zvItemQuantity";
  static constexpr const char* kPriceLabel = "zvItemPrice";
  static constexpr const char* kOptionLabel = "zvItemOption";
  static constexpr const char* kSeparator = "zvItemSeparator";
  static constexpr int kPriceWidth = 64;
  static constexpr int kQuantityWidth = 28;

  explicit TOrderItemViewRenderer(QWidget* host);
  ~TOrderItemViewRenderer();
  TOrderItemViewRenderer(const TOrderItemViewRenderer&) = delete;
  TOrderItemViewRenderer& operator=(const TOrderItemViewRenderer&) = delete;

  void SetItems(const std::vector<TOrderItemData>& items);
  // Applies from the next SetItems.
  void SetCancelled(bool cancelled) { FCancelled = cancelled; }
  // Negative values become 0; lays out again.
  void SetInsets(int leftInset, int rightInset, int optionIndent);
  void Relayout();
  // Labels and row colours take it at the next SetItems.
  void SetItemTheme(const TOrderItemTheme& theme) { FTheme = theme; }

  const std::vector<TOrderItemData>& Items() const { return FItems; }
  int RowCount() const { return static_cast<int>(FRows.size()); }
  TAppPanel* Row(int index) const { return FRows.at(static_cast<size_t>(index)); }
  int LeftInset() const { return FLeftInset; }
  int RightInset() const { return FRightInset; }
  int OptionIndent() const { return FOptionIndent; }
  const TOrderItemTheme& Theme() const { return FTheme; }

  // Columns for the host's width.
  int HostWidth() const;
  int PriceLeft() const { return HostWidth() - FRightInset - kPriceWidth; }
  int QuantityLeft() const { return PriceLeft() - 32; }
  int NameWidth() const;
  int OptionLeft() const { return FLeftInset + FOptionIndent; }
  int OptionWidth() const;

  // "+ name", with the option's amount for the line when it is not 0.
  static std::string OptionText(const TOrderItemOptionData& option, int32_t quantity);
  int NameHeight(const std::string& name) const;
  int OptionHeight(const std::string& text) const;
  int RowHeight(const TOrderItemData& item) const;

 private:
  void FillRow(TAppPanel* row, const TOrderItemData& item);
  void PlaceRow(TAppPanel* row, const TOrderItemData& item, int top);
  void PlaceStrikes(TAppPanel* row, int nameHeight);

  QPointer<QWidget> FHost;
  std::vector<TOrderItemData> FItems;
  std::vector<TAppPanel*> FRows;
  bool FCancelled = false;
  bool FShownCancelled = false;  // the flag the rows were filled with
  TOrderItemTheme FTheme;
  int FLeftInset = 0;
  int FRightInset = 8;
  int FOptionIndent = 8;
};

}  // namespace varnel
