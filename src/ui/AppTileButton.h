#pragma once
// The button screens create most: keypad keys, dialog buttons, toolbar and
// action buttons. It centres icon and caption as one group and greys its
// caption when disabled. Beside it, the colour presets of the two styled
// themes ("scoreboard" and "storybook").
#include "ui/AppBaseButton.h"

namespace varnel {

class TAppTileButton : public TAppBaseButton {
  Q_OBJECT
 public:
  explicit TAppTileButton(QWidget* parent = nullptr);

  bool CenterText() const { return FCenterText; }
  void SetCenterText(bool value) { Assign(FCenterText, value); }
  // A caption that shows an amount: one wider than the tile is drawn smaller,
  // down to minPoints, then ended with "…" (0: ended with "…" at its size).
  int FittedMinPoints() const { return FFittedMinPoints; }
  void SetFittedMinPoints(int points) { Assign(FFittedMinPoints, points); }
  // clDefault gives #6B7280.
  TColor DisabledTextColor() const { return FDisabledTextColor; }
  void SetDisabledTextColor(TColor value) { Assign(FDisabledTextColor, value); }

  // The width the caption (and icon) need, plus twice the padding (not
  // scaled), never below the minimum.
  int PreferredWidth(int minWidth, int padding) const;
  int MeasureWidth(int minWidth) const override;

 protected:
  TColor GetTextColor() const override;
  void PaintContent(QPainter& canvas) override;

 private:
  bool FCenterText = true;
  int FFittedMinPoints = 0;
  TColor FDisabledTextColor = clDefault;
};

// The five colours of a button at once; nothing without a button.
void SetButtonColors(TAppBaseButton* button, TColor base, TColor hover, TColor pressed, TColor border, TColor text);

// The classic looks screens give their buttons.
struct TButtonColors {
  TColor Base, Hover, Pressed, Border, Text;
};
constexpr TButtonColors kClassicNormalButton{0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937};
constexpr TButtonColors kClassicPrimaryButton{0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF};
void SetButtonColors(TAppBaseButton* button, const TButtonColors& colors);

// A button in the look of the theme in effect: the scoreboard or the
// storybook preset, the classic colours otherwise.
using TButtonPreset = void (*)(TAppBaseButton*);
void ApplyThemedStyle(TAppBaseButton* button, TButtonPreset scoreboard, TButtonPreset storybook,
                      const TButtonColors& classic);

// Colour presets. Each does nothing without a button and repaints it.
void ApplyScoreboardButtonColors(TAppBaseButton* button, TColor base, TColor hover, TColor pressed, TColor border,
                                 TColor text);
// Dark or primary icon lists become their white lists, with the matching
// disabled lists; any other list stays.
void ApplyScoreboardIconLists(TAppBaseButton* button);
void ApplyStorybookButtonColors(TAppBaseButton* button, TColor base, TColor hover, TColor pressed, TColor border,
                                TColor text);

void ApplyScoreboardPrimaryStyle(TAppBaseButton* button);
void ApplyScoreboardSecondaryStyle(TAppBaseButton* button);
void ApplyScoreboardSelectedStyle(TAppBaseButton* button);
void ApplyScoreboardDisabledStyle(TAppBaseButton* button);
void ApplyScoreboardDangerStyle(TAppBaseButton* button, TColor base);
void ApplyStorybookNormalStyle(TAppBaseButton* button);
void ApplyStorybookPrimaryStyle(TAppBaseButton* button);
void ApplyStorybookSelectedStyle(TAppBaseButton* button);
void ApplyStorybookDisabledStyle(TAppBaseButton* button);
void ApplyStorybookDangerStyle(TAppBaseButton* button);

// Icon-only buttons of the styled themes.
void ApplyScoreboardIconStyle(TAppBaseButton* button, bool enabled, int imageIndex);
void ApplyStorybookIconStyle(TAppBaseButton* button, bool enabled, int imageIndex);

}  // namespace varnel
