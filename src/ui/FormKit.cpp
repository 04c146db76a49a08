/*
 * Builds the labels, edits, combos, tiles and warnings that small dialogs are put together from.
 * The functions keep no changing state between calls and hand widgets back as raw pointers; those
 * created on a form have it as their Qt parent, which deletes them. Bilingual texts are resolved
 * through UiText at the moment of the call. Field refusals meet in RefuseFieldWith, and tile
 * colours outside the storybook theme go through PaintTile.
 */
#include "ui/FormKit.h"

#include <QPalette>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"

namespace varnel {

std::string TrimmedText(const QLineEdit* edit) { return TrimText(FromQ(edit->text())); }

// The selection is kept by position, not by text: with index 2 selected, a new list of three items
// selects its third, while a list of two takes fallback. Signals are not blocked, so handlers of
// the combo's index can run in the middle of the refill.
void RefillCombo(QComboBox* combo, const std::vector<std::string>& items, int fallback) {
  // Must be read before clear(), which resets the index to -1. An index of -1 here, nothing
  // selected, also ends in fallback.
  const int keep = combo->currentIndex();
  combo->clear();
  for (const std::string& item : items) combo->addItem(ToQ(item));
  // Set in both cases because Qt selects the first item by itself when one is added to an empty
  // combo; a fallback of -1 undoes that.
  combo->setCurrentIndex(keep >= 0 && keep < combo->count() ? keep : fallback);
}

QLabel* NewFormLabel(QWidget* form, const char* name, int left, int top, int width, int height) {
  auto* l = new QLabel(form);
  l->setObjectName(name);
  // Without this Qt guesses the format, and a caption containing markup would be drawn as rich
  // text.
  l->setTextFormat(Qt::PlainText);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ToQColor(0x1F2937));
  l->setPalette(p);
  l->setGeometry(left, top, width, height);
  return l;
}

QLineEdit* NewFormEdit(QWidget* form, const char* name, int left, int top, int width, const char* text) {
  auto* e = new QLineEdit(form);
  e->setObjectName(name);
  e->setText(QString::fromUtf8(text));
  e->setGeometry(left, top, width, 28);
  return e;
}

QComboBox* NewFormCombo(QWidget* form, const char* name, int left, int top, int width) {
  auto* c = new QComboBox(form);
  c->setObjectName(name);
  c->setEditable(false);
  c->setGeometry(left, top, width, 26);
  return c;
}

QCheckBox* NewFormCheck(QWidget* form, const char* name, int left, int top, int width) {
  auto* c = new QCheckBox(form);
  c->setObjectName(name);
  c->setGeometry(left, top, width, 22);
  return c;
}

void WarnNotice(const std::string& korean, const std::string& english) {
  AppMessageBox(nullptr, UiText(korean, english), UiTextNotice(), MB_OK | MB_ICONWARNING);
}

bool RefuseField(const std::string& korean, const std::string& english, QWidget* field) {
  return RefuseFieldWith(UiText(korean, english), field);
}

// The message comes first and the focus moves once that call has returned. The constant false lets
// a validation routine warn and fail in one return statement. A null field gives the warning
// alone.
bool RefuseFieldWith(const std::string& text, QWidget* field) {
  AppMessageBox(nullptr, text, UiTextNotice(), MB_OK | MB_ICONWARNING);
  if (field) {
    field->setFocus(Qt::OtherFocusReason);
    // Only line edits have their text selected, so that typing replaces the refused value; other
    // widgets just take the focus.
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
  }
  return false;
}

void PaintTile(TAppBaseButton* tile, const TTileColors& c) {
  tile->SetBaseColor(c.Base);
  tile->SetHoverColor(c.Hover);
  tile->SetPressedColor(c.Pressed);
  tile->SetBorderColor(c.Border);
  tile->SetTextColor(c.Text);
}

// The storybook theme is handled first and returns, so the colour tables serve only the other
// looks. idleFace matters in a single case, an unchosen tile outside the storybook and scoreboard
// themes, which is why that table is built per call and the others are static.
void StyleChoiceTile(TAppBaseButton* tile, bool chosen, TColor idleFace) {
  if (IsStorybookTheme()) {
    if (chosen)
      ApplyStorybookSelectedStyle(tile);
    else
      ApplyStorybookNormalStyle(tile);
    return;
  }
  static const TTileColors boardChosen{0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F};
  static const TTileColors boardIdle{0x464CC4, 0x5A60CA, 0x2A2F9A, 0x464CC4, 0xFFFFFF};
  static const TTileColors classicChosen{0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF};
  if (IsScoreboardTheme())
    PaintTile(tile, chosen ? boardChosen : boardIdle);
  else
    PaintTile(tile, chosen ? classicChosen : TTileColors{idleFace, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937});
}

TCardHeading AddCardHeading(TAppCardDialog* card, const std::string& title, const std::string& hint) {
  // Braced initialisers run left to right, so the title label is added to the card before the
  // hint.
  TCardHeading heading{card->AddLabel(15, true, TAppCardDialog::TitleTextColor()),
                       card->AddLabel(11, false, TAppCardDialog::BodyTextColor())};
  heading.Title->setText(ToQ(title));
  heading.Hint->setWordWrap(true);
  heading.Hint->setText(ToQ(hint));
  return heading;
}

QLabel* AddFieldLabel(TAppCardDialog* card, const std::string& korean, const std::string& english) {
  return AddFieldLabel(card, UiText(korean, english));
}

QLabel* AddFieldLabel(TAppCardDialog* card, const std::string& text) {
  QLabel* l = card->AddLabel(12, true, TAppCardDialog::TitleTextColor());
  l->setText(ToQ(text));
  return l;
}

// The handler holds its own copy of onClick, so the caller's may go out of scope. It is called
// unchecked, so an empty function would throw on the first tap.
TAppTileButton* AddNamedButton(TAppCardDialog* card, const char* name, const std::string& caption, bool primary,
                               const std::function<void()>& onClick) {
  TAppTileButton* b = card->AddButton(ToQ(caption), primary);
  b->setObjectName(name);
  b->OnClick = [onClick](TAppBaseButton*) { onClick(); };
  return b;
}

// The array index equals the digit: tiles[7] shows 7, carries tag 7 and has the prefix followed by
// 7 as its name.
std::array<TAppTileButton*, 10> AddDigitTiles(TAppCardDialog* card, const char* namePrefix, const QFont& font,
                                             const std::function<void(int)>& onDigit) {
  std::array<TAppTileButton*, 10> tiles{};
  for (int d = 0; d < 10; ++d) {
    TAppTileButton* b = card->AddButton(QString::number(d), false);
    b->setObjectName(QString::fromUtf8(namePrefix) + QString::number(d));
    b->SetTag(d);
    b->SetCornerRadius(12);
    b->setFont(font);
    // d is captured by value; a reference would dangle once the loop ends.
    b->OnClick = [onDigit, d](TAppBaseButton*) { onDigit(d); };
    tiles[static_cast<size_t>(d)] = b;
  }
  return tiles;
}

// Clear is added to the card before Delete. Both handlers are copied and called unchecked, so
// neither may be empty.
TPadEditTiles AddClearDeleteTiles(TAppCardDialog* card, const QFont& font, const std::function<void()>& onClear,
                                  const std::function<void()>& onDelete) {
  TPadEditTiles t{card->AddButton(ToQ(UiText("모두 지움", "Clear")), false),
                  card->AddButton(ToQ(UiText("지움", "Delete")), false)};
  for (TAppTileButton* b : {t.Clear, t.Delete}) {
    b->SetCornerRadius(12);
    b->setFont(font);
  }
  t.Clear->setObjectName("btnClear");
  t.Delete->setObjectName("btnDelete");
  t.Clear->OnClick = [onClear](TAppBaseButton*) { onClear(); };
  t.Delete->OnClick = [onDelete](TAppBaseButton*) { onDelete(); };
  return t;
}

}  // namespace varnel
