#pragma once
// The program's message-box entry points, free of any toolkit: one hook that
// the card message box installs, the system-style box behind a provider that
// the UI layer installs at start-up, and the toolkit's two dialogs behind the
// same provider so that core code and tests never block on a real window.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnel {

using TAppWindowHandle = void*;

// Button identifiers, numbered as the Windows message box numbers them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Message-box flags: buttons in the low four bits, the icon in bits 4 to 7.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_RETRYCANCEL = 0x05;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_TYPEMASK = 0x0F;
constexpr unsigned MB_ICONMASK = 0xF0;

// Message-dialog types as callers pass them.
constexpr int mtWarning = 0;
constexpr int mtError = 1;
constexpr int mtInformation = 2;
constexpr int mtConfirmation = 3;
constexpr int mtCustom = 4;

// Message-dialog button sets: one bit per button.
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYes = 1u << 0;
constexpr TMsgDlgButtons mbNo = 1u << 1;
constexpr TMsgDlgButtons mbOK = 1u << 2;
constexpr TMsgDlgButtons mbCancel = 1u << 3;
constexpr TMsgDlgButtons mbAbort = 1u << 4;
constexpr TMsgDlgButtons mbRetry = 1u << 5;
constexpr TMsgDlgButtons mbIgnore = 1u << 6;
constexpr TMsgDlgButtons mbAll = 1u << 7;
constexpr TMsgDlgButtons mbNoToAll = 1u << 8;
constexpr TMsgDlgButtons mbYesToAll = 1u << 9;
constexpr TMsgDlgButtons mbHelp = 1u << 10;
constexpr TMsgDlgButtons mbClose = 1u << 11;

constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// Modal results; 1 to 7 equal the button identifiers above.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;
constexpr int mrHelp = 9;
constexpr int mrAll = 12;
constexpr int mrNoToAll = 13;
constexpr int mrYesToAll = 14;

// One button of the question dialog: the result it gives and its caption
// ("&" marks the keyboard accelerator).
struct TMsgDlgButtonDef {
  int ModalResult = mrNone;
  std::string Caption;
  bool operator==(const TMsgDlgButtonDef&) const = default;
};

// What the UI layer shows; tests install a scripted one.
class IMessageDialogs {
 public:
  virtual ~IMessageDialogs() = default;
  // The system-style message box; returns a button identifier.
  virtual int ShowMessageBox(TAppWindowHandle owner, const std::string& text, const std::string& caption,
                             unsigned flags) = 0;
  // The toolkit's question dialog with the caller's buttons, left to right;
  // returns the modal result of the pressed button.
  virtual int ShowQuestionDialog(const std::string& caption, const std::string& text, int dialogType,
                                 int helpContext, const std::vector<TMsgDlgButtonDef>& buttons) = 0;
  // The toolkit's standard message dialog with its own button captions.
  virtual int ShowStandardDialog(const std::string& caption, const std::string& text, int dialogType,
                                 TMsgDlgButtons buttons, int helpContext) = 0;
};

// Not owned; nullptr restores the fallback, which writes the message to the
// standard error stream and answers as if the box were closed.
void SetMessageDialogs(IMessageDialogs* dialogs);
IMessageDialogs& MessageDialogs();

// The message-box hook: empty until the card message box installs itself.
using TAppMessageBoxHook =
    std::function<int(TAppWindowHandle owner, const std::string& text, const std::string& caption, unsigned flags)>;
void SetAppMessageBoxHook(TAppMessageBoxHook hook);
bool IsAppMessageBoxHookInstalled();

// The hook when installed, else DefaultMessageBox.
int AppMessageBox(TAppWindowHandle owner, const std::string& text, const std::string& caption, unsigned flags);
// The system-style box, also for code that runs before the main window exists.
int DefaultMessageBox(TAppWindowHandle owner, const std::string& text, const std::string& caption, unsigned flags);

// What a box of these flags answers when it is closed without a button.
int MessageBoxClosedResult(unsigned flags);
// What the toolkit's dialogs answer when closed without a button: Cancel,
// else No, else Abort, else OK, else the first button of the set.
int MessageDialogClosedResult(TMsgDlgButtons buttons);

}  // namespace varnel
