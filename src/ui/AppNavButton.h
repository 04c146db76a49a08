#pragma once
// A flat, square-cornered entry of the main window's navigation: a centred
// one-line caption, bold and coloured with an underline while its screen is
// the current one. It shows no icon.
#include "ui/AppBaseButton.h"

namespace varnel {

class TAppNavButton : public TAppBaseButton {
  Q_OBJECT
 public:
  explicit TAppNavButton(QWidget* parent = nullptr);

  bool Active() const { return FActive; }
  void SetActive(bool value) { Assign(FActive, value); }
  TColor UnderlineColor() const { return FUnderlineColor; }
  void SetUnderlineColor(TColor value) { Assign(FUnderlineColor, value); }
  TColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor value) { Assign(FActiveColor, value); }
  // Also the base colour.
  TColor NormalColor() const { return FNormalColor; }
  void SetNormalColor(TColor value);
  TColor HoverFillColor() const { return FHoverFillColor; }
  void SetHoverFillColor(TColor value) { Assign(FHoverFillColor, value); }
  int UnderlineHeight() const { return FUnderlineHeight; }
  void SetUnderlineHeight(int value) { Assign(FUnderlineHeight, value); }
  TColor ActiveTextColor() const { return FActiveTextColor; }
  void SetActiveTextColor(TColor value) { Assign(FActiveTextColor, value); }
  TColor NormalTextColor() const { return FNormalTextColor; }
  void SetNormalTextColor(TColor value) { Assign(FNormalTextColor, value); }

 protected:
  TColor GetFillColor() const override;
  void PaintBackground(QPainter& canvas) override;
  void PaintContent(QPainter& canvas) override;

 private:
  bool FActive = false;
  TColor FUnderlineColor = 0x3B82F6;
  TColor FActiveColor = 0xFFFFFF;
  TColor FNormalColor = 0xFFFFFF;
  TColor FHoverFillColor = 0xF3F4F6;
  int FUnderlineHeight = 3;
  TColor FActiveTextColor = 0x3B82F6;
  TColor FNormalTextColor = 0x6B7280;
};

}  // namespace varnel
