/*
 * Adds alignment, anchors, border spacing and margins to plain Qt widgets by hanging small helper
 * objects on them as children, so the helpers die with their control. The layout setters fill a
 * control's record and have an event filter owned by the parent watch both. RealignControls does
 * the placing, called by the setters and by the filter when the parent is resized or shown or an
 * aligned child appears or goes. Anchors rely on distances recorded while no layout is running.
 * The remaining functions translate colours, shift states, capture, messages, screen metrics and
 * DPI between Qt and the older conventions.
 */
#include "ui/ControlCompat.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QProxyStyle>
#include <QStyle>

#include <algorithm>
#include <vector>

#include "core/PlatformSeams.h"

namespace varnel {

QColor ToQColor(TColor color) {
  if (IsReservedColor(color)) return QColor();
  TColor c = CompatColorToRGB(color);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

TColor FromQColor(const QColor& color) {
  // An invalid colour becomes clNone, so a default colour sent through ToQColor and back returns
  // as clNone.
  if (!color.isValid()) return clNone;
  return RgbColor(color.red(), color.green(), color.blue());
}

// ---- margins ----

TMargins::TMargins(QWidget* control) : QObject(control), FControl(control) { setObjectName("TMargins"); }

void TMargins::SetBounds(int left, int top, int right, int bottom) {
  Left = left;
  Top = top;
  Right = right;
  Bottom = bottom;
}

void TMargins::SetSide(int index, int value) {
  switch (index) {
    case 0: Left = value; break;
    case 1: Top = value; break;
    case 2: Right = value; break;
    case 3: Bottom = value; break;
    default: break;
  }
}

int TMargins::Side(int index) const {
  switch (index) {
    case 0: return Left;
    case 1: return Top;
    case 2: return Right;
    case 3: return Bottom;
    default: return 0;
  }
}

void TMargins::AssignTo(TMargins& target) const { target.SetBounds(Left, Top, Right, Bottom); }

TMargins* FindMargins(QWidget* control) {
  if (!control) return nullptr;
  // Direct children only, otherwise the margins of a nested control would be taken for this
  // control's own.
  return control->findChild<TMargins*>(QString(), Qt::FindDirectChildrenOnly);
}

TMargins* GetMargins(QWidget* control) {
  if (!control) return nullptr;
  if (TMargins* m = FindMargins(control)) return m;
  return new TMargins(control);
}

void SetAlignWithMargins(QWidget* control, bool value) {
  if (TMargins* m = GetMargins(control)) m->SetAlignWithMargins(value);
}

// ---- alignment and anchors ----

namespace {

// Per-control layout record, a child of the control.
class TControlLayoutInfo : public QObject {
 public:
  explicit TControlLayoutInfo(QWidget* control) : QObject(control) { setObjectName("TControlLayoutInfo"); }
  TAlign Align = TAlign::None;
  TAnchors Anchors = akDefault;
  TBorderSpacing Spacing;
  // Distances to the parent's right and bottom edges when last placed.
  int DistRight = 0;
  int DistBottom = 0;
  // False until the control has been measured against a parent; until then RealignControls leaves
  // its anchors alone.
  bool HaveDistances = false;
};

class TAlignWatcher;
// The parents being laid out now, outermost first. A child resized by its
// parent's layout lays its own children out at once; a parent already in
// the list is not laid out again from inside itself.
std::vector<QWidget*> gRealigning;

// These helpers carry no meta-object of their own, so look them up by type.
template <typename T>
T* FindDirectChild(const QObject* owner) {
  if (!owner) return nullptr;
  for (QObject* o : owner->children())
    if (auto* t = dynamic_cast<T*>(o)) return t;
  return nullptr;
}

TControlLayoutInfo* FindInfo(const QWidget* control) { return FindDirectChild<TControlLayoutInfo>(control); }

// Watches a parent's resizes and its managed children's own moves.
class TAlignWatcher : public QObject {
 public:
  explicit TAlignWatcher(QWidget* parent) : QObject(parent) {
    setObjectName("TAlignWatcher");
    parent->installEventFilter(this);
  }
  bool eventFilter(QObject* obj, QEvent* ev) override {
    auto* w = qobject_cast<QWidget*>(obj);
    if (!w) return false;
    if (w == parent()) {
      if (ev->type() == QEvent::Resize || ev->type() == QEvent::Show) RealignControls(w);
    } else if (gRealigning.empty() && (ev->type() == QEvent::Move || ev->type() == QEvent::Resize)) {
      // Moves made by a running layout are not recorded, since they may be clamped. A child at x
      // 10 with DistRight 10, anchored left and right, gets width 0 in a parent squeezed to 15;
      // recording that would turn DistRight into 5, and the old margin would not return when the
      // parent grows.
      RememberDistances(w);
    } else if (ev->type() == QEvent::ShowToParent || ev->type() == QEvent::HideToParent) {
      // Showing or hiding an aligned child changes the room left for its siblings; an anchored one
      // takes none, so nothing has to move.
      if (TControlLayoutInfo* info = FindInfo(w); info && info->Align != TAlign::None)
        RealignControls(qobject_cast<QWidget*>(parent()));
    }
    // The filter only observes; returning true would keep the event from the widget itself.
    return false;
  }
  static void RememberDistances(QWidget* control) {
    TControlLayoutInfo* info = FindInfo(control);
    QWidget* p = control->parentWidget();
    if (!info || !p) return;
    QRect g = control->geometry();
    // Written as x plus width because QRect::right() is one less than the true edge.
    info->DistRight = p->width() - (g.x() + g.width());
    info->DistBottom = p->height() - (g.y() + g.height());
    info->HaveDistances = true;
  }
};

// Gives the parent one watcher, shared by its managed children, and installs it on the control.
// Does nothing for a control without a parent.
void EnsureWatched(QWidget* control) {
  QWidget* p = control ? control->parentWidget() : nullptr;
  if (!p) return;
  auto* watcher = FindDirectChild<TAlignWatcher>(p);
  if (!watcher) watcher = new TAlignWatcher(p);
  // The watcher belongs to the parent, so a control that changed parents needs the new one; the
  // stored pointer shows which watcher was installed last.
  if (!control->property("varnelWatched").toBool() || control->property("varnelWatchedBy").value<QObject*>() != watcher) {
    control->installEventFilter(watcher);
    control->setProperty("varnelWatched", true);
    control->setProperty("varnelWatchedBy", QVariant::fromValue<QObject*>(watcher));
  }
}

TControlLayoutInfo* GetInfo(QWidget* control) {
  TControlLayoutInfo* info = FindInfo(control);
  if (!info) info = new TControlLayoutInfo(control);
  return info;
}

}  // namespace

void SetAlign(QWidget* control, TAlign align) {
  if (!control) return;
  TControlLayoutInfo* info = GetInfo(control);
  info->Align = align;
  EnsureWatched(control);
  // Runs for None as well, so the siblings can take over the room this control held.
  if (QWidget* p = control->parentWidget()) RealignControls(p);
}

TAlign GetAlign(QWidget* control) {
  TControlLayoutInfo* info = FindInfo(control);
  return info ? info->Align : TAlign::None;
}

void SetAnchors(QWidget* control, TAnchors anchors) {
  if (!control) return;
  TControlLayoutInfo* info = GetInfo(control);
  info->Anchors = anchors;
  EnsureWatched(control);
  // Measures at once: a control that has not moved since it got its record would otherwise have no
  // distances, and its anchors would do nothing.
  TAlignWatcher::RememberDistances(control);
}

TAnchors GetAnchors(QWidget* control) {
  TControlLayoutInfo* info = FindInfo(control);
  return info ? info->Anchors : akDefault;
}

void SetBorderSpacing(QWidget* control, const TBorderSpacing& spacing) {
  if (!control) return;
  TControlLayoutInfo* info = GetInfo(control);
  if (info->Spacing == spacing) return;
  info->Spacing = spacing;
  EnsureWatched(control);
  // Spacing plays no part in anchoring, so only an aligned control needs a new layout.
  if (info->Align != TAlign::None)
    if (QWidget* p = control->parentWidget()) RealignControls(p);
}

TBorderSpacing GetBorderSpacing(QWidget* control) {
  TControlLayoutInfo* info = FindInfo(control);
  return info ? info->Spacing : TBorderSpacing{};
}

void SetControlBounds(QWidget* control, int left, int top, int width, int height) {
  if (!control) return;
  control->setGeometry(left, top, std::max(0, width), std::max(0, height));
  // Recorded here and not left to the filter, because Qt holds back the move and resize events of
  // a hidden widget until it is shown.
  if (FindInfo(control)) TAlignWatcher::RememberDistances(control);
  // The layout then overrules these bounds for an aligned control, except for the height of a Top
  // or Bottom one and the width of a Left or Right one, which it keeps as the thickness.
  if (GetAlign(control) != TAlign::None)
    if (QWidget* p = control->parentWidget()) RealignControls(p);
}

bool IsHiddenOnPurpose(const QWidget* control) {
  // isHidden() is also true for a child nobody has shown yet. The attribute tells the two apart,
  // so new children already get their place before the window first appears.
  return control && control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->isHidden();
}

namespace {

class TStarPasswordStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == QStyle::SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

}  // namespace

void SetPasswordChar(QLineEdit* edit, bool masked) {
  if (!edit) return;
  // A repeated call keeps the style already installed instead of stacking another on the edit.
  if (masked && !dynamic_cast<TStarPasswordStyle*>(edit->style())) {
    auto* style = new TStarPasswordStyle();
    // setStyle does not take ownership, so the edit is made the parent and frees the style with
    // itself.
    style->setParent(edit);
    edit->setStyle(style);
  }
  // Unmasking leaves the style in place; it answers only the question for the mask character and
  // passes the others on.
  edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

void SetControlParent(QWidget* control, QWidget* parent) {
  if (!control) return;
  // Must be read before setParent, which hides the widget as a side effect.
  bool hiddenOnPurpose = IsHiddenOnPurpose(control);
  if (control->parentWidget() != parent) {
    control->setParent(parent);
    if (FindInfo(control)) {
      // Forces a fresh installation of the filter. With no new parent EnsureWatched returns early
      // and the flag stays false, so a later parent still gets its watcher installed.
      control->setProperty("varnelWatched", false);
      EnsureWatched(control);
    }
  }
  // A control without a parent would open as a window of its own, so it is not shown here.
  if (parent && !hiddenOnPurpose) control->show();
}

// Cuts the aligned children off the free rectangle pass by pass, in child order within a pass,
// then moves the anchored ones. In a 400×300 area a Top child 40 high with spacing 5 on all sides
// lands at 5,5 with width 390; the free area then starts at y 50 and is 250 high.
void RealignControls(QWidget* parent) {
  if (!parent || std::find(gRealigning.begin(), gRealigning.end(), parent) != gRealigning.end()) return;
  gRealigning.push_back(parent);
  QRect rect = parent->contentsRect();
  std::vector<QWidget*> kids;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // Dialogs and other windows can be children of the parent too, but their position is on the
    // screen and not inside it.
    if (w && !w->isWindow()) kids.push_back(w);
  }
  auto place = [](QWidget* w, int x, int y, int cw, int ch) {
    // Spacing larger than the free room would give a negative size, so it is cut to 0.
    QRect g(x, y, std::max(0, cw), std::max(0, ch));
    if (w->geometry() != g) w->setGeometry(g);
  };
  for (TAlign pass : {TAlign::Top, TAlign::Bottom, TAlign::Left, TAlign::Right, TAlign::Client}) {
    for (QWidget* w : kids) {
      TControlLayoutInfo* info = FindInfo(w);
      if (!info || info->Align != pass || IsHiddenOnPurpose(w)) continue;
      const TBorderSpacing& s = info->Spacing;
      int spanW = rect.width() - s.Left - s.Right;
      int spanH = rect.height() - s.Top - s.Bottom;
      switch (pass) {
        case TAlign::Top:
          place(w, rect.left() + s.Left, rect.top() + s.Top, spanW, w->height());
          rect.setTop(rect.top() + w->height() + s.Top + s.Bottom);
          break;
        case TAlign::Bottom:
          // Top plus height is the true lower edge, as QRect::bottom() is one less. With a free
          // height of 300, a child 40 high and spacing 5 lands at y 255 and leaves 250.
          place(w, rect.left() + s.Left, rect.top() + rect.height() - s.Bottom - w->height(), spanW, w->height());
          rect.setHeight(rect.height() - w->height() - s.Top - s.Bottom);
          break;
        case TAlign::Left:
          place(w, rect.left() + s.Left, rect.top() + s.Top, w->width(), spanH);
          rect.setLeft(rect.left() + w->width() + s.Left + s.Right);
          break;
        case TAlign::Right:
          place(w, rect.left() + rect.width() - s.Right - w->width(), rect.top() + s.Top, w->width(), spanH);
          rect.setWidth(rect.width() - w->width() - s.Left - s.Right);
          break;
        case TAlign::Client:
          // The free rectangle is not reduced here, so two Client children share the same area and
          // overlap.
          place(w, rect.left() + s.Left, rect.top() + s.Top, spanW, spanH);
          break;
        case TAlign::None:
          break;
      }
    }
  }
  // Anchored children keep their distances to the anchored edges.
  for (QWidget* w : kids) {
    TControlLayoutInfo* info = FindInfo(w);
    // Aligned children were placed above, and a child never measured has no distances to keep.
    if (!info || info->Align != TAlign::None || !info->HaveDistances) continue;
    QRect g = w->geometry();
    int x = g.x(), y = g.y(), cw = g.width(), ch = g.height();
    // Anchored on both sides the child stretches, on the right alone it shifts. For x 300, width
    // 80 and DistRight 20, a parent grown from 400 to 500 gives width 180 in the first case and x
    // 400 in the second. The parent's full width is used, not contentsRect, to match
    // RememberDistances.
    if ((info->Anchors & akRight) != 0) {
      if ((info->Anchors & akLeft) != 0)
        cw = std::max(0, parent->width() - info->DistRight - x);
      else
        x = parent->width() - info->DistRight - cw;
    }
    if ((info->Anchors & akBottom) != 0) {
      if ((info->Anchors & akTop) != 0)
        ch = std::max(0, parent->height() - info->DistBottom - y);
      else
        y = parent->height() - info->DistBottom - ch;
    }
    place(w, x, y, cw, ch);
  }
  // Nested layouts push and pop strictly inside this call, so the last entry is this parent again.
  gRealigning.pop_back();
}

// ---- forms, capture, messages ----

namespace {
// Becomes null when the form is destroyed, so ApplicationMainForm then returns nullptr and not a
// dangling pointer.
QPointer<QWidget> gMainForm;
}

QWidget* CompatGetParentForm(QWidget* control) { return control ? control->window() : nullptr; }

void SetApplicationMainForm(QWidget* form) { gMainForm = form; }

QWidget* ApplicationMainForm() { return gMainForm.data(); }

QWidget* CompatActiveForm() {
  // A modal dialog comes first, as it blocks input to the windows behind it.
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  return w;
}

TShiftState CompatKeysToShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

QWidget* CompatGetCapture() { return QWidget::mouseGrabber(); }

bool CompatReleaseCapture() {
  QWidget* w = QWidget::mouseGrabber();
  if (w) w->releaseMouse();
  // Also true when no widget held the mouse.
  return true;
}

bool CompatPostMessage(QObject* target, int message, intptr_t wParam, intptr_t lParam) {
  // Numbers below QEvent::User belong to Qt's own events, and a message posted under one would be
  // mistaken for such an event.
  if (!target || message < QEvent::User || message > QEvent::MaxUser) return false;
  // The event queue takes ownership of the event and delivers it later, so the call returns before
  // the target has handled it.
  QCoreApplication::postEvent(target, new TCompatMessageEvent(message, wParam, lParam));
  return true;
}

int CompatGetSystemMetrics(int index) {
  TMonitorInfo primary;
  bool havePrimary = GetPrimaryMonitor(primary);
  switch (index) {
    case 0: return havePrimary ? primary.Bounds.Width() : 0;
    case 1: return havePrimary ? primary.Bounds.Height() : 0;
    case 2:
    case 3:
      return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 17;
    case 16: return havePrimary ? primary.WorkArea.Width() : 0;
    case 17: return havePrimary ? primary.WorkArea.Height() : 0;
    // The virtual screen is the smallest rectangle around all monitors, and its origin can be
    // negative. With one monitor spanning 0 to 1920 and another from -1280 to 0, index 76 gives
    // -1280 and 78 gives 3200.
    case 76:
    case 77:
    case 78:
    case 79: {
      std::vector<TMonitorInfo> all = GetMonitors();
      if (all.empty()) return 0;
      TRect u = all.front().Bounds;
      for (const auto& m : all) {
        u.Left = std::min(u.Left, m.Bounds.Left);
        u.Top = std::min(u.Top, m.Bounds.Top);
        u.Right = std::max(u.Right, m.Bounds.Right);
        u.Bottom = std::max(u.Bottom, m.Bounds.Bottom);
      }
      if (index == 76) return u.Left;
      if (index == 77) return u.Top;
      if (index == 78) return u.Width();
      return u.Height();
    }
    case 80: return static_cast<int>(GetMonitors().size());
    default: return 0;
  }
}

bool CompatGetWindowRect(QWidget* window, TRect& rect) {
  if (!window) return false;
  // A window is measured with its title bar and border; a child has no frame, so its corner is
  // mapped to the screen.
  QRect g = window->isWindow() ? window->frameGeometry() : QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
  rect = ToTRect(g);
  return true;
}

// The nullptr_t parameter lets no real region through, so a caller can only remove one.
bool CompatSetWindowRgn(QWidget* window, std::nullptr_t, bool redraw) {
  if (!window) return false;
  window->clearMask();
  if (redraw) window->update();
  return true;
}

int ScreenPixelsPerInchRaw() {
  int ppi = ScreensProvider().PixelsPerInch();
  return ppi > 0 ? ppi : 96;
}

int ControlPixelsPerInch(QWidget* control) {
  QWidget* form = CompatGetParentForm(control);
  if (form) {
    bool ok = false;
    // A missing or non-numeric property leaves ok false or gives 0, and the screen's value is used
    // instead.
    int ppi = form->property("PixelsPerInch").toInt(&ok);
    if (ok && ppi > 0) return ppi;
  }
  return ScreenPixelsPerInchRaw();
}

void SetFormPixelsPerInch(QWidget* form, int ppi) {
  if (form) form->setProperty("PixelsPerInch", ppi);
}

TColor ParentBackgroundColor(const QWidget* control, TColor fallback) {
  const QWidget* p = control ? control->parentWidget() : nullptr;
  if (!p) return fallback;
  // Asked before the palette, because a parent that paints its own background may show a colour
  // its palette does not hold. The fallback serves only a control without a parent.
  if (auto* src = dynamic_cast<const IAppBackgroundSource*>(p)) return src->BackgroundColorForChildren();
  return FromQColor(p->palette().color(p->backgroundRole()));
}

}  // namespace varnel
