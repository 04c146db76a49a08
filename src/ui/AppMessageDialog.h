#pragma once
// The program's message box: a card with a round icon, a title, the message
// and a row of buttons, installed as the message-box hook so that
// AppMessageBox and AppMessageDlg show it.
#include <QLabel>

#include <vector>

#include "ui/AppCardDialog.h"
#include "core/MessageBoxCompat.h"

namespace varnel {

class TfrmAppMessageDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmAppMessageDialog(QWidget* parent = nullptr);

  // Shows the box and returns the chosen button's identifier (the button
  // set's default when it is closed without one). The owner is not used.
  static int Execute(TAppWindowHandle ownerWindow, const std::string& text, const std::string& caption,
                     unsigned flags);

  // Builds the buttons of the set (flags & 0x0F), left to right.
  void AddButtonsFor(unsigned flags);
  void AddResultButton(const QString& caption, int identifier, bool primary);
  int MeasureMessageHeight(int width);
  void LayoutMessage(const QString& text, int iconKind);
  void SetTexts(const QString& caption, const QString& text);

  int Result() const { return FResult; }
  int IconKind() const { return FIconKind; }
  void SetIconKind(int kind) { FIconKind = kind; }
  const std::vector<TAppTileButton*>& Buttons() const { return FButtons; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  QLabel* MessageLabel() const { return FMessageLabel; }
  TAppPaintBox* Icon() const { return FIcon; }

  // 0x10 error (2), 0x20 question (3), 0x30 warning (1), else information (0).
  static int IconKindOfFlags(unsigned flags);

 private:
  void PaintIcon(QPainter& canvas, TAppPaintBox* box);

  TAppPaintBox* FIcon = nullptr;
  QLabel* FMessageLabel = nullptr;
  QLabel* FTitleLabel = nullptr;
  std::vector<TAppTileButton*> FButtons;
  int FResult = IDOK;
  int FIconKind = 0;
};

// The function installed as the message-box hook.
int CardMessageBoxHook(TAppWindowHandle ownerWindow, const std::string& text, const std::string& caption,
                       unsigned flags);
// Start-up and shutdown of the card box as the program-wide message box.
void InstallCardMessageBox();
void UninstallCardMessageBox();

}  // namespace varnel
