#pragma once
// What the program's small form dialogs share, card or popup-host alike:
// named fields placed by coordinates, a field's trimmed text, a number typed
// digit by digit, a list refilled in place, the refusal of a field, the
// tiles of a choice, and a card's number pad. A new dialog of this kind
// builds with these instead of its own copies.
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "ui/AppBaseButton.h"
#include "ui/AppCardDialog.h"
#include "ui/AppColor.h"
#include "ui/AppTileButton.h"

namespace varnel {

// ---- values of the fields (a number typed digit by digit: TryParseDigits of core/StrUtils.h) ----

// The field's text, trimmed.
std::string TrimmedText(const QLineEdit* edit);
// Refills the list, keeping the selected index while it is in range, else
// selecting fallback (-1: nothing).
void RefillCombo(QComboBox* combo, const std::vector<std::string>& items, int fallback = -1);

// ---- fields placed by coordinates, named as the form knows them ----

QLabel* NewFormLabel(QWidget* form, const char* name, int left, int top, int width, int height = 18);
QLineEdit* NewFormEdit(QWidget* form, const char* name, int left, int top, int width, const char* text = "");
QComboBox* NewFormCombo(QWidget* form, const char* name, int left, int top, int width);
QCheckBox* NewFormCheck(QWidget* form, const char* name, int left, int top, int width);

// ---- refusing a field ----

// The warning in the program's message box, titled "Notice".
void WarnNotice(const std::string& korean, const std::string& english);
// Warns, then puts the focus on the field with its text selected; always false.
bool RefuseField(const std::string& korean, const std::string& english, QWidget* field);
// The same with a text already in the screen's language.
bool RefuseFieldWith(const std::string& text, QWidget* field);

// ---- tiles ----

// A tile's face in each state, and its text.
struct TTileColors {
  TColor Base, Hover, Pressed, Border, Text;
};
void PaintTile(TAppBaseButton* tile, const TTileColors& colors);
// One tile of a choice (the kind of a discount): blue when chosen, else
// idleFace with a grey border; the scoreboard and storybook looks have their own.
void StyleChoiceTile(TAppBaseButton* tile, bool chosen, TColor idleFace);

// ---- a card's heading, captions and buttons ----

// A card's title (15 points, bold) over its word-wrapped hint (11 points),
// texts already in the screen's language.
struct TCardHeading {
  QLabel* Title;
  QLabel* Hint;
};
TCardHeading AddCardHeading(TAppCardDialog* card, const std::string& title, const std::string& hint);
// A caption over a card's field: 12 points, bold, in the card's title colour.
QLabel* AddFieldLabel(TAppCardDialog* card, const std::string& korean, const std::string& english);
QLabel* AddFieldLabel(TAppCardDialog* card, const std::string& text);
// A named button of the card that runs onClick when tapped.
TAppTileButton* AddNamedButton(TAppCardDialog* card, const char* name, const std::string& caption, bool primary,
                               const std::function<void()>& onClick);

// ---- a card's number pad ----
// Ten digit tiles named namePrefix0 … namePrefix9, each tagged with its digit.
std::array<TAppTileButton*, 10> AddDigitTiles(TAppCardDialog* card, const char* namePrefix, const QFont& font,
                                             const std::function<void(int)>& onDigit);
// The pad's "Clear" (btnClear) and "Delete" (btnDelete) tiles.
struct TPadEditTiles {
  TAppTileButton* Clear;
  TAppTileButton* Delete;
};
TPadEditTiles AddClearDeleteTiles(TAppCardDialog* card, const QFont& font, const std::function<void()>& onClear,
                                  const std::function<void()>& onDelete);

}  // namespace varnel
