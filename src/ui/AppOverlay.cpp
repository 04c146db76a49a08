#include "ui/AppOverlay.h"

#include <QApplication>
#include <QChildEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <string>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace varnel {

namespace {

// Layers stack in the order they were made: a shadow made after a sheet
// lies above it.
int gLayerSequence = 0;

const char* const kNoBackground = "background: transparent; border: none;";

// What a window of ours covers on the screen: its client area, or the part
// its mask leaves (another overlay's own window).
QRegion RegionOnScreen(const QWidget* w) {
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  const QRegion mask = w->mask();
  return mask.isEmpty() ? QRegion(QRect(origin, w->size())) : mask.translated(origin);
}

bool BelongsTo(const QWidget* w, const QWidget* above) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (p == above) return true;
  return false;
}

#if QT_CONFIG(xcb)
// The X screen of this connection, from the display name (":0.1" is screen 1).
int XScreenNumber() {
  const QByteArray display = qgetenv("DISPLAY");
  const int colon = display.lastIndexOf(':');
  const int dot = display.indexOf('.', colon < 0 ? 0 : colon);
  return dot < 0 ? 0 : std::atoi(display.constData() + dot + 1);
}
#endif

}  // namespace

bool CompositingManagerRuns() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return true;
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  const std::string name = "_NET_WM_CM_S" + std::to_string(XScreenNumber());
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;  // nobody ever claimed it
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  const bool owned = owner && owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
#else
  return false;
#endif
}

// The overlay's part over one window of ours: a child above its controls,
// blind to the mouse.
class TAppOverlayLayer : public QWidget {
 public:
  TAppOverlayLayer(QWidget* window, TAppOverlay* overlay)
      : QWidget(window), FOverlay(overlay), FSequence(++gLayerSequence) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
    // A style sheet of the window must not give the layer a background.
    setStyleSheet(kNoBackground);
    window->installEventFilter(this);
  }

  int Sequence() const { return FSequence; }

  // Raises the window's layers above its controls, oldest first.
  static void Restack(QWidget* window) {
    if (!window) return;
    std::vector<TAppOverlayLayer*> layers;
    for (QObject* child : window->children())
      if (auto* layer = dynamic_cast<TAppOverlayLayer*>(child)) layers.push_back(layer);
    std::sort(layers.begin(), layers.end(),
              [](const TAppOverlayLayer* a, const TAppOverlayLayer* b) { return a->Sequence() < b->Sequence(); });
    for (TAppOverlayLayer* l : layers) l->raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!FOverlay) return;
    QPainter p(this);
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    p.translate(-origin);
    p.setClipRect(QRect(origin, size()));
    FOverlay->PaintPicture(p);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parentWidget()) return false;
    switch (event->type()) {
      case QEvent::ChildAdded:
        // A control made later would cover the layer.
        if (!dynamic_cast<TAppOverlayLayer*>(static_cast<QChildEvent*>(event)->child()))
          QMetaObject::invokeMethod(
              this, [this] { Restack(parentWidget()); }, Qt::QueuedConnection);
        break;
      case QEvent::Move:
      case QEvent::Resize:
        if (FOverlay)
          QMetaObject::invokeMethod(
              FOverlay, [o = FOverlay] { o->ShowAt(o->Rect()); }, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QPointer<TAppOverlay> FOverlay;
  int FSequence;
};

// The overlay's part over no window of ours.
class TAppOverlayWindow : public QWidget {
 public:
  TAppOverlayWindow(TAppOverlay* overlay, QWidget* owner, const QPixmap* backdrop, const QPoint* backdropOrigin)
      : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
        FOverlay(overlay),
        FBackdrop(backdrop),
        FBackdropOrigin(backdropOrigin) {
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (overlay->Composited())
      setAttribute(Qt::WA_TranslucentBackground, true);
    else
      setAttribute(Qt::WA_OpaquePaintEvent, true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(kNoBackground);
  }

  QRegion Covered;  // screen coordinates

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    if (FOverlay->Composited()) {
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.fillRect(rect(), Qt::transparent);
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
      // What lay beneath when the overlay first showed.
      p.drawPixmap(QPoint(0, 0), *FBackdrop, QRect(origin - *FBackdropOrigin, size()));
    }
    p.translate(-origin);
    p.setClipRegion(Covered);
    FOverlay->PaintPicture(p);
  }

 private:
  TAppOverlay* FOverlay;
  const QPixmap* FBackdrop;
  const QPoint* FBackdropOrigin;
};

TAppOverlay::TAppOverlay(TPaint paint, QWidget* above, QWidget* owner)
    : QObject(nullptr),
      FPaint(std::move(paint)),
      FAbove(above),
      FOwner(owner),
      FComposited(CompositingManagerRuns()) {}

TAppOverlay::~TAppOverlay() {
  for (auto& layer : FLayers) delete layer.data();
  delete FOuter.data();
}

void TAppOverlay::PaintPicture(QPainter& painter) const {
  if (FPaint) FPaint(painter);
}

void TAppOverlay::TakeWindowsBelow() {
  if (FWindowsTaken) return;
  FWindowsTaken = true;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->isMinimized() || w == FOuter.data()) continue;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
    if (FAbove && BelongsTo(w, FAbove)) continue;
    FWindows.emplace_back(w);
  }
}

void TAppOverlay::GrabBackdropIfNeeded() {
  if (FComposited || FBackdropTaken) return;
  FBackdropTaken = true;
  QScreen* screen = QGuiApplication::screenAt(FRect.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRegion uncovered(screen->geometry());
  for (const auto& w : FWindows)
    if (w) uncovered -= RegionOnScreen(w);
  if (uncovered.isEmpty()) return;  // our windows cover the screen, as in a kiosk
  FBackdrop = screen->grabWindow(0);
  FBackdropOrigin = screen->geometry().topLeft();
}

void TAppOverlay::ShowAt(const QRect& rect) {
  if (rect.isEmpty()) {
    Hide();
    return;
  }
  TakeWindowsBelow();
  FRect = rect;
  GrabBackdropIfNeeded();
  PlaceLayers();
  PlaceOuterWindow();
}

void TAppOverlay::PlaceLayers() {
  for (const auto& w : FWindows) {
    if (!w) continue;
    auto it = std::find_if(FLayers.begin(), FLayers.end(),
                           [&w](const QPointer<TAppOverlayLayer>& l) { return l && l->parentWidget() == w.data(); });
    TAppOverlayLayer* layer = it == FLayers.end() ? nullptr : it->data();
    const QRect part =
        w->isVisible() && !w->isMinimized() ? (RegionOnScreen(w) & FRect).boundingRect() : QRect();
    if (part.isEmpty()) {
      if (layer) layer->hide();
      continue;
    }
    if (!layer) {
      layer = new TAppOverlayLayer(w, this);
      FLayers.emplace_back(layer);
    }
    layer->setGeometry(QRect(w->mapFromGlobal(part.topLeft()), part.size()));
    layer->update();
    if (layer->isHidden()) {
      layer->show();
      TAppOverlayLayer::Restack(w);
    }
  }
}

void TAppOverlay::PlaceOuterWindow() {
  QRegion outside(FRect);
  for (const auto& w : FWindows)
    if (w && w->isVisible() && !w->isMinimized()) outside -= RegionOnScreen(w);
  // Without a compositing manager and without a picture of what lies
  // beneath, nothing is better than a black patch.
  if (outside.isEmpty() || (!FComposited && FBackdrop.isNull())) {
    if (FOuter) FOuter->hide();
    return;
  }
  if (!FOuter) FOuter = new TAppOverlayWindow(this, FOwner, &FBackdrop, &FBackdropOrigin);
  const QRect bounds = outside.boundingRect();
  FOuter->Covered = outside;
  FOuter->setGeometry(bounds);
  if (outside == QRegion(bounds))
    FOuter->clearMask();
  else
    FOuter->setMask(outside.translated(-bounds.topLeft()));
  FOuter->update();
  if (!FOuter->isVisible()) {
    FOuter->show();
    // Shown last, it would cover the window it lies beneath.
    if (FAbove && FAbove->isVisible()) FAbove->window()->raise();
  }
}

void TAppOverlay::Hide() {
  FRect = QRect();
  for (auto& layer : FLayers)
    if (layer) layer->hide();
  if (FOuter) FOuter->hide();
}

void TAppOverlay::Repaint() {
  for (auto& layer : FLayers)
    if (layer && layer->isVisible()) layer->update();
  if (FOuter && FOuter->isVisible()) FOuter->update();
}

QWidget* TAppOverlay::LayerIn(const QWidget* window) const {
  for (const auto& layer : FLayers)
    if (layer && layer->parentWidget() == window && !layer->isHidden()) return layer.data();
  return nullptr;
}

QWidget* TAppOverlay::OuterWindow() const { return FOuter && FOuter->isVisible() ? FOuter.data() : nullptr; }

}  // namespace varnel
