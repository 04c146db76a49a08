/*
 * Computes positions for panels, button rows and header bars from the sizes widgets have at the
 * moment of the call. Nothing is remembered, so a screen calls these helpers again after a resize
 * or a change in which controls are shown. Most placements first clear a control's alignment, then
 * set its bounds, with anchors last where they are used. The input helpers at the end forward
 * wheel events from combo boxes, judge row selection in grids and free a held mouse capture; their
 * results depend on the live mouse state or on values the caller passes in.
 */
#include "ui/LayoutHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>

#include <algorithm>

#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

QWidget* AsWidget(QObject* o) { return qobject_cast<QWidget*>(o); }

// The common end of the panel placements: alignment is switched off before the explicit bounds are
// given, and the anchors follow once the bounds are in place. The parent is left alone, and
// control must not be null.
void Place(QWidget* control, int left, int top, int width, int height, TAnchors anchors) {
  SetAlign(control, TAlign::None);
  SetAlignWithMargins(control, false);
  SetControlBounds(control, left, top, width, height);
  SetAnchors(control, anchors);
}

}  // namespace

// A panel 300 pixels wide inside its frame gives 252; one of 40 gives 0 instead of -8. A null
// panel counts as 0.
int TAppPanelContentLayout::ContentWidth(const QWidget* panel) {
  if (!panel) return 0;
  return std::max(0, panel->contentsRect().width() - 2 * kSideMargin);
}

void TAppPanelContentLayout::PlaceControl(QWidget* control, QWidget* parent, int left, int top, int width,
                                          int height, TAnchors anchors) {
  if (!control || !parent) return;
  SetControlParent(control, parent);
  Place(control, left, top, width, height, anchors);
}

void TAppPanelContentLayout::PlaceRow(QWidget* control, QWidget* panel, int top, int height, TAnchors anchors) {
  if (!control || !panel) return;
  // Only a control anchored on both sides is stretched to the content width; with one side or
  // neither it keeps its present width, which must therefore be set beforehand.
  int width = ((anchors & akLeft) && (anchors & akRight)) ? ContentWidth(panel) : control->width();
  PlaceControl(control, panel, kSideMargin, top, width, height, anchors);
}

void TAppPanelContentLayout::PlaceTopRow(QWidget* control, QWidget* panel, int top, int height) {
  PlaceControl(control, panel, kSideMargin, top, ContentWidth(panel), height, akTop | akLeft | akRight);
}

void TAppPanelContentLayout::PlaceBottomRow(QWidget* control, QWidget* panel, int height) {
  if (!control || !panel) return;
  // In a panel 400 high, a row of 40 gets top 400 - 24 - 40 = 336. A panel too short for the row
  // puts it at 0.
  PlaceControl(control, panel, kSideMargin, std::max(0, panel->contentsRect().height() - kSideMargin - height),
               ContentWidth(panel), height, akLeft | akRight | akBottom);
}

// Goes straight to Place rather than PlaceControl, which would reparent the control. The distance
// to the bottom is 21 here, not the side margin: a row of 40 in a panel 400 high gets top 339.
void TAppPanelContentLayout::PlaceFooterRow(QWidget* control, QWidget* panel, int height) {
  if (!control || !panel) return;
  Place(control, kSideMargin, panel->contentsRect().height() - 21 - height, ContentWidth(panel), height,
        akLeft | akRight | akBottom);
}

// Either control may be null, and both keep their parents. In a panel 348 wide the content width
// is 300: the label covers 24 to 152 and the value 164 to 324, which leaves 12 pixels between them
// and ends the value on the right margin.
void TAppPanelContentLayout::PlaceLabelValueRow(QWidget* label, QWidget* value, QWidget* panel, int top) {
  if (!panel) return;
  const int cw = ContentWidth(panel);
  if (label) {
    SetControlBounds(label, kSideMargin, top, cw - 172, 17);
    SetAnchors(label, akTop | akLeft);
  }
  if (value) {
    SetControlBounds(value, cw - 136, top, 160, 20);
    SetAnchors(value, akTop | akRight);
  }
}

// Safe to repeat in the sense that an existing panel is reused: colour, alignment and anchors are
// given only at creation, while a non-null parent is applied on each call. The owner serves as Qt
// parent only when parent is null, and only if it is a widget.
void TAppPanelContentLayout::EnsureContentPanel(QObject* owner, TAppPanel*& panel, QWidget* parent, TColor color) {
  if (!panel) {
    panel = new TAppPanel(parent ? parent : AsWidget(owner));
    panel->SetColor(color);
    panel->SetParentBackground(false);
    SetAlign(panel, TAlign::None);
    SetAnchors(panel, akAll);
  }
  if (parent) SetControlParent(panel, parent);
}

void TAppPanelContentLayout::EnsureTopBarPanel(QObject* owner, TAppPanel*& panel, QWidget* parent, int height,
                                               TColor color) {
  if (!panel) {
    panel = new TAppPanel(parent ? parent : AsWidget(owner));
    panel->SetColor(color);
    panel->SetParentBackground(false);
  }
  // Unlike the content panel, height and top alignment are renewed on each call, so a repeated
  // call can change the bar's height. The colour still comes only from creation.
  panel->resize(panel->width(), height);
  if (parent) SetControlParent(panel, parent);
  SetAlign(panel, TAlign::Top);
}

void TAppAlignSpacing::SetBorderSpacing(QWidget* control, int left, int top, int right, int bottom) {
  if (!control) return;
  // The qualification is needed: inside the class the member of the same name hides the free
  // function.
  varnel::SetBorderSpacing(control, TBorderSpacing{left, top, right, bottom});
}

void TAppAlignSpacing::SetAlignTop(QWidget* control, int height, int left, int top, int right, int bottom) {
  if (!control) return;
  control->resize(control->width(), height);
  varnel::SetBorderSpacing(control, TBorderSpacing{left, top, right, bottom});
  SetAlign(control, TAlign::Top);
}

void TAppAlignSpacing::SetAlignAndSpacing(QWidget* control, int height, const TRect& spacing) {
  SetAlignTop(control, height, spacing.Left, spacing.Top, spacing.Right, spacing.Bottom);
}

// Row layouts call this before setting bounds, so that alignment and spacing left from an earlier
// layout do not compete with the computed position.
void TAppAlignSpacing::Reset(QWidget* control) {
  if (!control) return;
  SetAlign(control, TAlign::None);
  SetAlignWithMargins(control, false);
  varnel::SetBorderSpacing(control, TBorderSpacing{});
}

// Widths 100 and 80 with padding 10, gap 8 and a separator gap of 20 at index 1 give 10 + 100 + 8
// + 20 + 80 + 10 = 228. Padding is counted on both sides. Indexes refer to the vector including
// its null entries, and a null entry at separatorIndex adds no separator gap.
int TAppFlexLayout::MeasureRowWidth(const std::vector<QWidget*>& controls, int padding, int gap, int separatorIndex,
                                    int separatorGap) {
  int w = padding;
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* c = controls[i];
    if (!c) continue;
    if (separatorIndex >= 0 && static_cast<int>(i) == separatorIndex) w += separatorGap;
    w += c->width();
    if (i + 1 < controls.size()) w += gap;
  }
  return w + padding;
}

void TAppFlexLayout::LayoutRightAligned(QWidget* container, const std::vector<QWidget*>& controls, int height,
                                        int rightPadding, int gap, int top, int separatorIndex, int separatorGap) {
  if (!container) return;
  const int clientW = container->contentsRect().width();
  const int clientH = container->contentsRect().height();
  int rowTop = top;
  // top acts as the minimum: the row is centred by height, but never rises above top. With a
  // height of 0 or less it stays at top and each control keeps its own height.
  if (height > 0 && clientH > 0) rowTop = std::max(top, (clientH - height) / 2);
  // x is the right edge for the next control and moves left. In a container 500 wide with padding
  // 10 and gap 8, widths 100 and 80 land at 390 and 302; a separator gap of 20 before the second
  // moves it to 282.
  int x = clientW - rightPadding;
  for (size_t i = 0; i < controls.size(); ++i) {
    QWidget* c = controls[i];
    if (!c) continue;
    if (separatorIndex >= 0 && static_cast<int>(i) == separatorIndex) x -= separatorGap;
    const int w = c->width();
    TAppAlignSpacing::Reset(c);
    if (c->parentWidget() != container) SetControlParent(c, container);
    SetControlBounds(c, x - w, rowTop, w, height > 0 ? height : c->height());
    x -= w + gap;
  }
}

void TAppFlexLayout::LayoutRowWithFill(QWidget* container, QWidget* fill, const std::vector<QWidget*>& controls,
                                       int fillLeft, int fillRightGap, int height, int rightPadding, int gap, int top,
                                       int separatorIndex, int separatorGap) {
  if (!container) return;
  // The row is laid out even when there is no fill. Both steps use the same widths, gaps and
  // separator, so the fill ends where the row begins.
  LayoutRightAligned(container, controls, height, rightPadding, gap, top, separatorIndex, separatorGap);
  if (!fill) return;
  const int clientW = container->contentsRect().width();
  const int clientH = container->contentsRect().height();
  TAppAlignSpacing::Reset(fill);
  if (fill->parentWidget() != container) SetControlParent(fill, container);
  // With 500 available, a measured row of 228, fillLeft 12 and fillRightGap 8, the fill is 252
  // wide and ends at 264. The row itself starts at 282, because its measure includes rightPadding
  // on the left as well. Below 40 the width stops shrinking.
  const int w = std::max(
      40, clientW - MeasureRowWidth(controls, rightPadding, gap, separatorIndex, separatorGap) - fillLeft - fillRightGap);
  int h = std::max(20, clientH - 2 * top);
  int t = top;
  // height only switches this centring on; its value does not size the fill. At a client height of
  // 30 and top 8, h starts at 20, t becomes 8 and h is cut to 14 to keep the lower margin.
  if (height > 0 && clientH > 0) {
    t = std::max(top, (clientH - h) / 2);
    h = std::min(h, clientH - t - top);
  }
  SetControlBounds(fill, fillLeft, t, w, h);
}

void TAppFlexLayout::PlaceChild(QWidget* control, QWidget* parent, int left, int top, int width, int height) {
  if (!control || !parent) return;
  TAppAlignSpacing::Reset(control);
  SetControlParent(control, parent);
  SetControlBounds(control, left, top, std::max(0, width), std::max(0, height));
  SetAnchors(control, akTop | akLeft | akRight);
}

// Overwrites all three pointer references with new widgets. Back button and title are children of
// the bar and are deleted with it. The bar is laid out without action buttons; a screen that has
// some calls LayoutDialogBar with them afterwards.
void CreateDialogBar(QObject* owner, QWidget* parent, const QString& caption, QLabel*& title,
                     TAppTileButton*& backButton, TAppPanel*& bar, std::function<void()> onBack) {
  bar = new TAppPanel(parent ? parent : AsWidget(owner));
  if (parent) SetControlParent(bar, parent);
  SetAlign(bar, TAlign::Top);
  backButton = new TAppTileButton(bar);
  // Qt leaves a child hidden when it is added to a parent that is already visible, hence the
  // explicit show() here and on the title.
  backButton->show();
  if (onBack) backButton->OnClick = [onBack](TAppBaseButton*) { onBack(); };
  title = new QLabel(caption, bar);
  title->show();
  DisableLabelAccelChar(title);
  SetLabelEndEllipsis(title);
  StyleDialogBar(bar, backButton, title);
  LayoutDialogBar(bar, backButton, title, {});
}

void StyleDialogBar(TAppPanel* bar, TAppTileButton* backButton, QLabel* title) {
  if (!bar || !backButton || !title) return;
  bar->resize(bar->width(), 52);
  bar->SetColor(0xE8EEF5);
  bar->SetParentBackground(false);
  // An aligned bar shares its parent's space with its siblings, so they are realigned for the new
  // height.
  if (GetAlign(bar) != TAlign::None && bar->parentWidget()) RealignControls(bar->parentWidget());
  backButton->setCursor(Qt::PointingHandCursor);
  backButton->SetBaseColor(0xE8EEF5);
  backButton->SetHoverColor(0xF3F4F6);
  backButton->SetPressedColor(0xE5E7EB);
  backButton->SetBorderColor(0xE8EEF5);
  backButton->SetTextColor(0x1F2937);
  backButton->SetCornerRadius(10);
  backButton->SetImages(UiAssets().DarkIcons);
  backButton->SetImageIndex(kIconArrowBack);
  backButton->SetCenterText(true);
  backButton->SetIconSpacing(0);
  title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  title->setFont(MakeUiFont(14, true));
  QPalette pal = title->palette();
  pal.setColor(QPalette::WindowText, ToQColor(0x1F2937));
  title->setPalette(pal);
  title->setAutoFillBackground(false);
}

// The last button in the vector ends up rightmost, the reverse of LayoutRightAligned. Null and
// purposely hidden buttons take no room, so this has to run again when a button's visibility or
// width changes.
void LayoutDialogBar(TAppPanel* bar, TAppTileButton* backButton, QLabel* title, const std::vector<QWidget*>& buttons) {
  if (!bar || !backButton || !title) return;
  if (bar->height() != 52) {
    bar->resize(bar->width(), 52);
    if (GetAlign(bar) != TAlign::None && bar->parentWidget()) RealignControls(bar->parentWidget());
  }
  SetControlBounds(backButton, 24, 6, 40, 40);
  // In a bar 800 wide x starts at 776. A last button of 100 sits at 676, the one before it, 80
  // wide, at 588, and x ends at 580.
  int x = bar->contentsRect().width() - 24;
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    QWidget* b = *it;
    if (!b || IsHiddenOnPurpose(b)) continue;
    if (b->parentWidget() != bar) SetControlParent(b, bar);
    SetAlign(b, TAlign::None);
    SetControlBounds(b, x - b->width(), 8, b->width(), 36);
    SetAnchors(b, akTop | akRight);
    x = b->x() - 8;
  }
  // The title starts at 76, so subtracting 88 leaves 12 pixels before the leftmost button: x = 580
  // gives a width of 492, ending at 568.
  SetControlBounds(title, 76, 0, std::max(0, x - 88), 52);
}

int DialogBarContentTop(const QWidget* bar) {
  // isVisibleTo asks whether the bar would show once its parent does, so the answer is already
  // right while the screen is still being built. A bar 52 high gives 64.
  if (bar && !IsHiddenOnPurpose(bar) && (!bar->parentWidget() || bar->isVisibleTo(bar->parentWidget())))
    return bar->height() + 12;
  return 12;
}

// Anything other than a left press over a cell is allowed, so keyboard and programmatic selection
// pass. With the button down over row 3, a request for row 5 is refused, as is one for any row
// below fixedRows. Button state and cursor are parameters, so the rule can be exercised without a
// real mouse.
bool GridCanSelectRowAt(QTableView* grid, int row, int fixedRows, bool leftButtonDown, QPoint globalCursor) {
  if (!grid || !leftButtonDown) return true;
  QWidget* vp = grid->viewport();
  QPoint local = vp->mapFromGlobal(globalCursor);
  if (!vp->rect().contains(local)) return true;
  int cellRow = grid->rowAt(local.y());
  if (cellRow < 0 || grid->columnAt(local.x()) < 0) return true;
  return !(cellRow < fixedRows || cellRow != row);
}

bool GridCanSelectRow(QTableView* grid, int row, int fixedRows) {
  return GridCanSelectRowAt(grid, row, fixedRows, (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0,
                            QCursor::pos());
}

// handled works both ways: true on entry means someone else took the event and nothing happens;
// true on return means the combo must not process it. Null arguments leave it unchanged.
void ForwardMouseWheel(QComboBox* source, QWidget* target, QWheelEvent* event, bool& handled) {
  if (handled || !source || !target || !event) return;
  if (source->view() && source->view()->isVisible()) {
    handled = true;  // the open list scrolls itself
    return;
  }
  QPointF global = source->mapToGlobal(event->position());
  // Global coordinates are held within the signed 16-bit range before being mapped to the target.
  auto clamp = [](double v) { return std::clamp(v, -32768.0, 32767.0); };
  QPointF g(clamp(global.x()), clamp(global.y()));
  QPointF local = target->mapFromGlobal(g);
  QWheelEvent forwarded(local, g, event->pixelDelta(), event->angleDelta(), event->buttons(), event->modifiers(),
                        event->phase(), event->inverted());
  handled = true;
  // sendEvent delivers synchronously, which the event on the stack requires; a posted event would
  // have to be allocated on the heap. handled stays true whether or not the target accepts it.
  QApplication::sendEvent(target, &forwarded);
}

namespace {
// Event filter that diverts a combo's wheel events. It is a child of the combo and dies with it,
// so a plain pointer to the source suffices, while the target may be destroyed earlier and is held
// in a QPointer that turns null.
class TWheelForwarder : public QObject {
 public:
  TWheelForwarder(QComboBox* source, QWidget* target) : QObject(source), FSource(source), FTarget(target) {
    source->installEventFilter(this);
  }
  bool eventFilter(QObject* obj, QEvent* ev) override {
    if (obj == FSource && ev->type() == QEvent::Wheel && FTarget) {
      bool handled = false;
      ForwardMouseWheel(FSource, FTarget.data(), static_cast<QWheelEvent*>(ev), handled);
      // True stops the event before the combo sees it, so its selection does not change. Once the
      // target is gone the test above fails and the combo handles the wheel itself.
      return handled;
    }
    return false;
  }

 private:
  QComboBox* FSource;
  QPointer<QWidget> FTarget;
};
}  // namespace

void InstallWheelForwarding(QComboBox* source, QWidget* target) {
  // The combo owns the new object. Qt runs the most recently installed filter first, so after a
  // second call on the same combo the newer target gets the wheel.
  if (source && target) new TWheelForwarder(source, target);
}

int ReleaseStuckMouseCaptureWith(const std::function<QWidget*()>& currentCapture,
                                 const std::function<void(QWidget*)>& release) {
  int released = 0;
  // The holder is asked for afresh after each release, since another widget may hold the capture
  // next. The limit of 8 ends the loop when a release has no effect.
  while (released < 8) {
    QWidget* holder = currentCapture();
    if (!holder) break;
    release(holder);
    ++released;
  }
  // Override cursors form a stack and each call pops one, so up to 16 are removed. This runs even
  // when no capture was held and does not count in the result.
  for (int i = 0; i < 16 && QApplication::overrideCursor(); ++i) QApplication::restoreOverrideCursor();
  return released;
}

int ReleaseStuckMouseCapture() {
  return ReleaseStuckMouseCaptureWith([] { return QWidget::mouseGrabber(); },
                                      [](QWidget* w) { w->releaseMouse(); });
}

}  // namespace varnel
