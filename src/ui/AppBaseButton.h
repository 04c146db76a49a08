#pragma once
// The owner-drawn rounded button the whole button family derives from:
// base, hover, pressed, outline and caption colours, a corner radius, an
// optional icon from an image list and a soft shadow. It clicks on release
// inside itself (or on press when asked), through a message it posts to
// itself, and never from the keyboard.
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

#include "ui/AppColor.h"
#include "ui/AppImageList.h"
#include "ui/AppTouchControl.h"
#include "ui/ControlCompat.h"

namespace varnel {

class TAppBaseButton;

// Icon providers installed by the icon assets: given the button's list and
// its caption colour, a list to draw from instead, or nullptr.
using TIconListHook = std::function<TAppImageList*(TAppImageList* list, TColor color)>;
extern TIconListHook GetDisabledIconList;
extern TIconListHook GetTintedIconList;

// The private message a button posts itself to click after a release.
constexpr int kButtonClickMessage = 1425;

class TAppBaseButton : public TAppTouchControl, public IAppBackgroundSource {
  Q_OBJECT
 public:
  explicit TAppBaseButton(QWidget* parent = nullptr);
  ~TAppBaseButton() override;

  TColor BaseColor() const { return FBaseColor; }
  void SetBaseColor(TColor value);
  // The inherited control colour; kept equal to BaseColor.
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TColor HoverColor() const { return FHoverColor; }
  void SetHoverColor(TColor value);
  TColor PressedColor() const { return FPressedColor; }
  void SetPressedColor(TColor value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor value);
  TColor TextColor() const { return FTextColor; }
  void SetTextColor(TColor value);
  int CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(int value);
  int IconSpacing() const { return FIconSpacing; }
  void SetIconSpacing(int value);
  int ImageOffsetX() const { return FImageOffsetX; }
  void SetImageOffsetX(int value);
  int ImageOffsetY() const { return FImageOffsetY; }
  void SetImageOffsetY(int value);
  bool Shadow() const { return FShadow; }
  void SetShadow(bool value);
  TColor ShadowColor() const { return FShadowColor; }
  void SetShadowColor(TColor value);
  int ShadowOffset() const { return FShadowOffset; }
  void SetShadowOffset(int value);
  uint8_t ShadowAlpha() const { return FShadowAlpha; }
  void SetShadowAlpha(uint8_t value);
  bool FireClickOnPress() const { return FFireClickOnPress; }
  void SetFireClickOnPress(bool value) { FFireClickOnPress = value; }
  int StrokeWidth() const { return FStrokeWidth; }
  void SetStrokeWidth(int value);
  TColor DisabledBorderColor() const { return FDisabledBorderColor; }
  void SetDisabledBorderColor(TColor value);
  TAppImageList* Images() const { return FImages.data(); }
  void SetImages(TAppImageList* value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  TAppImageList* DisabledImages() const { return FDisabledImages.data(); }
  void SetDisabledImages(TAppImageList* value);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  void SetHint(const QString& value) { setToolTip(value); }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t value) { FTag = value; }
  bool Enabled() const { return isEnabled(); }
  void SetEnabled(bool value) { setEnabled(value); }

  std::function<void(TAppBaseButton*)> OnClick;

  int PixelsPerInch() const { return FPixelsPerInch; }
  // Re-reads the pixels per inch of the button's form (or the screen).
  void UpdatePixelsPerInch();
  int Scale(int value) const;

  // Clears hover and pressed, releases the mouse and repaints.
  void ResetMouseState();
  // Width for the caption (and icon), never below the minimum.
  virtual int MeasureWidth(int minWidth) const;
  // Whether an icon is shown (a list and an index inside it).
  bool HasIcon() const;

  TColor BackgroundColorForChildren() const override { return FColor; }

 public slots:
  // Runs the click: OnClick, then the Clicked signal. Buttons that change
  // their own state on a click (a check mark) do so first.
  virtual void Click();

 signals:
  void Clicked();

 protected:
  virtual TColor GetFillColor() const;
  virtual void PaintBackground(QPainter& canvas);
  virtual void PaintContent(QPainter& canvas);
  virtual void DrawContent(QPainter& canvas, const QRect& r);
  virtual TColor GetTextColor() const;
  virtual TColor GetBorderColor() const;
  // Every button kind's "not now" look in the current theme: a quiet face,
  // a soft edge and muted text instead of its own colours.
  struct TDisabledLook {
    TColor Face, Border, Text;
  };
  static const TDisabledLook& DisabledLook();
  // The icon at (x, y), size x size, with the disabled and tint rules.
  void DrawIcon(QPainter& canvas, int x, int y, int size);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private slots:
  void OnListDestroyed();

 private:
  void WatchList(TAppImageList* oldList, TAppImageList* newList);

  TColor FBaseColor = 0xFFFFFF;
  TColor FColor = 0xFFFFFF;
  TColor FHoverColor = 0xFFFFFF;
  TColor FPressedColor = 0xFFFFFF;
  TColor FBorderColor = 0xC0C0C0;
  TColor FTextColor = 0x000000;
  int FCornerRadius = 12;
  int FIconSpacing = 10;
  int FImageOffsetX = 0;
  int FImageOffsetY = 0;
  bool FShadow = false;
  TColor FShadowColor = 0x000000;
  int FShadowOffset = 2;
  uint8_t FShadowAlpha = 30;
  bool FFireClickOnPress = false;
  int FStrokeWidth = 1;
  TColor FDisabledBorderColor = clDefault;
  QPointer<TAppImageList> FImages;
  int FImageIndex = -1;
  QPointer<TAppImageList> FDisabledImages;
  QString FCaption;
  intptr_t FTag = 0;

  int FPixelsPerInch = 96;
  bool FColorGuard = false;
};

}  // namespace varnel
