#pragma once
// Stateless helpers screens lay themselves out with: padded panel content,
// right-aligned rows, the light header bar with its back button, and a few
// input fixes (wheel forwarding, grid row selection, stuck capture).
#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPoint>
#include <QTableView>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/AppColor.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"
#include "ui/ControlCompat.h"

namespace varnel {

// Content placed 24 pixels in from a panel's sides.
class TAppPanelContentLayout {
 public:
  static constexpr int kSideMargin = 24;
  // The panel's client width less both margins, never negative.
  static int ContentWidth(const QWidget* panel);
  static void PlaceControl(QWidget* control, QWidget* parent, int left, int top, int width, int height,
                           TAnchors anchors);
  // At left 24; full content width when anchored left and right.
  static void PlaceRow(QWidget* control, QWidget* panel, int top, int height, TAnchors anchors);
  static void PlaceTopRow(QWidget* control, QWidget* panel, int top, int height);
  static void PlaceBottomRow(QWidget* control, QWidget* panel, int height);
  // Keeps the control's parent.
  static void PlaceFooterRow(QWidget* control, QWidget* panel, int height);
  static void PlaceLabelValueRow(QWidget* label, QWidget* value, QWidget* panel, int top);
  static void EnsureContentPanel(QObject* owner, TAppPanel*& panel, QWidget* parent, TColor color);
  static void EnsureTopBarPanel(QObject* owner, TAppPanel*& panel, QWidget* parent, int height, TColor color);
};

class TAppAlignSpacing {
 public:
  static void SetBorderSpacing(QWidget* control, int left, int top, int right, int bottom);
  static void SetAlignTop(QWidget* control, int height, int left, int top, int right, int bottom);
  // Spacings from the rectangle's left, top, right and bottom values.
  static void SetAlignAndSpacing(QWidget* control, int height, const TRect& spacing);
  static void Reset(QWidget* control);
};

// Rows of controls; empty entries are skipped, hidden ones keep their room.
class TAppFlexLayout {
 public:
  static int MeasureRowWidth(const std::vector<QWidget*>& controls, int padding, int gap, int separatorIndex,
                             int separatorGap);
  // The first entry rightmost.
  static void LayoutRightAligned(QWidget* container, const std::vector<QWidget*>& controls, int height,
                                 int rightPadding, int gap, int top, int separatorIndex, int separatorGap);
  static void LayoutRowWithFill(QWidget* container, QWidget* fill, const std::vector<QWidget*>& controls,
                                int fillLeft, int fillRightGap, int height, int rightPadding, int gap, int top,
                                int separatorIndex, int separatorGap);
  static void PlaceChild(QWidget* control, QWidget* parent, int left, int top, int width, int height);
};

// The light header bar of a screen: back button, title, action buttons.
void CreateDialogBar(QObject* owner, QWidget* parent, const QString& caption, QLabel*& title,
                     TAppTileButton*& backButton, TAppPanel*& bar, std::function<void()> onBack);
void StyleDialogBar(TAppPanel* bar, TAppTileButton* backButton, QLabel* title);
void LayoutDialogBar(TAppPanel* bar, TAppTileButton* backButton, QLabel* title, const std::vector<QWidget*>& buttons);
// Where a screen's content starts below the bar.
int DialogBarContentTop(const QWidget* bar);

// For a grid's cell-selection guard: false while the left button is down
// over a cell of a fixed row or of another row than Row.
bool GridCanSelectRow(QTableView* grid, int row, int fixedRows = 0);
bool GridCanSelectRowAt(QTableView* grid, int row, int fixedRows, bool leftButtonDown, QPoint globalCursor);
// A wheel turned over a closed combo box scrolls Target instead.
void ForwardMouseWheel(QComboBox* source, QWidget* target, QWheelEvent* event, bool& handled);
// Installs the forwarding above on the combo box.
void InstallWheelForwarding(QComboBox* source, QWidget* target);
// Releases a held mouse capture (at most 8 times) and restores the cursor;
// the number of releases made.
int ReleaseStuckMouseCapture();
// The same over a given capture source and release action.
int ReleaseStuckMouseCaptureWith(const std::function<QWidget*()>& currentCapture,
                                 const std::function<void(QWidget*)>& release);

}  // namespace varnel
