#pragma once
// The cart rows of the sales screen: one row panel per cart line inside the
// order viewport, with the line's name, quantity, amount, options and
// discount. The selected row is taller and carries six small action buttons
// that exist once and move to it. Rows and their labels are pooled and
// reused from one refresh to the next; the renderer scrolls by its own
// offset (the viewport shows no scroll bars). It knows nothing of the sale:
// it shows the lines it is given and reports taps through its events.
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "ui/AppColor.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

struct TCartRowColors {
  TColor Row = 0xFFFFFF;
  TColor Selected = 0xF0F5FF;
  TColor Name = 0x1F2937;
  TColor Quantity = 0x475469;
  TColor Amount = 0x1F2937;
  TColor Option = 0x677280;
  TColor Divider = 0xCBD5E1;
};

TCartRowColors DefaultCartRowColors();
TCartRowColors ScoreboardCartRowColors();
TCartRowColors StorybookCartRowColors();

// One row: the line's labels over its colour, a 1-pixel divider at the bottom.
class TCartRowPanel : public TAppPanel {
  Q_OBJECT
 public:
  explicit TCartRowPanel(QWidget* parent);
  int LineIndex = -1;
  QLabel* NameLabel = nullptr;
  QLabel* QuantityLabel = nullptr;
  QLabel* AmountLabel = nullptr;
  TAppPanel* Divider = nullptr;
  // Option lines first, then the discount line; only the first ExtraCount show.
  std::vector<QLabel*> ExtraLabels;
  int ExtraCount = 0;
  bool HasDiscountLine = false;
};

// Owned by the screen and freed before its viewport.
class TCartItemListRenderer : public QObject {
  Q_OBJECT
 public:
  explicit TCartItemListRenderer(QWidget* viewport);
  ~TCartItemListRenderer() override;

  // Shows these lines (not owned; the list must outlive the next SetItems).
  void SetItems(const TCartLineList* items);
  void SetSelectedLineId(const std::string& lineId);
  const std::string& SelectedLineId() const { return FSelectedLineId; }
  void Relayout();
  void ScrollToLine(const std::string& lineId);
  void ScrollBy(int delta);
  void SetBottomInset(int pixels);
  // Takes effect at the next fill.
  void SetColors(const TCartRowColors& colors) { FColors = colors; }
  const TCartRowColors& Colors() const { return FColors; }

  // Column metrics of a row of width W.
  static int ContentWidth(int viewportWidth);
  static constexpr int PaddingX() { return 16; }
  static constexpr int ColumnGap() { return 8; }
  static constexpr int PriceColumnWidth() { return 72; }
  static constexpr int QuantityColumnWidth() { return 40; }
  static int PriceColumnLeft(int rowWidth) { return rowWidth - 84; }
  static int QuantityColumnLeft(int rowWidth) { return PriceColumnLeft(rowWidth) - 48; }
  static int NameWidth(int rowWidth);
  // The text's height word-wrapped at the width, "&" kept as typed.
  static int MeasureTextHeight(const QFont& font, const QString& text, int width);
  static QFont NameFont();
  static QFont ColumnFont();
  static QFont ExtraFont();

  // What a row shows for a line.
  static QString TitleText(const TCartLine& line);
  static std::vector<QString> ExtraTexts(const TCartLine& line, bool& hasDiscountLine);
  // Name height + 18 per option or discount line + 24, +42 when selected, at least 44.
  static int RowHeight(const TCartLine& line, bool selected, int rowWidth);

  // Events (the sales screen binds them).
  std::function<void(const std::string& lineId)> OnSelect;
  std::function<void(const std::string& lineId, int newQuantity)> OnQuantityChange;
  std::function<void(const std::string& lineId)> OnEditOptions;
  std::function<void(const std::string& lineId)> OnDiscount;
  std::function<void(const std::string& lineId)> OnToggleTakeout;
  std::function<void(const std::string& lineId)> OnRemove;
  std::function<bool(const std::string& menuId)> OnCanEditOptions;

  // State as drawn (tests and the screen read it).
  QWidget* Viewport() const { return FViewport; }
  const std::vector<TCartRowPanel*>& Rows() const { return FRows; }
  int ContentHeight() const { return FContentHeight; }
  int ScrollOffset() const { return FScrollOffset; }
  int BottomInset() const { return FBottomInset; }
  int ViewportHeight() const;
  int RowWidth() const { return FRowWidth; }
  // The row of a line, or nullptr.
  TCartRowPanel* RowOfLine(const std::string& lineId) const;
  TAppTileButton* PlusButton() const { return FPlus; }
  TAppTileButton* MinusButton() const { return FMinus; }
  TAppTileButton* OptionsButton() const { return FOptions; }
  TAppTileButton* DiscountButton() const { return FDiscount; }
  TAppTileButton* TakeoutButton() const { return FTakeout; }
  TAppTileButton* RemoveButton() const { return FRemove; }
  std::vector<TAppTileButton*> RowButtons() const;
  // Enables the plus, minus, options, discount and remove buttons (the
  // takeout toggle keeps its state).
  void SetRowButtonsEnabled(bool enabled);
  // The takeout hint ("Takeout" or "Remove takeout") in the current language.
  void RefreshTakeoutHint();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int LineCount() const;
  const TCartLine* LineAt(int index) const;
  void EnsureRowPanels(int count);
  void FillRow(TCartRowPanel* row, int index);
  void PlaceRowLabels(TCartRowPanel* row, int height);
  void RefreshSelection();
  void DetachRowButtons();
  void PlaceRowButtons(TCartRowPanel* row, const TCartLine& line);
  void ClampOffsetAndMove();
  void TapRow(int index);
  void TapViewport();
  void ButtonTapped(TAppTileButton* button);
  void WatchForTaps(QWidget* w);

  QPointer<QWidget> FViewport;
  const TCartLineList* FItems = nullptr;
  std::string FSelectedLineId;
  std::vector<TCartRowPanel*> FRows;
  std::vector<int> FRowTops;
  std::vector<int> FRowHeights;
  int FContentHeight = 0;
  int FScrollOffset = 0;
  int FBottomInset = 0;
  int FRowWidth = 300;
  TCartRowColors FColors;
  TAppTileButton* FPlus = nullptr;
  TAppTileButton* FMinus = nullptr;
  TAppTileButton* FOptions = nullptr;
  TAppTileButton* FDiscount = nullptr;
  TAppTileButton* FTakeout = nullptr;
  TAppTileButton* FRemove = nullptr;
  bool FButtonsEnabled = true;
};

}  // namespace varnel
