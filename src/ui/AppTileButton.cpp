/*
 * Paints a tile's icon and caption as one centred group and gives buttons the looks of the styled
 * themes. The named colour presets pass five colours to a shared function per theme, which also
 * sets the disabled colours and stroke width. A preset that wants another stroke or disabled
 * border must therefore set it after that call. ApplyThemedStyle picks between presets by the
 * theme in effect at the time of the call, so a later theme change does not restyle the button.
 */
#include "ui/AppTileButton.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

#include "ui/AppTheme.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

TAppTileButton::TAppTileButton(QWidget* parent) : TAppBaseButton(parent) {
  SetCornerRadius(16);
  SetBaseColor(0xFFFFFF);
  SetHoverColor(0xF3F4F6);
  SetPressedColor(0xE5E7EB);
  SetBorderColor(0xCBD5E1);
  SetTextColor(0x1F2937);
  QFont f = font();
  // 11 points at 96 pixels per inch, given as a pixel size so that Qt does not convert it by the
  // screen's own resolution.
  f.setPixelSize(std::max(1, CompatMulDiv(11, 96, 72)));
  f.setBold(true);
  setFont(f);
}

TColor TAppTileButton::GetTextColor() const {
  if (isEnabled()) return TextColor();
  // clDefault marks that no preset or caller has chosen a colour.
  return FDisabledTextColor == clDefault ? TColor{0x6B7280} : FDisabledTextColor;
}

// Unscaled example: caption 60, icon 24, spacing 8 and padding 10 give 60 + 24 + 8 + 20 = 112, or
// 120 if that is the minimum. The caller scales the padding and the minimum.
int TAppTileButton::PreferredWidth(int minWidth, int padding) const {
  QFont f = font();
  int w = MeasureTextWidth(&f, Caption());
  if (HasIcon()) w += Scale(Images()->Width()) + Scale(IconSpacing());
  w += 2 * padding;
  return std::max(w, minWidth);
}

int TAppTileButton::MeasureWidth(int minWidth) const {
  // Left-aligned tiles are painted by the base class, so they are measured by it too.
  if (FCenterText) return PreferredWidth(minWidth, Scale(8));
  return TAppBaseButton::MeasureWidth(minWidth);
}

void TAppTileButton::PaintContent(QPainter& canvas) {
  if (!FCenterText) {
    TAppBaseButton::PaintContent(canvas);
    return;
  }
  QRect r = rect();
  // The shadow lies below the face, so its height is taken off to centre the content on the face
  // alone.
  if (Shadow()) r.setBottom(r.bottom() - Scale(ShadowOffset()));
  canvas.setBrush(Qt::NoBrush);
  canvas.setFont(font());
  canvas.setPen(ToQColor(GetTextColor()));
  const unsigned flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  if (!HasIcon()) {
    // Shrinking applies only to tiles without an icon; beside an icon a long caption is cut with
    // an ellipsis.
    if (FFittedMinPoints > 0) {
      DrawFittedLine(canvas, r, Caption(), Qt::AlignCenter, font(), FFittedMinPoints);
      return;
    }
    QRect box = r;
    CanvasDrawText(canvas, Caption(), box, flags | DT_CENTER);
    return;
  }
  const int iw = Scale(Images()->Width());
  int gap = Scale(IconSpacing());
  int tw = 0;
  if (Caption().isEmpty()) {
    // Without a caption the gap would push the lone icon off centre.
    gap = 0;
  } else {
    QFont f = font();
    tw = MeasureTextWidth(&f, Caption());
  }
  const int g = iw + gap + tw;
  // In a tile 200 wide, icon 24, gap 8 and caption 68 make a group of 100, so the icon starts at
  // 50 and the caption at 82. A group wider than the tile starts at 0 and the caption loses its
  // end.
  const int x0 = std::max(0, (r.width() - g) / 2);
  const int y0 = std::max(0, (r.height() - iw) / 2);
  // The image offsets move only the icon; the caption keeps its place.
  DrawIcon(canvas, r.left() + x0 + Scale(ImageOffsetX()), r.top() + y0 + Scale(ImageOffsetY()), iw);
  if (!Caption().isEmpty()) {
    canvas.setPen(ToQColor(GetTextColor()));
    // QRect built from two points includes both corners, so r.right() and r.bottom() fit without
    // adding one.
    QRect box(QPoint(r.left() + x0 + iw + gap, r.top()), QPoint(r.right(), r.bottom()));
    CanvasDrawText(canvas, Caption(), box, flags);
  }
}

void SetButtonColors(TAppBaseButton* button, TColor base, TColor hover, TColor pressed, TColor border, TColor text) {
  if (!button) return;
  button->SetBaseColor(base);
  button->SetHoverColor(hover);
  button->SetPressedColor(pressed);
  button->SetBorderColor(border);
  button->SetTextColor(text);
}

void SetButtonColors(TAppBaseButton* button, const TButtonColors& c) {
  SetButtonColors(button, c.Base, c.Hover, c.Pressed, c.Border, c.Text);
}

void ApplyThemedStyle(TAppBaseButton* button, TButtonPreset scoreboard, TButtonPreset storybook,
                      const TButtonColors& classic) {
  // A preset takes only the button, so one with more parameters, such as
  // ApplyScoreboardDangerStyle, needs a small wrapper. The classic branch sets just the five
  // colours; stroke width, disabled colours and icon lists keep their values.
  if (IsScoreboardTheme())
    scoreboard(button);
  else if (IsStorybookTheme())
    storybook(button);
  else
    SetButtonColors(button, classic);
}

namespace {

void SetDisabledText(TAppBaseButton* b, TColor colour) {
  // Only tiles have a disabled text colour; for other buttons the cast gives null and nothing
  // happens.
  if (auto* tile = dynamic_cast<TAppTileButton*>(b)) tile->SetDisabledTextColor(colour);
}

}  // namespace

void ApplyScoreboardButtonColors(TAppBaseButton* button, TColor base, TColor hover, TColor pressed, TColor border,
                                 TColor text) {
  if (!button) return;
  SetButtonColors(button, base, hover, pressed, border, text);
  SetDisabledText(button, 0x8F93D8);
  // Resets what an earlier preset may have left, such as the storybook's border colour and its
  // stroke of 2.
  button->SetDisabledBorderColor(clDefault);
  button->SetStrokeWidth(1);
  ApplyScoreboardIconLists(button);
  button->update();
}

void ApplyScoreboardIconLists(TAppBaseButton* button) {
  if (!button) return;
  TdmUiAssets& assets = UiAssets();
  // Lists are recognised by pointer, not by content. The null test comes first because a button
  // without a list would otherwise match an asset list that is null.
  if (button->Images() && button->Images() == assets.DarkIcons) {
    button->SetImages(assets.GetDarkIconsWhite());
    button->SetDisabledImages(assets.GetDarkIconsDisabled());
  } else if (button->Images() && button->Images() == assets.PrimaryIcons) {
    button->SetImages(assets.GetPrimaryIconsWhite());
    button->SetDisabledImages(assets.GetPrimaryIconsDisabled());
  }
  button->update();
}

void ApplyStorybookButtonColors(TAppBaseButton* button, TColor base, TColor hover, TColor pressed, TColor border,
                                TColor text) {
  if (!button) return;
  SetButtonColors(button, base, hover, pressed, border, text);
  SetDisabledText(button, 0x9E968D);
  // Unlike the scoreboard, this look has its own disabled border and a stroke of 2, and it leaves
  // the icon lists alone.
  button->SetDisabledBorderColor(0x97897B);
  button->SetStrokeWidth(2);
  button->update();
}

void ApplyScoreboardPrimaryStyle(TAppBaseButton* button) {
  ApplyScoreboardButtonColors(button, 0x464CC4, 0x5A60CA, 0x363CB0, 0x464CC4, 0xFFFFFF);
}

void ApplyScoreboardSecondaryStyle(TAppBaseButton* button) {
  ApplyScoreboardButtonColors(button, 0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F);
}

void ApplyScoreboardSelectedStyle(TAppBaseButton* button) {
  // Needed although the shared function checks too, because the button is used again after that
  // call.
  if (!button) return;
  // The same fill three times means that hovering and pressing show no change on a selected
  // button.
  ApplyScoreboardButtonColors(button, 0x16808C, 0x16808C, 0x16808C, 0x2BB3C0, 0xFFFFFF);
  button->SetStrokeWidth(2);
}

void ApplyScoreboardDisabledStyle(TAppBaseButton* button) {
  if (!button) return;
  ApplyScoreboardButtonColors(button, 0x363CB0, 0x363CB0, 0x363CB0, 0x5A60CA, 0x8F93D8);
  // Must follow the shared function, which has just set this colour to clDefault. The preset
  // changes only the look and does not disable the button.
  button->SetDisabledBorderColor(0x5A60CA);
}

// The caller chooses only the resting fill; hover and pressed fills are fixed.
void ApplyScoreboardDangerStyle(TAppBaseButton* button, TColor base) {
  ApplyScoreboardButtonColors(button, base, 0x464CC4, 0x363CB0, 0xFFB4AB, 0xFFB4AB);
}

void ApplyStorybookNormalStyle(TAppBaseButton* button) {
  ApplyStorybookButtonColors(button, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x1C1714);
}

void ApplyStorybookPrimaryStyle(TAppBaseButton* button) {
  ApplyStorybookButtonColors(button, 0x7FCC8B, 0x6DBE7A, 0x5BAE69, 0x2E2620, 0x1C1714);
}

void ApplyStorybookSelectedStyle(TAppBaseButton* button) {
  // Equal fills again keep a selected button still under the mouse.
  ApplyStorybookButtonColors(button, 0xFFE58F, 0xFFE58F, 0xFFE58F, 0x2E2620, 0x1C1714);
}

void ApplyStorybookDisabledStyle(TAppBaseButton* button) {
  ApplyStorybookButtonColors(button, 0xEDE6D8, 0xEDE6D8, 0xEDE6D8, 0x97897B, 0x9E968D);
}

void ApplyStorybookDangerStyle(TAppBaseButton* button) {
  ApplyStorybookButtonColors(button, 0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0xD43C36);
}

// Sets its colours itself, so stroke width and disabled text colour stay as they were. Both icon
// lists are replaced whatever the button had. The enabled flag only selects the fills; it does not
// change the widget's own state.
void ApplyScoreboardIconStyle(TAppBaseButton* button, bool enabled, int imageIndex) {
  if (!button) return;
  TdmUiAssets& assets = UiAssets();
  button->SetImages(assets.GetDarkIconsWhite());
  button->SetDisabledImages(assets.GetDarkIconsDisabled());
  button->SetImageIndex(imageIndex);
  button->SetBorderColor(clNone);
  button->SetTextColor(0xFFFFFF);
  if (enabled) {
    button->SetBaseColor(0x464CC4);
    button->SetHoverColor(0x5A60CA);
    button->SetPressedColor(0x363CB0);
  } else {
    button->SetBaseColor(0x2A2F9A);
    button->SetHoverColor(0x2A2F9A);
    button->SetPressedColor(0x2A2F9A);
  }
  button->update();
}

void ApplyStorybookIconStyle(TAppBaseButton* button, bool enabled, int imageIndex) {
  if (!button) return;
  // The storybook keeps the dark icons, and the list of disabled images is not touched. Both
  // presets below end with a repaint, so none is requested here.
  button->SetImages(UiAssets().DarkIcons);
  button->SetImageIndex(imageIndex);
  if (enabled)
    ApplyStorybookNormalStyle(button);
  else
    ApplyStorybookDisabledStyle(button);
}

}  // namespace varnel
