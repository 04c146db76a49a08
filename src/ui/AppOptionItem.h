#pragma once
// Choice rows and marks: TAppOptionItem is a full-width row with a check box
// or radio mark, a caption and an optional price at the right, themed by a
// style record; TAppCheckMark is a small square button showing only a check
// box that toggles itself. Marks are anti-aliased bitmaps rendered once per
// kind, state, size and colours, kept in a small process-wide cache.
#include <QImage>
#include <QString>

#include <cstdint>

#include "ui/AppBaseButton.h"

namespace varnel {

enum class TAppOptionMarkKind : uint8_t { omkCheck = 0, omkRadio = 1 };

struct TAppOptionItemStyle {
  TColor BaseColor = 0xF7F8FA;
  TColor HoverColor = 0xF3F4F6;
  TColor PressedColor = 0xE6E9EE;
  TColor CheckedColor = 0xEFF6FF;
  TColor DisabledColor = 0xF3F4F6;
  TColor BorderColor = 0xD8DDE2;
  TColor CheckedBorderColor = 0x3B82F6;
  TColor TextColor = 0x1F2937;
  TColor PriceTextColor = 0x6B7280;
  TColor DisabledTextColor = 0xBDC2C9;
  TColor MarkColor = 0x94A3B8;
  TColor CheckedMarkColor = 0x3B82F6;
  TColor MarkGlyphColor = 0xFFFFFF;
  // 0: 2 when checked, 1 otherwise.
  int StrokeWidth = 0;
};

void DefaultOptionItemStyle(TAppOptionItemStyle& style);

class TAppOptionItem : public TAppBaseButton {
  Q_OBJECT
 public:
  explicit TAppOptionItem(QWidget* parent = nullptr);

  // A click does not toggle it: the screen's OnClick decides (radio groups).
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  TAppOptionMarkKind MarkKind() const { return FMarkKind; }
  void SetMarkKind(TAppOptionMarkKind value) { Assign(FMarkKind, value); }
  QString PriceText() const { return FPriceText; }
  void SetPriceText(const QString& value) { Assign(FPriceText, value); }

  void ApplyStyle(const TAppOptionItemStyle& style);
  const TAppOptionItemStyle& Style() const { return FStyle; }

  // Where the last paint put the caption and price (client coordinates).
  QRect CaptionRect() const { return FCaptionRect; }
  QRect PriceRect() const { return FPriceRect; }

 protected:
  TColor GetFillColor() const override;
  void PaintContent(QPainter& canvas) override;
  TColor GetBorderColor() const override;

 private:
  void UpdateStrokeWidth();

  bool FChecked = false;
  TAppOptionMarkKind FMarkKind = TAppOptionMarkKind::omkCheck;
  QString FPriceText;
  TAppOptionItemStyle FStyle;
  QRect FCaptionRect;
  QRect FPriceRect;
};

class TAppCheckMark : public TAppBaseButton {
  Q_OBJECT
 public:
  explicit TAppCheckMark(QWidget* parent = nullptr);

  bool Checked() const { return FChecked; }
  void SetChecked(bool value) { Assign(FChecked, value); }
  // Sizes of 0 or less are ignored.
  int MarkSize() const { return FMarkSize; }
  void SetMarkSize(int value);
  // The mark colours are stored without a repaint.
  TColor MarkBorder() const { return FMarkBorder; }
  void SetMarkBorder(TColor value) { FMarkBorder = value; }
  TColor MarkFill() const { return FMarkFill; }
  void SetMarkFill(TColor value) { FMarkFill = value; }
  TColor MarkGlyph() const { return FMarkGlyph; }
  void SetMarkGlyph(TColor value) { FMarkGlyph = value; }

  // The side the mark is drawn at for the current size.
  int DrawnMarkSide() const;
  // When enabled the mark flips, then OnClick runs.
  void Click() override;

 protected:
  TColor GetFillColor() const override;
  void PaintContent(QPainter& canvas) override;
  TColor GetBorderColor() const override;

 private:
  bool FChecked = false;
  int FMarkSize = 22;
  TColor FMarkBorder = 0x94A3B8;
  TColor FMarkFill = 0x3B82F6;
  TColor FMarkGlyph = 0xFFFFFF;
};

// The mark bitmap of side s, from the cache (built on a miss; a full cache
// of 32 entries is emptied first).
QImage OptionMarkBitmap(TAppOptionMarkKind kind, bool checked, int side, TColor colorA, TColor colorB);
int OptionMarkCacheSize();
void ClearOptionMarkCache();
constexpr int kOptionMarkCacheLimit = 32;

}  // namespace varnel
