/*
 * Keeps the shell window's display mode as text in the store context and shapes the window to fit
 * it. ApplyShellDisplayMode first makes sure a mode is stored, then finds the form's monitor and
 * sets window flags, state and geometry in that order. Unknown text is read as the fixed window,
 * so loading a mode cannot fail. RequestShellRelayout only posts a message to the main form, which
 * receives it later from the event loop.
 */
#include "ui/DisplayMode.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"

namespace varnel {

TShellDisplayMode ParseDisplayMode(const std::string& text) {
  const std::string t = LowerAscii(TrimText(text));
  if (t == "work_area" || t == "workarea" || t == "fill") return TShellDisplayMode::WorkArea;
  if (t == "borderless" || t == "kiosk") return TShellDisplayMode::Borderless;
  return TShellDisplayMode::Fixed;
}

// Writes one spelling per mode, so a setting read as "kiosk" is saved back as "borderless".
std::string DisplayModeToText(TShellDisplayMode mode) {
  switch (mode) {
    case TShellDisplayMode::WorkArea: return "work_area";
    case TShellDisplayMode::Borderless: return "borderless";
    default: return "fixed";
  }
}

TShellDisplayMode LoadShellDisplayMode() { return ParseDisplayMode(TStoreContextService::GetShellDisplayMode()); }

void SaveShellDisplayMode(TShellDisplayMode mode) { TStoreContextService::SetShellDisplayMode(DisplayModeToText(mode)); }

std::string DisplayModeCaption(TShellDisplayMode mode) {
  switch (mode) {
    case TShellDisplayMode::WorkArea: return UiText("화면 채우기", "Fill the screen");
    case TShellDisplayMode::Borderless: return UiText("화면 채우기 · 테두리 없음", "Fill the screen · no border");
    default: return UiText("창 크기 고정 (1024×768)", "Fixed window size (1024×768)");
  }
}

std::string DisplayModeHint() {
  return UiText(
      "이 단말기에만 적용됩니다. 화면 채우기는 작업표시줄 위까지 채웁니다. 「테두리 없음」에서 Esc를 누르면 "
      "「화면 채우기」로 돌아갑니다.",
      "Applies to this terminal only. Fill modes use the area above the taskbar. In no-border mode, press Esc to "
      "return to Fill the screen.");
}

void EnsureDefaultDisplayMode() {
  // Looks at the raw text, since parsing would make an empty setting look like a chosen fixed
  // window. Whatever is already stored stays.
  if (!TrimText(TStoreContextService::GetShellDisplayMode()).empty()) return;
  TShellDisplayMode mode = TShellDisplayMode::Fixed;
  TMonitorInfo primary;
  if (GetPrimaryMonitor(primary) && primary.WorkArea.Width() > FixedShellWidth &&
      primary.WorkArea.Height() > FixedShellHeight)
    mode = TShellDisplayMode::WorkArea;
  SaveShellDisplayMode(mode);
}

namespace {

// Until Qt has created the window its geometry says nothing about which monitor it will open on.
bool HasWindow(const QWidget* w) { return w && w->isWindow() && w->testAttribute(Qt::WA_WState_Created); }

int Overlap(const TRect& a, const TRect& b) {
  TRect r = IntersectRects(a, b);
  return r.IsEmpty() ? 0 : r.Width() * r.Height();
}

}  // namespace

bool MonitorOf(const QWidget* control, TMonitorInfo& monitor) {
  std::vector<TMonitorInfo> all = GetMonitors();
  if (all.empty()) return false;
  const QWidget* window = control ? control->window() : nullptr;
  if (window && (HasWindow(window) || window->isVisible())) {
    TRect g = ToTRect(window->frameGeometry());
    int best = -1, bestArea = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      int area = Overlap(g, all[i].Bounds);
      // Strictly larger, so on equal overlap the first monitor wins, and with no overlap best
      // stays -1.
      if (area > bestArea) {
        bestArea = area;
        best = static_cast<int>(i);
      }
    }
    if (best < 0) {
      // Off every monitor: the nearest one, as the platform would pick it.
      long bestDist = -1;
      const int cx = (g.Left + g.Right) / 2, cy = (g.Top + g.Bottom) / 2;
      for (size_t i = 0; i < all.size(); ++i) {
        const TRect& b = all[i].Bounds;
        // Right and Bottom lie just outside the monitor, hence the + 1: with Right at 1920, a
        // centre at 1919 has distance 0 and one at 1920 has distance 1.
        long dx = cx < b.Left ? b.Left - cx : (cx >= b.Right ? cx - b.Right + 1 : 0);
        long dy = cy < b.Top ? b.Top - cy : (cy >= b.Bottom ? cy - b.Bottom + 1 : 0);
        // The squared distance is enough for comparing, so no root is taken.
        long d = dx * dx + dy * dy;
        if (bestDist < 0 || d < bestDist) {
          bestDist = d;
          best = static_cast<int>(i);
        }
      }
    }
    monitor = all[static_cast<size_t>(best)];
    return true;
  }
  // A window neither created nor visible, or no control at all, counts as being on the primary
  // monitor.
  return GetPrimaryMonitor(monitor);
}

int MonitorIndexOf(const QWidget* control) {
  TMonitorInfo m;
  return MonitorOf(control, m) ? m.Index : -1;
}

TRect MonitorWorkArea(const TMonitorInfo* monitor) {
  if (monitor) return monitor->WorkArea;
  // No monitor known: the whole screen as the platform reports it.
  if (QScreen* s = QGuiApplication::primaryScreen()) return ToTRect(s->geometry());
  return TRect{0, 0, FixedShellWidth, FixedShellHeight};
}

int ScreenPixelsPerInch() { return ScreenPixelsPerInchRaw(); }

int ScaleForPpi(int value, int ppi) {
  int p = ppi > 0 ? ppi : ScreenPixelsPerInch();
  if (p <= 0) p = 96;
  // 96 is the unscaled density: 1024 at 120 ppi becomes 1280. The result is at least 1, so small
  // sizes do not vanish.
  return std::max(1, CompatMulDiv(value, p, 96));
}

namespace {

void SetFlags(QWidget* form, bool borderless) {
  Qt::WindowFlags flags = Qt::Window;
  if (borderless)
    flags |= Qt::FramelessWindowHint;
  else
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
  // Returns early because setWindowFlags hides the window even when nothing changes, which would
  // flicker on each call.
  if (form->windowFlags() == flags) return;
  // Has to be read before the flags are set, as the window is hidden afterwards and must be shown
  // again.
  const bool wasVisible = form->isVisible();
  form->setWindowFlags(flags);
  if (wasVisible) form->show();
}

}  // namespace

void ApplyShellDisplayMode(QWidget* form) {
  if (!form) return;
  EnsureDefaultDisplayMode();
  TMonitorInfo monitor;
  const bool haveMonitor = MonitorOf(form, monitor);
  const TRect R = MonitorWorkArea(haveMonitor ? &monitor : nullptr);
  const int ppi = ScreenPixelsPerInch();
  switch (LoadShellDisplayMode()) {
    case TShellDisplayMode::WorkArea: {
      SetFlags(form, false);
      // Leaves a maximised or full-screen state first, so the geometry below applies to the normal
      // window.
      form->setWindowState(Qt::WindowNoState);
      const QPoint tl = form->pos();
      if (tl.x() < R.Left || tl.x() >= R.Right || tl.y() < R.Top || tl.y() >= R.Bottom)
        form->setGeometry(R.Left, R.Top, std::min(form->width(), R.Width()), std::min(form->height(), R.Height()));
      // Maximising is a window manager's job; a kiosk session without one
      // would leave the window as it was, so it is given the work area first.
      form->setGeometry(ToQRect(R));
      // showMaximized would also show the form; one not yet visible only gets the state and opens
      // maximised when it is shown.
      if (HasWindow(form) && form->isVisible())
        form->showMaximized();
      else
        form->setWindowState(Qt::WindowMaximized);
      break;
    }
    case TShellDisplayMode::Borderless:
      SetFlags(form, true);
      form->setWindowState(Qt::WindowNoState);
      // Fills the work area and not the whole monitor, so the taskbar stays uncovered.
      form->setGeometry(ToQRect(R));
      break;
    default: {
      SetFlags(form, false);
      form->setWindowState(Qt::WindowNoState);
      form->resize(ScaleForPpi(FixedShellWidth, ppi), ScaleForPpi(FixedShellHeight, ppi));
      // The frame's size is known only once the window is on screen; before that the bare client
      // size has to do.
      const QSize outer = form->isVisible() ? form->frameGeometry().size() : form->size();
      // A window too large in either direction takes the whole work area, as centring would push
      // its edges outside.
      if (outer.width() > R.Width() || outer.height() > R.Height()) {
        form->setGeometry(ToQRect(R));
      } else {
        // Centres within the work area: 1024×768 in 1920×1040 gives an offset of 448,136, added to
        // the area's own corner because it need not start at 0,0.
        form->move((R.Width() - outer.width()) / 2 + R.Left, (R.Height() - outer.height()) / 2 + R.Top);
      }
      break;
    }
  }
}

void RequestShellRelayout() {
  if (QWidget* main = ApplicationMainForm()) CompatPostMessage(main, kShellRelayoutMessage, 0, 0);
}

}  // namespace varnel
