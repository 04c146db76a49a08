#pragma once
// The Qt side of the message-box entry points: the system-style box, the
// question dialog with caller-defined buttons and the standard dialog.
#include <QMessageBox>

#include "core/MessageBoxCompat.h"

namespace varnel {

class TQtMessageDialogs final : public IMessageDialogs {
 public:
  int ShowMessageBox(TAppWindowHandle owner, const std::string& text, const std::string& caption,
                     unsigned flags) override;
  int ShowQuestionDialog(const std::string& caption, const std::string& text, int dialogType, int helpContext,
                         const std::vector<TMsgDlgButtonDef>& buttons) override;
  int ShowStandardDialog(const std::string& caption, const std::string& text, int dialogType,
                         TMsgDlgButtons buttons, int helpContext) override;
};

// Installs one process-wide TQtMessageDialogs (call after QApplication exists).
void InstallQtMessageDialogs();
// Restores the fallback (before QApplication goes away).
void UninstallQtMessageDialogs();

// The icon of a dialog type and of the icon bits of message-box flags.
QMessageBox::Icon IconOfDialogType(int dialogType);
QMessageBox::Icon IconOfMessageBoxFlags(unsigned flags);

}  // namespace varnel
