#pragma once
// Popups: a soft drop shadow under any borderless window, a themed frame
// that hosts a standalone form modally (title bar, close button, drag), and
// a flush of input that queued up while a modal action ran.
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "ui/AppForm.h"
#include "ui/AppOverlay.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"
#include "core/PlatformCompat.h"

namespace varnel {

// A blurred shadow that follows its target and never leaves the clip
// rectangle (screen coordinates). It is drawn as an overlay: inside the
// windows of ours beneath the target, so that no compositing manager is
// needed, and over anything else in a window of its own (owned by the
// parent window).
class TAppPopupShadow : public QObject {
  Q_OBJECT
 public:
  TAppPopupShadow(QWidget* target, QWidget* parentWindow, const TRect& clipRect, int pixelsPerInch);
  ~TAppPopupShadow() override;

  void UpdateShadow();

  // Metrics at a pixels-per-inch: blur radius, downward offset.
  static int BlurRadius(int ppi);
  static int Offset(int ppi);
  // The shadow's rectangle for a target rectangle.
  static TRect ShadowRect(const TRect& target, int ppi);
  // (w + 2r) x (h + 2r), black with alpha only (premultiplied).
  static QImage BuildShadowImage(int width, int height, int ppi);

  QWidget* Target() const { return FTarget.data(); }
  int PixelsPerInch() const { return FPixelsPerInch; }
  bool IsShown() const;
  QRect ShownGeometry() const;
  int RenderCount() const { return FRenderCount; }
  const TAppOverlay* Overlay() const { return FOverlay.get(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void RenderShadow();
  void Hide();

  QPointer<QWidget> FTarget;
  TRect FClipRect;
  int FPixelsPerInch;
  std::unique_ptr<TAppOverlay> FOverlay;
  QImage FImage;
  QPoint FImageAt;  // screen position of the image's top-left
  int FRenderedWidth = 0;
  int FRenderedHeight = 0;
  bool FRendering = false;
  bool FHooked = false;
  int FRenderCount = 0;
};

// Moves its target while the left button drags one of the attached controls.
class TAppPopupDragger : public QObject {
  Q_OBJECT
 public:
  TAppPopupDragger(QWidget* target, QObject* owner);
  void Attach(QWidget* control);
  bool Dragging() const { return FDragging; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> FTarget;
  bool FDragging = false;
  QPoint FStartCursor;
  QPoint FStartPos;
};

// The form's dragger (made on first use) now also listens to Control.
void AttachPopupDragger(QWidget* form, QWidget* control);

class TAppPopupHostForm : public TAppForm {
  Q_OBJECT
 public:
  TAppPopupHostForm();
  ~TAppPopupHostForm() override;
  int Execute(TAppForm* content);

  TAppPanel* Header() const { return FHeader; }
  QLabel* Title() const { return FTitle; }
  TAppTileButton* CloseButton() const { return FCloseButton; }
  TAppPopupShadow* Shadow() const { return FShadow; }
  int BorderWidth() const { return FBorderWidth; }
  void LayoutChrome(int width, int height);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildChrome();
  void RestyleHostedButtons();
  void CloseContent();
  void ScheduleWatch();
  void WatchContent();
  void CreateShadow();

  QPointer<TAppForm> FContent;
  TAppPanel* FHeader = nullptr;
  QLabel* FTitle = nullptr;
  TAppTileButton* FCloseButton = nullptr;
  TAppPopupDragger* FDragger = nullptr;
  TAppPopupShadow* FShadow = nullptr;
  int FBorderWidth = 1;
  int FContentWidth = 0;
  int FContentHeight = 0;
  bool FWatchPending = false;
  Qt::WindowFlags FContentFlags;
};

// The sheet every popup sits on in the current theme: the colour and width
// of its frame. A popup without a window manager's frame draws this one.
struct TPopupSheet {
  TColor Frame;
  int Border;
};
const TPopupSheet& PopupSheet();
// A new shadow under the popup: over the main window while that shows, else
// over the primary monitor's work area; nullptr when none can be made.
TAppPopupShadow* NewPopupShadow(QWidget* popup, int pixelsPerInch);

// Shows a standalone form modally in a themed host; its modal result.
int ShowInPopupHost(TAppForm* form);
// The host's look of a primary (#3B82F6) or white button in the styled
// themes; nothing in the classic theme or for other buttons. The host gives
// it to every button of a form it shows; a form that restyles its buttons
// while shown calls it again.
void RestyleForPopupTheme(TAppBaseButton* button);

// Drops mouse and pointer input (bit 0) and keyboard input (bit 1) that is
// queued; a release whose press came before the flush is still delivered.
// The number of input events dropped.
int FlushPendingInput(unsigned mask);

}  // namespace varnel
