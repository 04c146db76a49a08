#pragma once
// The tile of one menu item on the sales screen: a rounded card with an
// optional picture area, the name in as many lines as fit, the price and a
// "SOLD OUT" pill. The item's own tile and text colours (catalog texts
// "#RRGGBB") override the style's; pictures come from the user's images or
// the presets. Its own hover and pressed looks; it clicks on release.
#include <QFont>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/AppColor.h"
#include "ui/AppTouchControl.h"
#include "ui/ControlCompat.h"

namespace varnel {

struct TAppProductCardStyle {
  TColor BaseColor = 0xFFFFFF;
  TColor HoverColor = 0xF4F7FA;
  TColor PressedColor = 0xE4E8EE;
  TColor BorderColor = 0xCBD5E1;
  TColor HoverBorderColor = 0x94A3B8;
  TColor TextColor = 0x1F2F37;
  // clDefault: derived from the item's colours.
  TColor PriceColor = clDefault;
  TColor SoldOutTextColor = 0x6B7280;
  TColor ImageAreaColor = 0xF6F8FA;
  TColor PlaceholderTextColor = 0xBDC2C9;
  TColor SoldOutFillColor = 0xEDEFF1;
  TColor SoldOutImageColor = 0xE7E9EC;
  TColor SoldOutBadgeColor = 0xB3B8BF;
  int CornerSize = 8;
  int BorderWidth = 1;
};

void DefaultProductCardStyle(TAppProductCardStyle& style);

// The name in lines of the width, words kept whole where they fit, a word
// wider than a line broken between characters (code points); more lines
// than the limit end the last kept one in "…".
std::vector<QString> WrapMenuName(const QFont& font, const QString& text, int maxWidth, int lineLimit);

class TAppProductCard : public TAppTouchControl {
  Q_OBJECT
 public:
  explicit TAppProductCard(QWidget* parent = nullptr);

  std::string MenuId() const { return FMenuId; }
  void SetMenuId(const std::string& value) { FMenuId = value; }
  QString MenuName() const { return FMenuName; }
  void SetMenuName(const QString& value) { Assign(FMenuName, value); }
  int64_t Price() const { return FPrice; }
  void SetPrice(int64_t value) { Assign(FPrice, value); }
  bool SoldOut() const { return FSoldOut; }
  void SetSoldOut(bool value) { Assign(FSoldOut, value); }
  std::string ImagePresetKey() const { return FImagePresetKey; }
  void SetImagePresetKey(const std::string& value) { Assign(FImagePresetKey, value); }
  std::string ImageCustomFile() const { return FImageCustomFile; }
  void SetImageCustomFile(const std::string& value) { Assign(FImageCustomFile, value); }
  std::string ButtonColorHex() const { return FButtonColorHex; }
  void SetButtonColorHex(const std::string& value) { Assign(FButtonColorHex, value); }
  std::string FontColorHex() const { return FFontColorHex; }
  void SetFontColorHex(const std::string& value) { Assign(FFontColorHex, value); }
  bool ShowImage() const { return FShowImage; }
  void SetShowImage(bool value) { Assign(FShowImage, value); }

  void ApplyStyle(const TAppProductCardStyle& style);
  const TAppProductCardStyle& Style() const { return FStyle; }

  std::function<void(TAppProductCard*)> OnClick;

  int PixelsPerInch() const { return FPixelsPerInch; }
  // Horizontal insets and fonts follow the pixels per inch; vertical
  // positions follow the height as if the card were 200 pixels tall.
  int Scale(int value) const;
  int ScaleH(int value) const;

  // The colours and boxes of the current state.
  TColor CardFillColor() const;
  TColor OutlineColor() const;
  TColor PictureAreaColor() const;
  TColor NameColor() const;
  TColor PriceTextColor() const;
  QRect PictureArea() const;
  QRect PictureSquare() const;
  QRect NameBox() const;
  QRect PriceBox() const;
  QRect BadgeBox() const;
  QFont NameFont() const;
  QFont PriceFont() const;
  // The name's lines as the card draws them; the price text.
  std::vector<QString> NameLines() const;
  QString PriceText() const;
  // The picture file the card shows: a loadable user picture, else the preset's.
  std::string ResolvePicturePath() const;

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool HasButtonColor(TColor& c) const;

  std::string FMenuId;
  QString FMenuName;
  int64_t FPrice = 0;
  bool FSoldOut = false;
  std::string FImagePresetKey;
  std::string FImageCustomFile;
  std::string FButtonColorHex;
  std::string FFontColorHex;
  bool FShowImage = false;
  TAppProductCardStyle FStyle;
  int FPixelsPerInch = 96;
};

}  // namespace varnel
