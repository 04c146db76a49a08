/*
 * Routes message boxes and dialogs to whichever UI is installed and works out the answer a box
 * gives when it is closed without a choice. AppMessageBox tries the hook first, then
 * DefaultMessageBox, which goes to the installed dialogs or to a stderr fallback that returns the
 * closed answer at once. The hook and the dialogs pointer are shared under one mutex.
 */
#include "core/MessageBoxCompat.h"

#include <cstdio>
#include <mutex>

namespace varnel {

namespace {

// The order of preference decides, not the order of the buttons: Yes and No give mrNo. With none
// of the four present the first button counts, and no buttons at all give mrCancel.
int ClosedResultOfResults(const std::vector<int>& results) {
  for (int preferred : {mrCancel, mrNo, mrAbort, mrOk})
    for (int r : results)
      if (r == preferred) return r;
  return results.empty() ? mrCancel : results.front();
}

// Expects exactly one bit; a combination matches no case and gives mrNone.
int ModalResultOfButton(TMsgDlgButtons bit) {
  switch (bit) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrHelp;
    case mbClose: return mrClose;
    default: return mrNone;
  }
}

// Used while no UI layer is installed (tools, headless runs): nothing blocks.
class TFallbackDialogs final : public IMessageDialogs {
 public:
  int ShowMessageBox(TAppWindowHandle, const std::string& text, const std::string& caption, unsigned flags) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return MessageBoxClosedResult(flags);
  }
  int ShowQuestionDialog(const std::string& caption, const std::string& text, int, int,
                         const std::vector<TMsgDlgButtonDef>& buttons) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    std::vector<int> results;
    for (const auto& b : buttons) results.push_back(b.ModalResult);
    return ClosedResultOfResults(results);
  }
  int ShowStandardDialog(const std::string& caption, const std::string& text, int, TMsgDlgButtons buttons,
                         int) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return MessageDialogClosedResult(buttons);
  }
};

TFallbackDialogs gFallback;
std::mutex gMutex;
IMessageDialogs* gDialogs = nullptr;
TAppMessageBoxHook gHook;

}  // namespace

void SetMessageDialogs(IMessageDialogs* dialogs) {
  std::lock_guard<std::mutex> lock(gMutex);
  gDialogs = dialogs;
}

// The lock covers only the lookup, so an installed object must outlive every call made through the
// returned reference.
IMessageDialogs& MessageDialogs() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gDialogs ? *gDialogs : static_cast<IMessageDialogs&>(gFallback);
}

void SetAppMessageBoxHook(TAppMessageBoxHook hook) {
  std::lock_guard<std::mutex> lock(gMutex);
  gHook = std::move(hook);
}

bool IsAppMessageBoxHookInstalled() {
  std::lock_guard<std::mutex> lock(gMutex);
  return static_cast<bool>(gHook);
}

int AppMessageBox(TAppWindowHandle owner, const std::string& text, const std::string& caption, unsigned flags) {
  TAppMessageBoxHook hook;
  {
    // The hook is copied and then called without the lock. The mutex is not recursive, so a hook
    // that reaches MessageDialogs would otherwise deadlock, and other threads would wait as long
    // as the box is open.
    std::lock_guard<std::mutex> lock(gMutex);
    hook = gHook;
  }
  if (hook) return hook(owner, text, caption, flags);
  return DefaultMessageBox(owner, text, caption, flags);
}

// Skips the hook, so a hook can call it for the standard box without calling itself.
int DefaultMessageBox(TAppWindowHandle owner, const std::string& text, const std::string& caption, unsigned flags) {
  return MessageDialogs().ShowMessageBox(owner, text, caption, flags);
}

int MessageBoxClosedResult(unsigned flags) {
  // The mask leaves only the button set; icon and default-button bits do not affect the answer.
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}

int MessageDialogClosedResult(TMsgDlgButtons buttons) {
  std::vector<int> results;
  // Splits the set into single bits, lowest first, which also fixes the "first button" when no
  // preferred one is present.
  for (int bit = 0; bit < 32; ++bit)
    if (buttons & (1u << bit)) results.push_back(ModalResultOfButton(1u << bit));
  return ClosedResultOfResults(results);
}

}  // namespace varnel
