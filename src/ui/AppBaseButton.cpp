/*
 * Paints a rounded button and turns mouse or touch input into clicks. Press, move, release and
 * hide events maintain two flags, pressed and hover, and painting reads them together with the
 * enabled state to choose the fill. Each paint runs the background first and the icon and caption
 * over it, with lengths scaled from 96 pixels per inch. A click after a release goes through a
 * posted message that event() turns into Click(); a click on press calls Click() directly. Image
 * lists are borrowed through QPointer, so a list may be destroyed before the button.
 */
#include "ui/AppBaseButton.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "ui/AppTheme.h"
#include "ui/PaintingKit.h"
#include "ui/RoundedRectPainter.h"
#include "ui/TextHelpers.h"

namespace varnel {

// Both hooks start empty, and DrawIcon tests them before each call. They are shared by all
// buttons.
TIconListHook GetDisabledIconList;
TIconListHook GetTintedIconList;

namespace {

// Mouse events that a finger made. Hover belongs to a real mouse: no leave
// event follows when a finger lifts, so a tapped key would keep its hover
// colour.
bool FromTouch(const QMouseEvent* e) {
  // Either sign is enough: an event marked as synthesized, or one whose device is a touch screen
  // though its source is not marked.
  if (e->source() != Qt::MouseEventNotSynthesized) return true;
  const QPointingDevice* d = e->pointingDevice();
  return d && d->type() == QInputDevice::DeviceType::TouchScreen;
}

}  // namespace

TAppBaseButton::TAppBaseButton(QWidget* parent) : TAppTouchControl(parent) {
  resize(160, 40);
  setFont(MakeUiFont(10, true));
  setCursor(Qt::PointingHandCursor);
  // Pressing the button leaves keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  // Qt does not erase the widget before painting, so PaintBackground has to cover the whole
  // rectangle, corners included. An override must do the same or old pixels remain.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setMouseTracking(false);
  UpdatePixelsPerInch();
}

TAppBaseButton::~TAppBaseButton() = default;

// Writes the new value into FColor as well, as SetColor does in the other direction, so the two
// fields stay equal whichever setter is used.
void TAppBaseButton::SetBaseColor(TColor value) {
  if (FBaseColor == value) return;
  FBaseColor = value;
  if (!FColorGuard && FColor != value) {
    FColorGuard = true;
    FColor = value;
    FColorGuard = false;
  }
  update();
}

void TAppBaseButton::SetColor(TColor value) {
  if (FColor == value) return;
  FColor = value;
  if (!FColorGuard && FBaseColor != value) {
    FColorGuard = true;
    FBaseColor = value;
    FColorGuard = false;
  }
  update();
}

void TAppBaseButton::SetHoverColor(TColor value) { Assign(FHoverColor, value); }
void TAppBaseButton::SetPressedColor(TColor value) { Assign(FPressedColor, value); }
void TAppBaseButton::SetBorderColor(TColor value) { Assign(FBorderColor, value); }
void TAppBaseButton::SetTextColor(TColor value) { Assign(FTextColor, value); }
void TAppBaseButton::SetCornerRadius(int value) { Assign(FCornerRadius, value); }
void TAppBaseButton::SetIconSpacing(int value) { Assign(FIconSpacing, value); }
void TAppBaseButton::SetImageOffsetX(int value) { Assign(FImageOffsetX, value); }
void TAppBaseButton::SetImageOffsetY(int value) { Assign(FImageOffsetY, value); }
void TAppBaseButton::SetShadow(bool value) { Assign(FShadow, value); }
void TAppBaseButton::SetShadowColor(TColor value) { Assign(FShadowColor, value); }
void TAppBaseButton::SetShadowOffset(int value) { Assign(FShadowOffset, value); }
void TAppBaseButton::SetShadowAlpha(uint8_t value) { Assign(FShadowAlpha, value); }
void TAppBaseButton::SetStrokeWidth(int value) { Assign(FStrokeWidth, value); }
void TAppBaseButton::SetDisabledBorderColor(TColor value) { Assign(FDisabledBorderColor, value); }
void TAppBaseButton::SetImageIndex(int value) { Assign(FImageIndex, value); }

// Call it after the field holds the new list: the old list is disconnected only if neither field
// still refers to it. One list may serve both roles, and UniqueConnection then keeps it to a
// single connection.
void TAppBaseButton::WatchList(TAppImageList* oldList, TAppImageList* newList) {
  if (oldList && oldList != FImages.data() && oldList != FDisabledImages.data()) disconnect(oldList, nullptr, this, nullptr);
  if (newList) connect(newList, &QObject::destroyed, this, &TAppBaseButton::OnListDestroyed, Qt::UniqueConnection);
}

// QPointer is already cleared when destroyed is emitted, so this repaint finds no list and draws
// without the icon.
void TAppBaseButton::OnListDestroyed() { update(); }

void TAppBaseButton::SetImages(TAppImageList* value) {
  if (FImages.data() == value) return;
  TAppImageList* old = FImages.data();
  FImages = value;
  WatchList(old, value);
  update();
}

void TAppBaseButton::SetDisabledImages(TAppImageList* value) {
  if (FDisabledImages.data() == value) return;
  TAppImageList* old = FDisabledImages.data();
  FDisabledImages = value;
  WatchList(old, value);
  update();
}

void TAppBaseButton::SetCaption(const QString& value) {
  if (FCaption == value) return;
  FCaption = value;
  update();
}

void TAppBaseButton::UpdatePixelsPerInch() { FPixelsPerInch = ControlPixelsPerInch(this); }

// At 144 pixels per inch a length of 14 becomes 14 * 144 / 96 = 21.
int TAppBaseButton::Scale(int value) const { return CompatMulDiv(value, FPixelsPerInch, 96); }

void TAppBaseButton::ResetMouseState() {
  FPressed = false;
  FHover = false;
  // Releases the grab only if this button holds it, so another widget's grab is left alone.
  if (QWidget::mouseGrabber() == this) releaseMouse();
  update();
}

bool TAppBaseButton::HasIcon() const {
  return FImages && FImageIndex >= 0 && FImageIndex < FImages->Count();
}

// Adds 14 of padding on each side and 2 spare to the text. At 96 pixels per inch, a 60 pixel
// caption with a 20 pixel icon and spacing 10 gives 60 + 30 + 30 = 120. The minimum is taken as
// device pixels and is not scaled.
int TAppBaseButton::MeasureWidth(int minWidth) const {
  QFont f = font();
  int w = MeasureTextWidth(&f, FCaption);
  if (HasIcon()) w += Scale(FImages->Width()) + Scale(FIconSpacing);
  w += 2 * Scale(14) + Scale(2);
  return std::max(w, minWidth);
}

void TAppBaseButton::Click() {
  if (OnClick) OnClick(this);
  emit Clicked();
}

const TAppBaseButton::TDisabledLook& TAppBaseButton::DisabledLook() {
  static const TDisabledLook classic{0xF3F4F6, 0xE5E7EB, 0x9CA3AF};
  static const TDisabledLook scoreboard{0x363CB0, 0x5A60CA, 0x8F93D8};
  static const TDisabledLook storybook{0xEDE6D8, 0x97897B, 0x9E968D};
  return ByTheme(classic, scoreboard, storybook);
}

TColor TAppBaseButton::GetFillColor() const {
  // A button without a face (a bare icon) stays without one.
  if (!isEnabled()) return FBaseColor == clNone ? clNone : DisabledLook().Face;
  // Pressed wins over hover, and the disabled state above wins over both.
  if (FPressed) return FPressedColor;
  if (FHover) return FHoverColor;
  return FBaseColor;
}

// When disabled, an explicit disabled colour comes first, clDefault meaning none was set. After
// that a button without an outline stays without one, and the rest take the theme's disabled edge.
TColor TAppBaseButton::GetBorderColor() const {
  if (isEnabled()) return FBorderColor;
  if (FDisabledBorderColor != clDefault) return FDisabledBorderColor;
  return FBorderColor == clNone ? clNone : DisabledLook().Border;
}

TColor TAppBaseButton::GetTextColor() const { return isEnabled() ? FTextColor : DisabledLook().Text; }

void TAppBaseButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintBackground(p);
  PaintContent(p);
}

void TAppBaseButton::PaintBackground(QPainter& canvas) {
  const int w = width(), h = height();
  // The colour behind the button fills the corners outside the rounded face. It falls back to
  // clBtnFace when the parent gives no usable colour or there is no parent.
  TColor outer = CompatColorToRGB(ParentBackgroundColor(this, clBtnFace));
  if (outer == clNone || outer == clDefault) outer = CompatColorToRGB(clBtnFace);
  if (!parentWidget()) outer = CompatColorToRGB(clBtnFace);
  const TColor fill = GetFillColor();
  const TColor outline = GetBorderColor();
  int r = std::max(0, Scale(FCornerRadius));
  // Caps the radius at half the shorter side: a 160 x 40 button never rounds by more than 20.
  r = std::min(r, std::min(w / 2, h / 2));

  if (!FShadow && FStrokeWidth <= 1) {
    canvas.fillRect(rect(), ToQColor(outer));
    // A button 2 pixels or less in width or height gets only the outer fill.
    if (w - 1 > 1 && h - 1 > 1) PaintRoundedRectRadius(canvas, TRect{1, 1, w - 1, h - 1}, r, fill, outline);
    return;
  }

  double penWidth = 1.0, inset = 1.0;
  if (FStrokeWidth > 1) {
    penWidth = Scale(FStrokeWidth);
    // The pen straddles the box edge, so the inset includes half its width. A stroke of 2 at 96
    // pixels per inch gives an inset of 1.5 and x1 = 2.0, so the line covers 1 to 3 and leaves the
    // outermost pixel free.
    inset = penWidth * 0.5 + 0.5;
  }
  TFaceLayer layer(w, h, ToQColor(outer));
  QPainter& g = layer.Painter();
  // Box edges are pixel centres; Qt's pixel centres sit at +0.5.
  double x1 = inset + 0.5, y1 = inset + 0.5;
  double x2 = (w - 1) - inset + 0.5, y2 = (h - 1) - inset + 0.5;
  if (FShadow) {
    int d = Scale(FShadowOffset);
    QColor sc = ToQColor(FShadowColor);
    if (!sc.isValid()) sc = QColor(0, 0, 0);
    const int a = FShadowAlpha;
    // Three strengths rising to three quarters of the alpha; the default 30 gives 7, 15 and 22 in
    // integer division.
    PaintRoundedShadow(g, QRectF(QPointF(x1, y1), QPointF(x2, y2)), d, r, sc, {a / 4, a * 2 / 4, a * 3 / 4});
    // The shadow was given the full box. The face now gives up d pixels at its bottom, so this
    // must follow the shadow call.
    y2 -= d;
  }
  QPen pen(outline == clNone ? QColor(0, 0, 0, 0) : ToQColor(outline));
  pen.setWidthF(penWidth);
  g.setPen(pen);
  g.setBrush(fill == clNone ? QBrush(Qt::NoBrush) : QBrush(ToQColor(fill)));
  g.drawRoundedRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), r, r);
  layer.DrawOnto(canvas);
}

void TAppBaseButton::PaintContent(QPainter& canvas) {
  QRect r = rect();
  r.setLeft(r.left() + Scale(14));
  r.setRight(r.right() - Scale(14));
  DrawContent(canvas, r);
}

// A disabled button tries its own disabled list, then the disabled hook, then the normal list
// drawn with the enabled argument false. Substitute lists are drawn with it true. The lower bound
// of the index is not tested here, so callers check HasIcon() first.
void TAppBaseButton::DrawIcon(QPainter& canvas, int x, int y, int size) {
  if (!FImages) return;
  if (!isEnabled()) {
    if (FDisabledImages && FImageIndex < FDisabledImages->Count()) {
      FDisabledImages->Draw(canvas, x, y, FImageIndex, true, size);
      return;
    }
    if (GetDisabledIconList) {
      TAppImageList* alt = GetDisabledIconList(FImages.data(), GetTextColor());
      if (alt && alt->Count() > FImageIndex) {
        alt->Draw(canvas, x, y, FImageIndex, true, size);
        return;
      }
    }
    FImages->Draw(canvas, x, y, FImageIndex, false, size);
    return;
  }
  // Tinting applies only beside a caption; an icon alone keeps the list's own colours.
  if (GetTintedIconList && !FCaption.isEmpty()) {
    TAppImageList* alt = GetTintedIconList(FImages.data(), GetTextColor());
    if (alt && alt->Count() > FImageIndex) {
      alt->Draw(canvas, x, y, FImageIndex, true, size);
      return;
    }
  }
  FImages->Draw(canvas, x, y, FImageIndex, true, size);
}

void TAppBaseButton::DrawContent(QPainter& canvas, const QRect& r) {
  canvas.setBrush(Qt::NoBrush);
  canvas.setFont(font());
  canvas.setPen(ToQColor(GetTextColor()));
  QRect box = r;
  unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  if (HasIcon()) {
    int iw = Scale(FImages->Width());
    // Centres the icon using its width as its height. With a 20 pixel icon in a 40 pixel high
    // button, top is 10 before the offset.
    int top = r.top() + std::max(0, (r.height() - iw) / 2) + Scale(FImageOffsetY);
    int left = r.left() + Scale(FImageOffsetX);
    DrawIcon(canvas, left, top, iw);
    // The caption starts from the unshifted icon position, so the image offsets move the icon
    // without moving the text.
    box.setLeft(r.left() + iw + Scale(FIconSpacing));
  } else {
    flags |= DT_CENTER;
  }
  canvas.setPen(ToQColor(GetTextColor()));
  CanvasDrawText(canvas, FCaption, box, flags);
}

void TAppBaseButton::mousePressEvent(QMouseEvent* event) {
  // The press is the button's own: it never reaches a draggable parent.
  event->accept();
  // An enter that came with the finger is not a hover.
  if (FromTouch(event)) FHover = false;
  if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    FPressed = true;
    update();
    // Runs inside the press handler; the release then skips its own click because it tests the
    // same flag.
    if (FFireClickOnPress) Click();
  }
}

void TAppBaseButton::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  const bool inside = rect().contains(event->position().toPoint());
  // Must be worked out before FPressed is cleared below. A press that slid off has already lost
  // the flag, so coming back before the release does not click.
  const bool clicks =
      event->button() == Qt::LeftButton && !FFireClickOnPress && isEnabled() && FPressed && inside;
  if (event->button() == Qt::LeftButton) {
    CompatReleaseCapture();
    FHover = inside && !FromTouch(event);
    FPressed = false;
    update();
    // Posted instead of called, so the handler runs from event() and not inside this release.
    if (clicks) CompatPostMessage(this, kButtonClickMessage, 0, 0);
  }
}

void TAppBaseButton::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  // Sliding off a held button is leaving it: the fill returns to normal.
  if (FPressed && !rect().contains(event->position().toPoint())) {
    FPressed = false;
    FHover = false;
    update();
  }
}

void TAppBaseButton::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange) update();
}

bool TAppBaseButton::event(QEvent* event) {
  // Handled here and not passed on to the base class.
  if (event->type() == static_cast<QEvent::Type>(kButtonClickMessage)) {
    Click();
    return true;
  }
  switch (event->type()) {
    case QEvent::ParentChange:
      UpdatePixelsPerInch();
      break;
    case QEvent::Hide:
      // A hidden button forgets its press, so it does not reappear in the pressed or hover colour.
      FPressed = false;
      FHover = false;
      break;
    default:
      break;
  }
  return TAppTouchControl::event(event);
}

}  // namespace varnel
