/*
 * Supplies the shared frame of small edit dialogs: themed button colours, a fixed-size form with
 * two buttons, and checks that refuse a bad field. A derived dialog builds its fields with the New
 * helpers, calls PlaceButtons, and then runs through RunHosted. A click on the OK button calls
 * Validate, and the form gets its OK result when that returns true. The check helpers return true
 * or refuse the field and return false, so Validate can chain them.
 */
#include "menu/screens/MenuDialogKit.h"

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "i18n/MoneyFormat.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// The tile colours go in the order base, hover, pressed, border, text. The popup theme's restyling
// comes last, so it works on a button whose classic look is already complete.
void SetButtonColors(TAppBaseButton* b, TColor base, TColor hover, TColor pressed, TColor border, TColor text,
                     int radius) {
  if (!b) return;
  PaintTile(b, {base, hover, pressed, border, text});
  b->SetCornerRadius(radius);
  b->SetShadow(false);
  RestyleForPopupTheme(b);
}

}  // namespace

// The classic colours; the scoreboard and storybook looks use their presets.
void ApplyMenuPrimaryStyle(TAppBaseButton* b) {
  // The classic look is applied first in every theme; a theme's preset, where one is active, then
  // goes over it.
  SetButtonColors(b, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF, 10);
  if (IsScoreboardTheme()) ApplyScoreboardPrimaryStyle(b);
  else if (IsStorybookTheme()) ApplyStorybookPrimaryStyle(b);
}
void ApplyMenuNormalStyle(TAppBaseButton* b) {
  SetButtonColors(b, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xD1D5DB, 0x1F2937, 10);
  if (IsScoreboardTheme()) ApplyScoreboardSecondaryStyle(b);
  else if (IsStorybookTheme()) ApplyStorybookNormalStyle(b);
}
void ApplyMenuDangerStyle(TAppBaseButton* b) {
  SetButtonColors(b, 0xFFFFFF, 0xFEF2F2, 0xFEF2F2, 0xD1D5DB, 0xEF4444, 10);
  if (IsScoreboardTheme()) ApplyScoreboardDangerStyle(b, 0xEF4444);
  else if (IsStorybookTheme()) ApplyStorybookDangerStyle(b);
}
// Unlike the three styles above it has no scoreboard or storybook preset; theme changes come
// solely from the restyling inside SetButtonColors. The corners are tighter too, 8 instead of 10.
void ApplyMenuSaveStyle(TAppBaseButton* b) { SetButtonColors(b, 0x1EAAE7, 0x1796CD, 0x1384B5, 0x1EAAE7, 0xFFFFFF, 8); }

// Leaves value unchanged on failure, so a caller must look at the result before using it. " 42 "
// is trimmed and gives 42.
bool TryParseMenuInteger(const std::string& text, int32_t& value) {
  const std::optional<int> v = TryStrToInt(TrimText(text));
  if (!v) return false;
  value = *v;
  return true;
}

// Creates both buttons as children of the form, which deletes them with it. They have neither
// caption nor position yet; both come from PlaceButtons.
TMenuDialogForm::TMenuDialogForm(QWidget* owner, const char* name, int width, int height) : TAppForm(owner) {
  setObjectName(name);
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(0xF8F8F8);
  QFont f = font();
  f.setFamily("Segoe UI");
  f.setPixelSize(13);
  setFont(f);
  SetClientSize(width, height);
  FCancel = new TAppTileButton(this);
  FCancel->setObjectName("btnCancel");
  FCancel->setFont(MakeUiFont(11, true));
  FCancel->OnClick = [this](TAppBaseButton*) { btnCancelClick(); };
  SetButtonColors(FCancel, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xD1D5DB, 0x1F2937, 8);
  FOk = new TAppTileButton(this);
  FOk->setObjectName("btnOk");
  FOk->setFont(MakeUiFont(11, true));
  FOk->OnClick = [this](TAppBaseButton*) { btnOkClick(); };
  ApplyMenuSaveStyle(FOk);
  SetCancelControl(FCancel);
}

void TMenuDialogForm::btnOkClick() {
  // When Validate refuses, no modal result is set, so the dialog stays open with what was typed.
  if (Validate()) SetModalResult(mrOk);
}

bool TMenuDialogForm::Refuse(const std::string& korean, const std::string& english, QWidget* field) {
  return RefuseField(korean, english, field);
}

bool TMenuDialogForm::RefuseWith(const std::string& text, QWidget* field) {
  return RefuseFieldWith(text, field);
}

bool TMenuDialogForm::RefuseMoney(const std::string& korean, const std::string& english, QWidget* field) {
  // The message has two parts: the dialog's own text, then on a new line the accepted money format
  // with the upper bound.
  return RefuseWith(UiText(korean, english) + "\n" + MoneyEntryRuleTextUpTo(kMaxCatalogPriceMinor), field);
}

bool TMenuDialogForm::AcceptCatalogName(QLineEdit* field) {
  if (IsCatalogNameWithinLimits(TrimmedText(field))) return true;
  return RefuseWith(UiTextCatalogNameRule(), field);
}

// Blank is tested first, so a missing name gets the dialog's own message and not the general name
// rule.
bool TMenuDialogForm::AcceptCatalogName(QLineEdit* field, const std::string& korean, const std::string& english) {
  if (TrimmedText(field).empty()) return Refuse(korean, english, field);
  return AcceptCatalogName(field);
}

// The parser is a parameter so that a dialog can pass its own rule. The parsed number is dropped
// here; a dialog that needs it must parse the field again.
bool TMenuDialogForm::AcceptSortOrder(QLineEdit* field, bool (*parse)(const std::string&, int32_t&)) {
  int32_t sort = 0;
  return parse(TrimmedText(field), sort) || RefuseWith(UiTextInvalidSortOrder(), field);
}

// Any result other than OK, such as Cancel, comes back as false.
bool TMenuDialogForm::RunHosted() { return ShowInPopupHost(this) == mrOk; }

QLabel* TMenuDialogForm::NewLabel(const char* name, int left, int top, int width, int height) {
  return NewFormLabel(this, name, left, top, width, height);
}

QLineEdit* TMenuDialogForm::NewEdit(const char* name, int left, int top, int width, const char* text) {
  return NewFormEdit(this, name, left, top, width, text);
}

QComboBox* TMenuDialogForm::NewCombo(const char* name, int left, int top, int width) {
  return NewFormCombo(this, name, left, top, width);
}

QCheckBox* TMenuDialogForm::NewCheck(const char* name, int left, int top, int width) {
  return NewFormCheck(this, name, left, top, width);
}

void TMenuDialogForm::PlaceButtons(int top) {
  const int w = width();
  // Two margins of 16 and a gap of 12 are taken off and the rest is halved. A width of 400 gives
  // 178 each: Cancel spans 16 to 194 and Save starts at 206. An odd width adds its spare pixel to
  // the gap.
  const int bw = (w - 16 * 2 - 12) / 2;
  // The form's width is read at the time of the call, so a later resize needs another call to move
  // the buttons.
  FCancel->setGeometry(16, top, bw, 40);
  FOk->setGeometry(w - 16 - bw, top, bw, 40);
  FCancel->SetCaption(ToQ(UiTextCancel()));
  FOk->SetCaption(ToQ(UiTextSave()));
}

void TMenuDialogForm::SetTexts(QLabel* label, const std::string& korean, const std::string& english) {
  label->setText(ToQ(UiText(korean, english)));
}

}  // namespace varnel
