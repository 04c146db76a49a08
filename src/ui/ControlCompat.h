#pragma once
// The Qt side of the compatibility layer: what screens and controls expect of
// the desktop toolkit they were written for (per-control margins, alignment
// to a parent's edges, anchors, border spacing, the main form, capture,
// posted private messages, DPI of a form) expressed over Qt widgets.
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <string>

#include "ui/AppColor.h"
#include "core/PlatformCompat.h"

namespace varnel {

// ---- text and geometry conversions ----
inline QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string FromQ(const QString& s) { return s.toUtf8().toStdString(); }
inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
inline TRect ToTRect(const QRect& r) { return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
// The colour resolved to RGB; none and default give an invalid QColor.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// ---- margins (stored only; border spacing does the spacing) ----
class TMargins : public QObject {
  Q_OBJECT
 public:
  explicit TMargins(QWidget* control);
  QWidget* Control() const { return FControl; }
  bool AlignWithMargins() const { return FAlignWithMargins; }
  void SetAlignWithMargins(bool value) { FAlignWithMargins = value; }
  void SetBounds(int left, int top, int right, int bottom);
  // 0 left, 1 top, 2 right, 3 bottom; other indexes do nothing.
  void SetSide(int index, int value);
  int Side(int index) const;
  void AssignTo(TMargins& target) const;
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

 private:
  QPointer<QWidget> FControl;
  bool FAlignWithMargins = false;
};

// The control's margins, created on first use as a child of the control.
TMargins* GetMargins(QWidget* control);
TMargins* FindMargins(QWidget* control);
void SetAlignWithMargins(QWidget* control, bool value);

// ---- alignment, anchors and border spacing ----
enum class TAlign { None, Top, Bottom, Left, Right, Client };
using TAnchors = unsigned;
constexpr TAnchors akLeft = 1;
constexpr TAnchors akTop = 2;
constexpr TAnchors akRight = 4;
constexpr TAnchors akBottom = 8;
constexpr TAnchors akDefault = akLeft | akTop;
constexpr TAnchors akAll = akLeft | akTop | akRight | akBottom;

struct TBorderSpacing {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TBorderSpacing&) const = default;
};

// Aligned children fill their parent's edges in the order top, bottom,
// left, right, then the client remainder, each inset by its border spacing;
// anchored children keep their distances to the anchored edges when the
// parent is resized. Hidden children take no room.
void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(QWidget* control);
void SetAnchors(QWidget* control, TAnchors anchors);
TAnchors GetAnchors(QWidget* control);
void SetBorderSpacing(QWidget* control, const TBorderSpacing& spacing);
TBorderSpacing GetBorderSpacing(QWidget* control);
// Bounds as the toolkit sets them: the anchor distances follow.
void SetControlBounds(QWidget* control, int left, int top, int width, int height);
// True when the control was hidden by a call (not merely never shown).
bool IsHiddenOnPurpose(const QWidget* control);
// A masked edit shows one "*" per character, whatever the style's own mark;
// unmasked it shows its text.
void SetPasswordChar(QLineEdit* edit, bool masked);
// Re-parents the control; it stays visible unless it was hidden on purpose.
void SetControlParent(QWidget* control, QWidget* parent);
// Lays the aligned and anchored children of the parent out now.
void RealignControls(QWidget* parent);

// ---- forms, focus, capture, messages ----
// The top-level window that contains the control (nullptr for none).
QWidget* CompatGetParentForm(QWidget* control);
// The application's main form (held weakly); the main window sets itself.
void SetApplicationMainForm(QWidget* form);
QWidget* ApplicationMainForm();
// The active top-level form of the application, or nullptr.
QWidget* CompatActiveForm();

// Shift state of a key or mouse event.
using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
TShiftState CompatKeysToShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// The widget holding the mouse, or nullptr.
QWidget* CompatGetCapture();
// Releases the capture of whichever widget holds it.
bool CompatReleaseCapture();

// Private window messages, posted as events of their own type (1000..65535).
class TCompatMessageEvent : public QEvent {
 public:
  TCompatMessageEvent(int message, intptr_t wParam, intptr_t lParam)
      : QEvent(static_cast<QEvent::Type>(message)), WParam(wParam), LParam(lParam) {}
  intptr_t WParam;
  intptr_t LParam;
};
bool CompatPostMessage(QObject* target, int message, intptr_t wParam, intptr_t lParam);

// GetSystemMetrics indexes that screens use: 0/1 primary screen size,
// 2/3 scroll bar sizes, 16/17 primary work area size, 76..79 virtual screen.
int CompatGetSystemMetrics(int index);
bool CompatGetWindowRect(QWidget* window, TRect& rect);
// Removes a window region (the only use the program has for one).
bool CompatSetWindowRgn(QWidget* window, std::nullptr_t, bool redraw);

// Pixels per inch of a control: its form's "PixelsPerInch" property when
// above 0, else the screen's, else 96.
int ControlPixelsPerInch(QWidget* control);
void SetFormPixelsPerInch(QWidget* form, int ppi);
// The screen's logical pixels per inch, 96 when not positive.
int ScreenPixelsPerInchRaw();

// Background colour that child controls paint their corners against.
class IAppBackgroundSource {
 public:
  virtual ~IAppBackgroundSource() = default;
  virtual TColor BackgroundColorForChildren() const = 0;
};
// The parent's colour as its children see it (nullptr parent: none).
TColor ParentBackgroundColor(const QWidget* control, TColor fallback);

}  // namespace varnel
