#pragma once
// One entry of the main window's side menu: icon, bold title and an
// optional one-line description, with an accent bar at the left while
// active. As a compact tile it shows the icon on top and a centred caption
// wrapped below it.
#include <QString>

#include "ui/AppBaseButton.h"

namespace varnel {

class TAppSidebarItem : public TAppBaseButton {
  Q_OBJECT
 public:
  explicit TAppSidebarItem(QWidget* parent = nullptr);

  bool Active() const { return FActive; }
  void SetActive(bool value) { Assign(FActive, value); }
  TColor AccentColor() const { return FAccentColor; }
  void SetAccentColor(TColor value) { Assign(FAccentColor, value); }
  TColor ActiveColor() const { return FActiveColor; }
  void SetActiveColor(TColor value) { Assign(FActiveColor, value); }
  TColor ActiveTextColor() const { return FActiveTextColor; }
  void SetActiveTextColor(TColor value) { Assign(FActiveTextColor, value); }
  QString Description() const { return FDescription; }
  void SetDescription(const QString& value) { Assign(FDescription, value); }
  TColor DescriptionColor() const { return FDescriptionColor; }
  void SetDescriptionColor(TColor value) { Assign(FDescriptionColor, value); }
  // Also the base colour.
  TColor NormalColor() const { return FNormalColor; }
  void SetNormalColor(TColor value);
  TColor HoverFillColor() const { return FHoverFillColor; }
  void SetHoverFillColor(TColor value) { Assign(FHoverFillColor, value); }
  bool CompactTile() const { return FCompactTile; }
  void SetCompactTile(bool value) { Assign(FCompactTile, value); }

  // The height a compact tile needs at the width.
  int CompactTileHeight(int width) const;
  // The fonts the two layouts draw with.
  QFont TitleFont() const;
  QFont DescriptionFont() const;
  QFont CompactFont() const;
  TColor TitleColor() const { return FActive ? FActiveTextColor : TextColor(); }

 protected:
  TColor GetFillColor() const override;
  void PaintBackground(QPainter& canvas) override;
  void PaintContent(QPainter& canvas) override;

 private:
  void DrawListIcon(QPainter& canvas, int x, int y, int size);

  bool FActive = false;
  TColor FAccentColor = 0x3B82F6;
  TColor FActiveColor = 0xEFF6FF;
  TColor FActiveTextColor = 0x3B82F6;
  QString FDescription;
  TColor FDescriptionColor = 0x6B7280;
  TColor FNormalColor = 0xFFFFFF;
  TColor FHoverFillColor = 0xF3F4F6;
  bool FCompactTile = false;
};

}  // namespace varnel
