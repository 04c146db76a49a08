#pragma once
// A container with rounded corners, an outline and an optional drop shadow;
// controls are placed on it like on any panel. Thin outlines use the cached
// corner painter, thick ones and shadows one anti-aliased picture.
#include <QWidget>

#include <cstdint>

#include "ui/AppColor.h"
#include "ui/ControlCompat.h"

namespace varnel {

class TAppRoundPanel : public QWidget, public IAppBackgroundSource {
  Q_OBJECT
 public:
  explicit TAppRoundPanel(QWidget* parent = nullptr);

  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int value);  // negative values become 0
  int CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(int value);  // negative values become 0
  bool Shadow() const { return FShadow; }
  void SetShadow(bool value);
  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor value);
  int ShadowOffset() const { return FShadowOffset; }
  void SetShadowOffset(int value);  // negative values become 0
  uint8_t ShadowAlpha() const { return FShadowAlpha; }
  void SetShadowAlpha(uint8_t value);

  int PixelsPerInch() const { return FPixelsPerInch; }
  void UpdatePixelsPerInch();
  int Scale(int value) const;

  TColor BackgroundColorForChildren() const override { return FColor; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void ClearRegion();
  template <typename T>
  void Assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    update();
  }

  TColor FColor = 0xFFFFFF;
  TColor FBorderColor = 0xCBD5E1;
  int FBorderWidth = 1;
  int FCornerRadius = 18;
  bool FShadow = false;
  TColor FShadowColor = 0x000000;
  int FShadowOffset = 4;
  uint8_t FShadowAlpha = 18;
  int FPixelsPerInch = 96;
};

}  // namespace varnel
