#include "ui/AppCardDialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <memory>

#include "ui/AppOverlay.h"
#include "ui/AppTheme.h"
#include "ui/DisplayMode.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

TColor TAppCardDialog::BackgroundColor() { return ByTheme<TColor>(0xFFFFFF, 0x363CB0, 0xFFFDF8); }
TColor TAppCardDialog::BorderColor() { return ByTheme<TColor>(0xCBD5E1, 0x5A60CA, 0x2E2620); }
int TAppCardDialog::BorderWidth() { return ByTheme(1, 1, 2); }
TColor TAppCardDialog::TitleTextColor() { return ByTheme<TColor>(0x1F2937, 0xFFFFFF, 0x1C1714); }
TColor TAppCardDialog::BodyTextColor() { return ByTheme<TColor>(0x1F2937, 0xD4D6F6, 0x1C1714); }

TAppCardDialog::TAppCardDialog(QWidget* parent) : TAppForm(parent) {
  SetBorderless(true);
  SetPosition(TFormPosition::Designed);
  SetColor(BackgroundColor());
  setFont(MakeUiFont(10, false));
  SetKeyPreview(true);
  AttachDragHandlers(this);
}

void TAppCardDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = std::max(1, BorderWidth());
  p.fillRect(rect(), ToQColor(BorderColor()));
  p.fillRect(rect().adjusted(w, w, -w, -w), ToQColor(BackgroundColor()));
}

QLabel* TAppCardDialog::AddLabel(int fontSize, bool bold, TColor color) {
  auto* label = new QLabel(this);
  label->setFont(MakeUiFont(fontSize, bold));
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, ToQColor(color));
  label->setPalette(pal);
  label->setAutoFillBackground(false);
  label->setAttribute(Qt::WA_TranslucentBackground, true);
  DisableLabelAccelChar(label);
  SetLabelEndEllipsis(label);
  AttachDragHandlers(label);
  return label;
}

TAppTileButton* TAppCardDialog::AddButton(const QString& caption, bool primary) {
  auto* b = new TAppTileButton(this);
  b->setFont(MakeUiFont(12, true));
  b->SetCaption(caption);
  b->SetCornerRadius(12);
  b->setCursor(Qt::PointingHandCursor);
  switch (GetUiTheme()) {
    case TAppUiTheme::Scoreboard:
      SetButtonColors(b, primary ? TButtonColors{0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F}
                                 : TButtonColors{0x464CC4, 0x5A60CA, 0x2A2F9A, 0x464CC4, 0xFFFFFF});
      break;
    case TAppUiTheme::Storybook:
      if (primary)
        ApplyStorybookPrimaryStyle(b);
      else
        ApplyStorybookNormalStyle(b);
      break;
    default:
      SetButtonColors(b, primary ? kClassicPrimaryButton : kClassicNormalButton);
      break;
  }
  b->show();
  return b;
}

void TAppCardDialog::AttachDragHandlers(QWidget* control) {
  if (!control) return;
  if (control == this || qobject_cast<QLabel*>(control) || dynamic_cast<TAppPaintBox*>(control))
    control->installEventFilter(this);
}

bool TAppCardDialog::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  const bool dragSource =
      w && (w == this || ((qobject_cast<QLabel*>(w) || dynamic_cast<TAppPaintBox*>(w)) && isAncestorOf(w)));
  if (dragSource) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
          FDragging = true;
          FDragStartCursor = e->globalPosition().toPoint();
          FDragStartPos = pos();
          return true;
        }
        break;
      }
      case QEvent::MouseMove: {
        if (!FDragging) break;
        auto* e = static_cast<QMouseEvent*>(event);
        if (!(e->buttons() & Qt::LeftButton)) {
          FDragging = false;
          return true;
        }
        const QPoint p = e->globalPosition().toPoint();
        const QPoint target = FDragStartPos + (p - FDragStartCursor);
        const TPoint clamped = ClampCardPosition(GetCardHostRect(), target.x(), target.y(), height(), width());
        if (clamped.X != x() || clamped.Y != y()) move(clamped.X, clamped.Y);
        return true;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
          FDragging = false;
          return true;
        }
        break;
      }
      default:
        break;
    }
  }
  return TAppForm::eventFilter(watched, event);
}

TRect GetCardHostRect() {
  QWidget* main = ApplicationMainForm();
  if (main && main->isVisible() && !(main->windowState() & Qt::WindowMinimized)) {
    QRect client(main->mapToGlobal(QPoint(0, 0)), main->size());
    if (!client.isEmpty()) return ToTRect(client);
  }
  TMonitorInfo m;
  if (main && MonitorOf(main, m)) return m.WorkArea;
  if (GetPrimaryMonitor(m)) return m.WorkArea;
  return MonitorWorkArea(nullptr);
}

TPoint ClampCardPosition(const TRect& r, int x, int y, int height, int width) {
  const int maxX = std::max(r.Left, r.Right - width);
  const int maxY = std::max(r.Top, r.Bottom - height);
  return TPoint{std::clamp(x, r.Left, maxX), std::clamp(y, r.Top, maxY)};
}

QWidget* PopupParentFor(const QWidget* form) {
  QWidget* owner = QApplication::activeWindow();
  if (!owner || !owner->isVisible() || owner == form) owner = ApplicationMainForm();
  return owner == form ? nullptr : owner;
}

void AssignPopupParent(QWidget* form) {
  if (!form) return;
  QWidget* owner = PopupParentFor(form);
  if (owner && form->parentWidget() != owner) form->setParent(owner, form->windowFlags());
}

void TAppCardDialog::CentreOnHost() {
  const TRect r = GetCardHostRect();
  const int left = (r.Right - r.Left - width()) / 2 + r.Left;
  const int top = (r.Bottom - r.Top - height()) / 2 + r.Top;
  const TPoint p = ClampCardPosition(r, left, top, height(), width());
  move(p.X, p.Y);
}

int TAppCardDialog::ShowCardModal() {
  // The caller's owner comes back afterwards; the popup parents are temporary.
  QWidget* formerParent = parentWidget();
  const TRect r = GetCardHostRect();
  CentreOnHost();
  const TPoint p{x(), y()};
  AssignPopupParent(this);

  // The dim sheet: painted into the windows beneath the card, so that the
  // main window shows through it darkened with or without a compositor.
  const TRect sr = GetCardHostRect();
  const QRect sheetBounds(sr.Left, sr.Top, std::max(1, sr.Width()), std::max(1, sr.Height()));
  auto sheet = std::make_unique<TAppOverlay>(
      [sheetBounds](QPainter& painter) { painter.fillRect(sheetBounds, QColor(0, 0, 0, kDimSheetAlpha)); }, this,
      PopupParentFor(this));
  sheet->ShowAt(sheetBounds);
  FSheet = sheet.get();

  std::unique_ptr<TAppPopupShadow> shadow;
  if (FSheet) {
    // Over a sheet window of its own the card stays above that window.
    QWidget* sheetWindow = sheet->OuterWindow();
    if (sheetWindow) {
      setParent(sheetWindow, windowFlags());
      move(p.X, p.Y);
    }
    try {
      shadow = std::make_unique<TAppPopupShadow>(this, sheetWindow ? sheetWindow : parentWidget(), r, PixelsPerInch());
    } catch (...) {
      shadow.reset();
    }
  }
  FShadow = shadow.get();

  auto cleanUp = [&] {
    FShadow = nullptr;
    shadow.reset();
    // The card must leave the sheet before the sheet goes.
    setParent(formerParent, windowFlags());
    FSheet = nullptr;
    sheet.reset();
  };
  int result;
  try {
    raise();
    result = ShowModal();
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  return result;
}

}  // namespace varnel
