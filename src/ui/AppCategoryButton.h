#pragma once
// The category tab of the product grid and the management screens: an
// active state with its own colours and an optional blue glow, an optional
// indicator bar along the bottom, and a caption wrapped onto two lines that
// shrinks its font (down to 8 pt) until it fits.
#include <QFont>
#include <QString>

#include "ui/AppTileButton.h"

namespace varnel {

// A caption wrapped onto at most two lines of the width; a second line that
// cannot hold the rest ends in "..." (three full stops). Lines are cut at
// characters (code points), never inside one.
struct TCaptionLines {
  int Count = 0;
  QString First;
  QString Second;
};
TCaptionLines WrapCaptionTwoLines(const QFont& font, const QString& text, int maxWidth);

class TAppCategoryButton : public TAppTileButton {
  Q_OBJECT
 public:
  explicit TAppCategoryButton(QWidget* parent = nullptr);

  bool Active() const { return FActive; }
  void SetActive(bool value);
  TColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor value) { Assign(FActiveColor, value); }
  TColor ActiveTextColor() const { return FActiveTextColor; }
  void SetActiveTextColor(TColor value) { Assign(FActiveTextColor, value); }
  TColor NormalTextColor() const { return FNormalTextColor; }
  void SetNormalTextColor(TColor value) { Assign(FNormalTextColor, value); }
  bool ActiveShadow() const { return FActiveShadow; }
  void SetActiveShadow(bool value);
  int IndicatorHeight() const { return FIndicatorHeight; }
  void SetIndicatorHeight(int value) { Assign(FIndicatorHeight, value); }
  TColor IndicatorColor() const { return FIndicatorColor; }
  void SetIndicatorColor(TColor value) { Assign(FIndicatorColor, value); }
  TColor ActiveIndicatorColor() const { return FActiveIndicatorColor; }
  void SetActiveIndicatorColor(TColor value) { Assign(FActiveIndicatorColor, value); }

  // The caption's one-line width (and icon) plus twice the padding, never
  // below the minimum; FitWidth sets the button's width to it.
  int MeasureCaptionWidth(int minWidth, int padding) const;
  void FitWidth(int minWidth, int padding);

  // How the caption is laid out at the current size: the point size it
  // fitted at and its lines (the paint uses the same).
  struct TCaptionFit {
    int PointSize = 0;
    int LineHeight = 0;
    TCaptionLines Lines;
  };
  TCaptionFit FitCaption() const;
  // The content box: the client area less 12 px at the sides, 6 at top and bottom (scaled).
  QRect ContentRect() const;

 protected:
  TColor GetFillColor() const override;
  void PaintBackground(QPainter& canvas) override;
  void PaintContent(QPainter& canvas) override;
  TColor GetTextColor() const override;

 private:
  void ApplyGlow();
  int IconExtent(int& gap) const;

  bool FActive = false;
  TColor FActiveColor = 0x3B82F6;
  TColor FActiveTextColor = 0xFFFFFF;
  TColor FNormalTextColor = 0x1F2937;
  bool FActiveShadow = true;
  int FIndicatorHeight = 0;
  TColor FIndicatorColor = clNone;
  TColor FActiveIndicatorColor = clNone;
};

// Category-tab looks of the two styled themes; nothing without a tab.
void ApplyScoreboardCategoryStyle(TAppCategoryButton* tab);
void ApplyStorybookCategoryStyle(TAppCategoryButton* tab);
// The classic tab colours (white, a blue active tab); only the colours.
void SetClassicTabColors(TAppCategoryButton* tab);

}  // namespace varnel
