#pragma once
// One value entered with a finger: a small borderless window with a title,
// a prompt, a large edit field, and in numeric mode a number pad with a
// decimal point and backspace; Cancel and Confirm close it.
#include <QLabel>
#include <QLineEdit>
#include <QString>

#include <map>
#include <string>

#include "ui/AppBaseButton.h"
#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmTouchInputDialog : public TAppForm {
  Q_OBJECT
 public:
  explicit TfrmTouchInputDialog(QWidget* parent = nullptr);

  // Modal; on Confirm the edit's text goes into Value and the result is
  // true, otherwise Value is left alone.
  static bool Execute(const QString& caption, const QString& prompt, QString& value, bool numeric);
  void BuildDialog(const QString& caption, const QString& prompt, const QString& initialText, bool numeric);

  // Sizes at 96 dpi scaled by the form's pixels per inch (rounded).
  int S(int value) const;

  TAppRoundPanel* Card() const { return FCard; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  QLabel* PromptLabel() const { return FPromptLabel; }
  QLineEdit* Edit() const { return FEdit; }
  TAppPanel* KeypadPanel() const { return FKeypadPanel; }
  TAppBaseButton* CancelButton() const { return FCancelButton; }
  TAppBaseButton* OkButton() const { return FOkButton; }
  // The pad's keys by caption: "0" .. "9", ".", "C"; "<" for backspace.
  TAppBaseButton* PadKey(const QString& caption) const;
  bool Numeric() const { return FNumeric; }
  bool ReplaceOnFirstKey() const { return FReplaceOnFirstKey; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildKeypad(int pad, int width);
  void StyleKey(TAppBaseButton* key) const;
  void PadKeyClick(QChar ch);
  void BackspaceClick();
  void ClearClick();
  void CaretToEnd();

  TAppRoundPanel* FCard = nullptr;
  QLabel* FTitleLabel = nullptr;
  QLabel* FPromptLabel = nullptr;
  QLineEdit* FEdit = nullptr;
  TAppPanel* FKeypadPanel = nullptr;
  TAppBaseButton* FCancelButton = nullptr;
  TAppBaseButton* FOkButton = nullptr;
  bool FNumeric = false;
  bool FReplaceOnFirstKey = false;
  std::map<QString, TAppBaseButton*> FPadKeys;
};

bool ShowTouchInputDialog(const std::string& caption, const std::string& prompt, std::string& value, bool numeric);

}  // namespace varnel
