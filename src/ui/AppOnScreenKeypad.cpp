#include "ui/AppOnScreenKeypad.h"

#include <algorithm>
#include <stdexcept>

#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

const char kKeypadCodeAlphabet[33] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

TAppKeypadMetrics DefaultKeypadMetrics() { return TAppKeypadMetrics{72, 48, 8, 12, 15, 11}; }
TAppKeypadMetrics CompactKeypadMetrics() { return TAppKeypadMetrics{48, 44, 6, 10, 13, 11}; }
int KeypadNumericWidth(const TAppKeypadMetrics& m) { return 3 * m.KeyWidth + 2 * m.Gap; }
int KeypadNumericHeight(const TAppKeypadMetrics& m) { return 4 * m.KeyHeight + 3 * m.Gap; }
int KeypadAlphaWidth(const TAppKeypadMetrics& m) { return 8 * m.KeyWidth + 7 * m.Gap; }
int KeypadAlphaHeight(const TAppKeypadMetrics& m) { return 5 * m.KeyHeight + 4 * m.Gap; }

namespace {

int CodePoints(const QString& s) { return static_cast<int>(s.toUcs4().size()); }

QString DropLastCodePoint(const QString& s) {
  if (s.isEmpty()) return s;
  int cut = s.size() - 1;
  if (cut > 0 && s[cut].isLowSurrogate() && s[cut - 1].isHighSurrogate()) --cut;
  return s.left(cut);
}

void Place(TAppTileButton* key, int x, int y, int w, int h) {
  SetControlBounds(key, x, y, w, h);
  key->show();
}

}  // namespace

TAppOnScreenKeypad::TAppOnScreenKeypad(QObject* owner, QWidget* parent) : QObject(owner), FParent(parent) {
  if (!parent) throw std::invalid_argument("TAppOnScreenKeypad requires a parent");
  const TAppKeypadMetrics m = DefaultKeypadMetrics();
  for (int d = 0; d < 10; ++d) {
    TAppTileButton* key = NewKey(QString::number(d));
    key->SetTag(d);
    SetKeyStyle(key, m.DigitFontSize, m.CornerRadius);
    key->OnClick = [this](TAppBaseButton* sender) {
      if (dynamic_cast<TAppTileButton*>(sender)) AppendKey(QString::number(sender->Tag()));
    };
    FDigitKeys[static_cast<size_t>(d)] = key;
  }
  FClearKey = NewKey(ToQ(UiText("모두 지움", "Clear")));
  SetKeyStyle(FClearKey, m.ActionFontSize, m.CornerRadius);
  FClearKey->OnClick = [this](TAppBaseButton*) { ClearClick(); };
  FDeleteKey = NewKey(ToQ(UiText("지움", "Delete")));
  SetKeyStyle(FDeleteKey, m.ActionFontSize, m.CornerRadius);
  FDeleteKey->OnClick = [this](TAppBaseButton*) { DeleteClick(); };
}

TAppTileButton* TAppOnScreenKeypad::NewKey(const QString& caption) {
  auto* key = new TAppTileButton(FParent);
  key->setFont(MakeUiFont(12, true));
  key->SetCaption(caption);
  key->SetCornerRadius(12);
  key->setCursor(Qt::PointingHandCursor);
  switch (GetUiTheme()) {
    case TAppUiTheme::Scoreboard:
      key->SetBaseColor(0x464CC4);
      key->SetHoverColor(0x5A60CA);
      key->SetPressedColor(0x2A2F9A);
      key->SetBorderColor(0x464CC4);
      key->SetTextColor(0xFFFFFF);
      break;
    case TAppUiTheme::Storybook:
      ApplyStorybookNormalStyle(key);
      break;
    default:
      key->SetBaseColor(0xFFFFFF);
      key->SetHoverColor(0xF3F4F6);
      key->SetPressedColor(0xE5E7EB);
      key->SetBorderColor(0xCBD5E1);
      key->SetTextColor(0x1F2937);
      break;
  }
  key->hide();
  return key;
}

void TAppOnScreenKeypad::SetKeyStyle(TAppTileButton* key, int fontSize, int radius) {
  if (!key) return;
  key->SetCornerRadius(radius);
  QFont f = key->font();
  f.setPixelSize(std::max(1, CompatMulDiv(fontSize, 96, 72)));
  key->setFont(f);
}

void TAppOnScreenKeypad::EnsureLetterKeys() {
  if (FLettersBuilt) return;
  const TAppKeypadMetrics m = CompactKeypadMetrics();
  for (int i = 0; i < 32; ++i) {
    TAppTileButton* key = NewKey(QString(QChar(kKeypadCodeAlphabet[i])));
    key->SetTag(i);
    SetKeyStyle(key, m.DigitFontSize, m.CornerRadius);
    key->OnClick = [this](TAppBaseButton* sender) {
      const intptr_t t = sender->Tag();
      if (t >= 0 && t < 32) AppendKey(QString(QChar(kKeypadCodeAlphabet[t])));
    };
    key->setEnabled(FEnabled);
    FLetterKeys[static_cast<size_t>(i)] = key;
  }
  FLettersBuilt = true;
}

void TAppOnScreenKeypad::EnsureExtraKeys() {
  if (FExtraKeysBuilt) return;
  FDoubleZeroKey = NewKey("00");
  FDoubleZeroKey->OnClick = [this](TAppBaseButton*) {
    if (GetText().isEmpty()) return;
    AppendKey("0");
    AppendKey("0");
  };
  FEnterKey = NewKey(ToQ(UiText("입력", "Enter")));
  FEnterKey->OnClick = [this](TAppBaseButton*) {
    if (FEnabled && FEnterAllowed && OnEnter) OnEnter(this);
  };
  switch (GetUiTheme()) {
    case TAppUiTheme::Scoreboard:
      ApplyScoreboardSecondaryStyle(FEnterKey);
      ApplyScoreboardDangerStyle(FClearKey, 0x464CC4);
      break;
    case TAppUiTheme::Storybook:
      ApplyStorybookPrimaryStyle(FEnterKey);
      ApplyStorybookDangerStyle(FClearKey);
      break;
    default:
      FEnterKey->SetBaseColor(0x3B82F6);
      FEnterKey->SetHoverColor(0x2578E9);
      FEnterKey->SetPressedColor(0x1261D2);
      FEnterKey->SetBorderColor(0x3B82F6);
      FEnterKey->SetTextColor(0xFFFFFF);
      FClearKey->SetTextColor(0xEF4444);
      break;
  }
  FEnterKey->setEnabled(FEnabled && FEnterAllowed);
  FDoubleZeroKey->setEnabled(FEnabled);
  FExtraKeysBuilt = true;
}

void TAppOnScreenKeypad::ShowDeleteCaption() {
  FDeleteKey->SetImages(nullptr);
  FDeleteKey->SetImageIndex(-1);
  FDeleteKey->SetCaption(ToQ(UiText("지움", "Delete")));
}

void TAppOnScreenKeypad::LayoutNumeric(int left, int top, const TAppKeypadMetrics& m) {
  if (FLettersBuilt)
    for (auto* k : FLetterKeys) k->hide();
  if (FExtraKeysBuilt) {
    FDoubleZeroKey->hide();
    FEnterKey->hide();
  }
  const int px = m.KeyWidth + m.Gap, py = m.KeyHeight + m.Gap;
  static const int rows[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      TAppTileButton* key = FDigitKeys[static_cast<size_t>(rows[r][c])];
      SetKeyStyle(key, m.DigitFontSize, m.CornerRadius);
      Place(key, left + c * px, top + r * py, m.KeyWidth, m.KeyHeight);
    }
  SetKeyStyle(FDigitKeys[0], m.DigitFontSize, m.CornerRadius);
  Place(FDigitKeys[0], left + px, top + 3 * py, m.KeyWidth, m.KeyHeight);
  SetKeyStyle(FClearKey, m.ActionFontSize, m.CornerRadius);
  Place(FClearKey, left, top + 3 * py, m.KeyWidth, m.KeyHeight);
  SetKeyStyle(FDeleteKey, m.ActionFontSize, m.CornerRadius);
  ShowDeleteCaption();
  Place(FDeleteKey, left + 2 * px, top + 3 * py, m.KeyWidth, m.KeyHeight);
}

void TAppOnScreenKeypad::LayoutAlpha(int left, int top, const TAppKeypadMetrics& m) {
  EnsureLetterKeys();
  for (auto* k : FDigitKeys) k->hide();
  if (FExtraKeysBuilt) {
    FDoubleZeroKey->hide();
    FEnterKey->hide();
  }
  for (int i = 0; i < 32; ++i) {
    TAppTileButton* key = FLetterKeys[static_cast<size_t>(i)];
    SetKeyStyle(key, m.DigitFontSize, m.CornerRadius);
    Place(key, left + (i % 8) * (m.KeyWidth + m.Gap), top + (i / 8) * (m.KeyHeight + m.Gap), m.KeyWidth,
          m.KeyHeight);
  }
  const int y = top + 4 * (m.KeyHeight + m.Gap);
  const int hw = (KeypadAlphaWidth(m) - m.Gap) / 2;
  SetKeyStyle(FClearKey, m.ActionFontSize, m.CornerRadius);
  Place(FClearKey, left, y, hw, m.KeyHeight);
  SetKeyStyle(FDeleteKey, m.ActionFontSize, m.CornerRadius);
  ShowDeleteCaption();
  Place(FDeleteKey, left + hw + m.Gap, y, hw, m.KeyHeight);
}

void TAppOnScreenKeypad::LayoutFill(const QRect& r, int g) {
  EnsureExtraKeys();
  if (FLettersBuilt)
    for (auto* k : FLetterKeys) k->hide();
  FClearKey->SetCaption("C");
  FDeleteKey->SetCaption(QString());
  TdmUiAssets& assets = UiAssets();
  FDeleteKey->SetImages(IsScoreboardTheme() ? assets.GetDarkIconsWhite() : assets.DarkIcons);
  FDeleteKey->SetImageIndex(kIconBackspace);
  FEnterKey->SetCaption(ToQ(UiText("입력", "Enter")));
  const int cw = std::max(1, (r.width() - 3 * g) / 4);
  const int rh = std::max(1, (r.height() - 3 * g) / 4);
  const int x4 = r.left() + 3 * g + 3 * cw;
  const int w4 = std::max(1, r.left() + r.width() - x4);
  static const int rows[3][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      Place(FDigitKeys[static_cast<size_t>(rows[i][j])], r.left() + j * (cw + g), r.top() + i * (rh + g), cw, rh);
  Place(FClearKey, x4, r.top(), w4, rh);
  Place(FDeleteKey, x4, r.top() + rh + g, w4, rh);
  Place(FEnterKey, x4, r.top() + 2 * (rh + g), w4, 2 * rh + g);
  Place(FDigitKeys[0], r.left(), r.top() + 3 * (rh + g), 2 * cw + g, rh);
  Place(FDoubleZeroKey, r.left() + 2 * (cw + g), r.top() + 3 * (rh + g), cw, rh);
}

QString TAppOnScreenKeypad::GetText() const { return FTargetEdit ? FTargetEdit->text() : FText; }

void TAppOnScreenKeypad::SetText(const QString& text) {
  if (FTargetEdit)
    FTargetEdit->setText(text);
  else
    FText = text;
}

void TAppOnScreenKeypad::Changed() {
  if (OnChange) OnChange(this);
}

void TAppOnScreenKeypad::PlaceCaret() {
  if (FTargetEdit && FTargetEdit->isEnabled() && FTargetEdit->isVisible() && FTargetEdit->focusPolicy() != Qt::NoFocus) {
    FTargetEdit->setFocus();
    FTargetEdit->setCursorPosition(FTargetEdit->text().size());
  }
}

void TAppOnScreenKeypad::Clear() {
  SetText(QString());
  FReplaceOnNextKey = true;
  Changed();
}

void TAppOnScreenKeypad::AppendKey(const QString& key) {
  if (!FEnabled || key.isEmpty()) return;
  const QString k = key.toUpper();
  if (FReplaceOnNextKey) {
    SetText(k);
    FReplaceOnNextKey = false;
  } else {
    const int limit = FTargetEdit ? FTargetEdit->maxLength() : FMaxLength;
    const QString current = GetText();
    if (limit > 0 && CodePoints(current) >= limit) return;
    SetText(current + k);
  }
  PlaceCaret();
  Changed();
}

void TAppOnScreenKeypad::ClearClick() {
  if (!FEnabled) return;
  SetText(QString());
  FReplaceOnNextKey = true;
  PlaceCaret();
  Changed();
}

void TAppOnScreenKeypad::DeleteClick() {
  if (!FEnabled) return;
  const QString t = GetText();
  if (!t.isEmpty()) SetText(DropLastCodePoint(t));
  FReplaceOnNextKey = GetText().isEmpty();
  PlaceCaret();
  Changed();
}

void TAppOnScreenKeypad::SetEnabled(bool value) {
  FEnabled = value;
  for (auto* k : FDigitKeys) k->setEnabled(value);
  if (FLettersBuilt)
    for (auto* k : FLetterKeys) k->setEnabled(value);
  FClearKey->setEnabled(value);
  FDeleteKey->setEnabled(value);
  if (FDoubleZeroKey) FDoubleZeroKey->setEnabled(value);
  if (FEnterKey) FEnterKey->setEnabled(value && FEnterAllowed);
}

void TAppOnScreenKeypad::SetEnterEnabled(bool value) {
  FEnterAllowed = value;
  if (FEnterKey) FEnterKey->setEnabled(FEnabled && value);
}

void TAppOnScreenKeypad::SetNumericKeysVisible(bool visible) {
  EnsureExtraKeys();
  if (FLettersBuilt)
    for (auto* k : FLetterKeys) k->hide();
  for (auto* k : FDigitKeys) k->setVisible(visible);
  FClearKey->setVisible(visible);
  FDeleteKey->setVisible(visible);
  FDoubleZeroKey->setVisible(visible);
  FEnterKey->setVisible(visible);
}

}  // namespace varnel
