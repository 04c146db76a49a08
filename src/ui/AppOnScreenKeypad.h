#pragma once
// The on-screen keypad: tile keys made on a panel the screen gives, laid out
// as a numeric pad, a 32-key code pad or a calculator-style pad that fills a
// rectangle, turning taps into text in a target edit or its own buffer.
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <array>
#include <functional>

#include "ui/AppTileButton.h"

namespace varnel {

struct TAppKeypadMetrics {
  int KeyWidth = 0;
  int KeyHeight = 0;
  int Gap = 0;
  int CornerRadius = 0;
  int DigitFontSize = 0;
  int ActionFontSize = 0;
};

TAppKeypadMetrics DefaultKeypadMetrics();  // 72 x 48, gap 8 (numeric pad)
TAppKeypadMetrics CompactKeypadMetrics();  // 48 x 44, gap 6 (code pad)
int KeypadNumericWidth(const TAppKeypadMetrics& m);
int KeypadNumericHeight(const TAppKeypadMetrics& m);
int KeypadAlphaWidth(const TAppKeypadMetrics& m);
int KeypadAlphaHeight(const TAppKeypadMetrics& m);

// Digits and the letters without I, L, O and U.
extern const char kKeypadCodeAlphabet[33];

class TAppOnScreenKeypad : public QObject {
  Q_OBJECT
 public:
  // Throws std::invalid_argument "TAppOnScreenKeypad requires a parent"
  // without a parent.
  TAppOnScreenKeypad(QObject* owner, QWidget* parent);

  void LayoutNumeric(int left, int top, const TAppKeypadMetrics& metrics);
  void LayoutAlpha(int left, int top, const TAppKeypadMetrics& metrics);
  void LayoutFill(const QRect& rect, int gap);

  void SetTargetEdit(QLineEdit* edit) { FTargetEdit = edit; }
  QLineEdit* TargetEdit() const { return FTargetEdit.data(); }
  QString GetText() const;
  void SetText(const QString& text);
  void Clear();
  // The input path of every key; screens feed characters through it too.
  void AppendKey(const QString& key);
  void SetReplaceOnNextKey(bool value) { FReplaceOnNextKey = value; }
  bool ReplaceOnNextKey() const { return FReplaceOnNextKey; }
  void SetEnabled(bool value);
  bool Enabled() const { return FEnabled; }
  void SetEnterEnabled(bool value);
  void SetNumericKeysVisible(bool visible);
  void SetMaxLength(int value) { FMaxLength = value; }
  int MaxLength() const { return FMaxLength; }

  std::function<void(TAppOnScreenKeypad* sender)> OnChange;
  std::function<void(TAppOnScreenKeypad* sender)> OnEnter;

  TAppTileButton* DigitKey(int digit) const { return FDigitKeys.at(static_cast<size_t>(digit)); }
  TAppTileButton* LetterKey(int index) const { return FLettersBuilt ? FLetterKeys.at(static_cast<size_t>(index)) : nullptr; }
  TAppTileButton* ClearKey() const { return FClearKey; }
  TAppTileButton* DeleteKey() const { return FDeleteKey; }
  TAppTileButton* DoubleZeroKey() const { return FDoubleZeroKey; }
  TAppTileButton* EnterKey() const { return FEnterKey; }
  bool LettersBuilt() const { return FLettersBuilt; }
  bool ExtraKeysBuilt() const { return FExtraKeysBuilt; }

 private:
  TAppTileButton* NewKey(const QString& caption);
  static void SetKeyStyle(TAppTileButton* key, int fontSize, int radius);
  void EnsureLetterKeys();
  void EnsureExtraKeys();
  void ShowDeleteCaption();
  void PlaceCaret();
  void Changed();
  void DeleteClick();
  void ClearClick();

  QWidget* FParent;
  QPointer<QLineEdit> FTargetEdit;
  std::array<TAppTileButton*, 10> FDigitKeys{};
  std::array<TAppTileButton*, 32> FLetterKeys{};
  bool FLettersBuilt = false;
  TAppTileButton* FClearKey = nullptr;
  TAppTileButton* FDeleteKey = nullptr;
  TAppTileButton* FDoubleZeroKey = nullptr;
  TAppTileButton* FEnterKey = nullptr;
  bool FExtraKeysBuilt = false;
  bool FEnterAllowed = true;
  QString FText;
  int FMaxLength = 0;
  bool FReplaceOnNextKey = true;
  bool FEnabled = true;
};

}  // namespace varnel
