/*
 * Holds the colours and the state of one table tile and hands clicks back to its owner through two
 * callbacks. The owner assigns a TTableCardStyle, then fills the state at once through
 * SetTableState or singly through the setters, and the next paint event turns both into pixels.
 * The Painted* accessors describe the last completed paint, so they trail a setter until Qt
 * delivers that event.
 */
#pragma once
// The owner-drawn tile of one restaurant table: the name and guests in a
// coloured header band, then either the open order (elapsed-time,
// prepayment and split-payment chips, the total, the item lines) or one
// line for a free table ("Available", "In use" elsewhere, "QR order
// waiting"). The card holds only what its owner assigns and never reads the
// database; the tables screen reuses a pool of them page by page.
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/AppColor.h"
#include "ui/AppTouchControl.h"

namespace varnel {

// One field per colour role and state. The initialisers are the base of all three factories, so a
// new field needs a sensible value here for the styles that do not set it.
struct TTableCardStyle {
  TColor FaceColor = 0xFFFFFF;
  // Hover and pressed faces appear on free, unlocked cards; a selected card shows them only while
  // SelectedFaceColor is clNone.
  TColor HoverFaceColor = 0xF3F4F6;
  TColor PressedFaceColor = 0xE5E7EB;
  TColor OccupiedFaceColor = 0xEFF6FF;
  TColor OccupiedSelectedFaceColor = 0xDCEEFC;
  // For a selected card whose status is hidden; it is used even when the card is locked.
  TColor CompactSelectedFaceColor = 0xEFF6FF;
  TColor LockedFaceColor = 0xFEF3C7;
  TColor BorderColor = 0xCBD5E1;
  TColor OccupiedBorderColor = 0x3B82F6;
  TColor SelectedBorderColor = 0x3B82F6;
  TColor LockedBorderColor = 0xF59E0B;
  // Both widths are taken as they are, without S() scaling, and values below 1 draw as 1.
  int32_t SelectedBorderWidth = 1;
  int32_t BorderWidth = 1;
  // The three accent colours matter only while ShowAccentBar is true.
  TColor OccupiedAccentColor = 0x3B82F6;
  TColor SelectedAccentColor = 0x3B82F6;
  TColor LockedAccentColor = 0xF59E0B;
  TColor HeaderColor = 0xF3F4F6;
  TColor SelectedHeaderColor = 0xEFF6FF;
  TColor OccupiedHeaderColor = 0x3B82F6;
  TColor LockedHeaderColor = 0xF59E0B;
  TColor HeaderTextColor = 0x1F2937;
  TColor OccupiedHeaderTextColor = 0xFFFFFF;
  TColor LockedHeaderTextColor = 0xFFFFFF;
  TColor AmountTextColor = 0x3B82F6;
  TColor SeparatorColor = 0xCBD5E1;
  TColor ItemTextColor = 0x1F2937;
  TColor MutedTextColor = 0x6B7280;
  TColor NoticeTextColor = 0x3B82F6;
  TColor IdleChipColor = 0xFAFAFA;
  TColor IdleChipTextColor = 0x6B7280;
  TColor RecentChipColor = 0x3B82F6;
  TColor RecentChipTextColor = 0xFFFFFF;
  // Waiting starts at 30 minutes and long at 60; below that the recent pair is used.
  TColor WaitingChipColor = 0xF59E0B;
  TColor WaitingChipTextColor = 0x1F2937;
  TColor LongChipColor = 0xEF4444;
  TColor LongChipTextColor = 0xFFFFFF;
  TColor PrepaidChipColor = 0xFFF4E5;
  TColor PrepaidChipTextColor = 0x9A3412;
  TColor SplitChipColor = 0xE8F0FE;
  TColor SplitChipTextColor = 0x1D4ED8;
  // Draws a bar of S(6) on selected or locked cards and S(4) on occupied ones; a free card has
  // none.
  bool ShowAccentBar = true;
  // Used instead of the normal colour on a selected card that is not locked.
  TColor SelectedFaceColor = clNone;
  // clNone in any of these keeps the normal colour, so a style can override just some of them.
  TColor SelectedOccupiedHeaderColor = clNone;
  TColor SelectedHeaderTextColor = clNone;
  // Replaces both the amount and the item text colour.
  TColor SelectedBodyTextColor = clNone;
  TColor SelectedMutedTextColor = clNone;
  TColor SelectedSeparatorColor = clNone;
};

TTableCardStyle DefaultTableCardStyle();
TTableCardStyle ScoreboardTableCardStyle();
TTableCardStyle StorybookTableCardStyle();

// Whole minutes from the stamp to now; a future or unreadable stamp gives 0.
int TableCardElapsedMinutes(const std::string& orderStartedAt);
// "Just now", "29m", "1h", "1h 30m" in the screen language.
std::string TableCardElapsedText(int minutes);
// The table word, a space and the name (unless it already starts with the
// word), then " · " and the guests when occupied.
std::string TableCardTitle(const std::string& tableName, bool occupied, int32_t guestCount);

class TAppTableCard : public TAppTouchControl {
  Q_OBJECT
 public:
  explicit TAppTableCard(QWidget* parent = nullptr);

  void ApplyStyle(const TTableCardStyle& style);
  const TTableCardStyle& Style() const { return FStyle; }

  void SetTableState(const std::string& tableName, const std::string& statusText, const std::string& orderStartedAt,
                     const std::string& itemSummary, int32_t guestCount, int64_t totalAmount, bool hasActiveOrder,
                     bool hasPrePayment, bool hasDutchPay, bool selected, bool locked, const std::string& lockOwner);

  const std::string& TableId() const { return FTableId; }
  // No repaint, because the id is not drawn; it is there for the owner to recognise the card in a
  // callback.
  void SetTableId(const std::string& value) { FTableId = value; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& value) { Assign(FTableName, value); }
  int32_t GuestCount() const { return FGuestCount; }
  void SetGuestCount(int32_t value) { Assign(FGuestCount, value); }
  int64_t TotalAmount() const { return FTotalAmount; }
  void SetTotalAmount(int64_t value) { Assign(FTotalAmount, value); }
  const std::string& StatusText() const { return FStatusText; }
  void SetStatusText(const std::string& value) { Assign(FStatusText, value); }
  const std::string& OrderStartedAt() const { return FOrderStartedAt; }
  void SetOrderStartedAt(const std::string& value) { Assign(FOrderStartedAt, value); }
  const std::string& ItemSummary() const { return FItemSummary; }
  void SetItemSummary(const std::string& value) { Assign(FItemSummary, value); }
  bool HasActiveOrder() const { return FHasActiveOrder; }
  void SetHasActiveOrder(bool value) { Assign(FHasActiveOrder, value); }
  bool GuestQrPending() const { return FGuestQrPending; }
  // Shows only on a card without an active order, where it takes precedence over the lock text.
  void SetGuestQrPending(bool value) { Assign(FGuestQrPending, value); }
  bool ShowMenuButton() const { return FShowMenuButton; }
  void SetShowMenuButton(bool value);
  bool ShowResizeGrip() const { return FShowResizeGrip; }
  void SetShowResizeGrip(bool value);
  bool Selected() const { return FSelected; }
  void SetSelected(bool value) { Assign(FSelected, value); }
  bool HideStatus() const { return FHideStatus; }
  // Stores the flag without asking for a repaint, so it takes effect with the next paint.
  void SetHideStatus(bool value) { FHideStatus = value; }
  bool HasPrePayment() const { return FHasPrePayment; }
  bool HasDutchPay() const { return FHasDutchPay; }
  bool LockedByOtherTerminal() const { return FLocked; }
  const std::string& LockOwnerText() const { return FLockOwnerText; }
  intptr_t Tag() const { return FTag; }
  // A free value for the owner; the card stores it and does not act on it.
  void SetTag(intptr_t value) { FTag = value; }
  int Dpi() const { return FDpi; }
  void UpdateDpi();

  bool IsInResizeGrip(int x, int y) const;

  // Fires on a left release inside the card after a press that began on it outside the menu
  // button. May be left empty.
  std::function<void(TAppTableCard*)> OnClick;
  // Called from within the release handler, which goes on using the card afterwards, so the card
  // has to outlive the call.
  std::function<void(TAppTableCard*)> OnMenuClick;

  // What the last paint drew, for the owner's checks.
  int PaintCount() const { return FPaintCount; }
  // The whole title, even if the drawn one was shortened.
  const QString& PaintedTitle() const { return FPaintedTitle; }
  // The lines as drawn, shortened and with the suffix for hidden items. Empty for a free or
  // compact card; an order without items gives the one placeholder line.
  const std::vector<QString>& PaintedItemLines() const { return FPaintedItems; }
  // Empty while an order is open. A lock owner follows after a line break.
  const QString& PaintedStateText() const { return FPaintedState; }
  // clNone when the last paint drew no elapsed chip.
  TColor PaintedElapsedChipColor() const { return FPaintedChipColor; }
  TColor PaintedElapsedChipTextColor() const { return FPaintedChipTextColor; }
  const QString& PaintedElapsedText() const { return FPaintedElapsed; }
  // Zero when no amount was painted.
  int PaintedAmountPoints() const { return FPaintedAmountPoints; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int S(int n) const;
  int HeaderHeight() const;
  // An open order alone decides which body is drawn and whether guests appear in the title.
  bool Occupied() const { return FHasActiveOrder; }
  // Chooses white menu dots over dark ones. It goes by state and does not look at the style's
  // header colour.
  bool DarkHeaded() const { return FHasActiveOrder || FLocked; }
  TColor Override(TColor normal, TColor selectedOverride) const;
  QRect MenuButtonRect() const;
  void PaintBackground(QPainter& p);
  void PaintTitle(QPainter& p);
  void PaintMenuButton(QPainter& p);
  void PaintOccupiedBody(QPainter& p);
  void PaintEmptyBody(QPainter& p);
  void PressedReset();

  TTableCardStyle FStyle;
  std::string FTableId;
  std::string FTableName;
  // Zero means no guest part in the title.
  int32_t FGuestCount = 0;
  int64_t FTotalAmount = 0;
  std::string FStatusText;
  // Parsed again in each paint, so the elapsed chip grows older only when the card is repainted.
  std::string FOrderStartedAt;
  // Item names separated by commas; the painter splits and trims them.
  std::string FItemSummary;
  bool FHasActiveOrder = false;
  bool FGuestQrPending = false;
  bool FShowMenuButton = false;
  bool FShowResizeGrip = false;
  bool FSelected = false;
  bool FHideStatus = false;
  bool FHasPrePayment = false;
  bool FHasDutchPay = false;
  bool FLocked = false;
  // Already trimmed by SetTableState, so an owner of blanks counts as none.
  std::string FLockOwnerText;
  // Starts at 96 so that S() works before the first UpdateDpi.
  int FDpi = 96;
  intptr_t FTag = 0;
  bool FMenuHot = false;
  bool FMenuPressed = false;
  // True only while OnMenuClick runs, to hold back a card click in that time.
  bool FSuppressNextClick = false;

  int FPaintCount = 0;
  QString FPaintedTitle;
  std::vector<QString> FPaintedItems;
  QString FPaintedState;
  QString FPaintedElapsed;
  TColor FPaintedChipColor = clNone;
  TColor FPaintedChipTextColor = clNone;
  int FPaintedAmountPoints = 0;
};

}  // namespace varnel
