#pragma once
// How the main window sits on its monitor: a fixed 1024 x 768 window,
// maximised over the work area, or borderless over the work area (kiosk).
// The choice is per terminal, kept in the settings; nothing is cached.
#include <cstdint>
#include <string>

#include "core/PlatformSeams.h"

class QWidget;

namespace varnel {

enum class TShellDisplayMode : uint8_t { Fixed = 0, WorkArea = 1, Borderless = 2 };

constexpr int FixedShellWidth = 1024;
constexpr int FixedShellHeight = 768;
// Posted to the main form (both parameters 0): re-apply the mode and lay
// the shell out again.
constexpr int kShellRelayoutMessage = 32978;

// Trimmed and lower-cased: "work_area", "workarea", "fill" give the work
// area; "borderless", "kiosk" borderless; anything else fixed.
TShellDisplayMode ParseDisplayMode(const std::string& text);
std::string DisplayModeToText(TShellDisplayMode mode);
TShellDisplayMode LoadShellDisplayMode();
void SaveShellDisplayMode(TShellDisplayMode mode);
std::string DisplayModeCaption(TShellDisplayMode mode);
std::string DisplayModeHint();
// A blank stored mode becomes work_area on a primary work area larger than
// 1024 x 768 in both directions, else fixed.
void EnsureDefaultDisplayMode();

// The monitor showing the control's window, else the primary, else the
// first; false when there are no monitors.
bool MonitorOf(const QWidget* control, TMonitorInfo& monitor);
int MonitorIndexOf(const QWidget* control);
// The work area; without a monitor the whole screen.
TRect MonitorWorkArea(const TMonitorInfo* monitor);
int ScreenPixelsPerInch();
// Value * ppi / 96 rounded, at least 1; ppi <= 0 takes the screen's.
int ScaleForPpi(int value, int ppi);

// Places the form by the stored mode on its monitor.
void ApplyShellDisplayMode(QWidget* form);
// Asks the main form to re-apply the mode (posted, so it runs after the
// caller's handler has returned).
void RequestShellRelayout();

}  // namespace varnel
