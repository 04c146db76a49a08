#pragma once
// Message boxes and dialogs for tests: every call is recorded and answered
// from a script, so nothing blocks on a window.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/MessageBoxCompat.h"

namespace varnel::test {

struct TShownDialog {
  enum class TKind { MessageBox, Question, Standard, Hook };
  TKind Kind = TKind::MessageBox;
  std::string Caption;
  std::string Text;
  unsigned Flags = 0;          // message box and hook
  int DialogType = 0;          // question and standard dialog
  int HelpContext = 0;
  TMsgDlgButtons Buttons = 0;  // standard dialog
  std::vector<TMsgDlgButtonDef> ButtonDefs;  // question dialog
};

// Installs itself as the dialogs of the process for its lifetime; answers
// pop from Answers, and with none left the box counts as closed.
class TScriptedMessageDialogs : public IMessageDialogs {
 public:
  TScriptedMessageDialogs() { SetMessageDialogs(this); }
  ~TScriptedMessageDialogs() override { SetMessageDialogs(nullptr); }

  std::vector<TShownDialog> Shown;
  std::deque<int> Answers;
  // Runs while each box stands, before it is answered: a test that leaves a
  // box open drives the program meanwhile, as the box's own event loop would.
  std::function<void(const TShownDialog&)> WhileOpen;

  int ShowMessageBox(TAppWindowHandle, const std::string& text, const std::string& caption,
                     unsigned flags) override {
    TShownDialog d;
    d.Kind = TShownDialog::TKind::MessageBox;
    d.Caption = caption;
    d.Text = text;
    d.Flags = flags;
    Open(d);
    return Next(MessageBoxClosedResult(flags));
  }
  int ShowQuestionDialog(const std::string& caption, const std::string& text, int dialogType, int helpContext,
                         const std::vector<TMsgDlgButtonDef>& buttons) override {
    TShownDialog d;
    d.Kind = TShownDialog::TKind::Question;
    d.Caption = caption;
    d.Text = text;
    d.DialogType = dialogType;
    d.HelpContext = helpContext;
    d.ButtonDefs = buttons;
    Open(d);
    return Next(mrCancel);
  }
  int ShowStandardDialog(const std::string& caption, const std::string& text, int dialogType,
                         TMsgDlgButtons buttons, int helpContext) override {
    TShownDialog d;
    d.Kind = TShownDialog::TKind::Standard;
    d.Caption = caption;
    d.Text = text;
    d.DialogType = dialogType;
    d.HelpContext = helpContext;
    d.Buttons = buttons;
    Open(d);
    return Next(MessageDialogClosedResult(buttons));
  }

  // A stand-in for the card message box: installs a hook that records the
  // call here and answers from the same script (closed: the flags' default).
  void InstallCardHook() {
    SetAppMessageBoxHook([this](TAppWindowHandle, const std::string& text, const std::string& caption,
                                unsigned flags) {
      TShownDialog d;
      d.Kind = TShownDialog::TKind::Hook;
      d.Caption = caption;
      d.Text = text;
      d.Flags = flags;
      Open(d);
      return Next(MessageBoxClosedResult(flags));
    });
  }

 private:
  void Open(const TShownDialog& d) {
    Shown.push_back(d);
    // A copy: the call may clear or replace what runs while a box stands.
    if (const auto whileOpen = WhileOpen) whileOpen(d);
  }
  int Next(int closed) {
    if (Answers.empty()) return closed;
    int a = Answers.front();
    Answers.pop_front();
    return a;
  }
};

}  // namespace varnel::test
