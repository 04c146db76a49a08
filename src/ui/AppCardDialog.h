#pragma once
// The card-style modal dialog: a borderless themed card centred over the
// main window, dimming everything behind it, casting a soft shadow and
// dragged by its empty areas. Screens derive their dialogs from it; the
// program's message box is one of them.
#include <QLabel>
#include <QPoint>

#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"
#include "core/PlatformCompat.h"

namespace varnel {

class TAppOverlay;
class TAppPopupShadow;

class TAppCardDialog : public TAppForm {
  Q_OBJECT
 public:
  explicit TAppCardDialog(QWidget* parent = nullptr);

  // Theme colours of the card, read at each call.
  static TColor BackgroundColor();
  static TColor BorderColor();
  static int BorderWidth();
  static TColor TitleTextColor();
  static TColor BodyTextColor();

  // A label on the card: plain text ("&" shown), transparent, draggable.
  QLabel* AddLabel(int fontSize, bool bold, TColor color);
  // A tile button on the card in the theme's primary or secondary colours.
  TAppTileButton* AddButton(const QString& caption, bool primary);
  // The card itself, its labels and paint boxes drag the card; other
  // controls are left alone (buttons never start a drag).
  void AttachDragHandlers(QWidget* control);
  // Centres the card over the host area, dims it and runs the card modally.
  int ShowCardModal();
  // Centres the card over the host area again, kept inside it (for a card
  // that grows or shrinks while it shows).
  void CentreOnHost();

  bool Dragging() const { return FDragging; }
  // While ShowCardModal runs (for tests and derived dialogs).
  TAppOverlay* DimSheet() const { return FSheet; }
  TAppPopupShadow* CardShadow() const { return FShadow; }
  // The sheet is black with this alpha (of 255).
  static constexpr int kDimSheetAlpha = 110;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool FDragging = false;
  QPoint FDragStartCursor;
  QPoint FDragStartPos;
  TAppOverlay* FSheet = nullptr;
  TAppPopupShadow* FShadow = nullptr;
};

// The main window's client area on the screen when it is shown and not
// minimised; else its monitor's work area; else the primary work area.
TRect GetCardHostRect();
// Keeps a card of the size inside the rectangle; a larger card sticks to
// the left or top edge.
TPoint ClampCardPosition(const TRect& hostRect, int x, int y, int height, int width);
// Keeps the form above the active form (else the main form).
void AssignPopupParent(QWidget* form);
// The window AssignPopupParent would put the form above; none for itself.
QWidget* PopupParentFor(const QWidget* form);

}  // namespace varnel
