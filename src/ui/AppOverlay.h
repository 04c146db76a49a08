#pragma once
// Translucent pictures over the screen, such as the dim sheet behind a card
// dialog and the drop shadow of a popup. Where the picture lies over one of
// the program's own windows it is painted inside that window, as a layer
// above its controls, so it looks the same with or without a compositing
// manager (a kiosk session often has none, and a see-through window then
// shows solid black). Only the part over no window of ours gets a window
// of its own: see-through where a compositing manager blends it, otherwise
// opaque, showing the picture over a grab of the screen beneath it.
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

namespace varnel {

// Whether a compositing manager blends see-through windows: on X, whether
// the screen's _NET_WM_CM_Sn selection has an owner. Other platforms
// (Wayland, offscreen) compose their windows themselves.
bool CompositingManagerRuns();

class TAppOverlayLayer;
class TAppOverlayWindow;

class TAppOverlay : public QObject {
  Q_OBJECT
 public:
  // Paints the picture in screen coordinates; the painter is clipped to the
  // part being drawn. Colours with alpha are blended over what lies beneath.
  using TPaint = std::function<void(QPainter& painter)>;

  // The overlay lies beneath Above (and every window that belongs to it);
  // the windows of ours that are shown when it first shows carry its layer.
  // Owner keeps the overlay's own window above it where a window manager
  // stacks windows.
  TAppOverlay(TPaint paint, QWidget* above, QWidget* owner = nullptr);
  ~TAppOverlay() override;

  // Shows the picture over Rect (screen coordinates); an empty one hides it.
  void ShowAt(const QRect& rect);
  void Hide();
  // The picture changed where it is.
  void Repaint();

  bool IsShown() const { return !FRect.isEmpty(); }
  // Where it is shown (screen coordinates); empty while hidden.
  QRect Rect() const { return FRect; }
  // Its layer in the window, while one is shown there.
  QWidget* LayerIn(const QWidget* window) const;
  // Its own window for the part over no window of ours, while shown.
  QWidget* OuterWindow() const;
  bool Composited() const { return FComposited; }

  void PaintPicture(QPainter& painter) const;

 private:
  void TakeWindowsBelow();
  void GrabBackdropIfNeeded();
  void PlaceLayers();
  void PlaceOuterWindow();

  TPaint FPaint;
  QPointer<QWidget> FAbove;
  QPointer<QWidget> FOwner;
  bool FComposited;
  bool FWindowsTaken = false;
  std::vector<QPointer<QWidget>> FWindows;
  std::vector<QPointer<TAppOverlayLayer>> FLayers;
  QPointer<TAppOverlayWindow> FOuter;
  QPixmap FBackdrop;
  QPoint FBackdropOrigin;
  bool FBackdropTaken = false;
  QRect FRect;
};

}  // namespace varnel
