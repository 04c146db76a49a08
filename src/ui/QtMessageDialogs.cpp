/*
 * Turns toolkit-style message requests into modal QMessageBox dialogs and returns the outcome as
 * an integer result. Each entry point builds a box, pairs the added buttons with their results and
 * works out what closing the box should give. A shared runner then sets the default and escape
 * buttons, blocks until the box is done and maps the clicked button back to its result. One
 * instance, held in this file, is registered with the core on install and withdrawn on uninstall.
 */
#include "ui/QtMessageDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

#include <memory>
#include <utility>

namespace varnel {

namespace {

// The length is passed on, so a NUL inside the string does not cut the text short.
QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A modal widget comes before the active window, so a box opened from a dialog is parented to that
// dialog. The result is null when neither exists, and the box then has no parent.
QWidget* ActiveParent() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  return w;
}

// The platform's standard button for a modal result, if any.
QMessageBox::StandardButton StandardOfResult(int result) {
  switch (result) {
    case mrOk: return QMessageBox::Ok;
    case mrCancel: return QMessageBox::Cancel;
    case mrAbort: return QMessageBox::Abort;
    case mrRetry: return QMessageBox::Retry;
    case mrIgnore: return QMessageBox::Ignore;
    case mrYes: return QMessageBox::Yes;
    case mrNo: return QMessageBox::No;
    case mrClose: return QMessageBox::Close;
    case mrHelp: return QMessageBox::Help;
    case mrNoToAll: return QMessageBox::NoToAll;
    case mrYesToAll: return QMessageBox::YesToAll;
    // mrAll ends up here too; ShowStandardDialog takes NoButton as the sign to make that button
    // itself.
    default: return QMessageBox::NoButton;
  }
}

// Default button as the toolkit picks it: OK, else Yes, else Retry, else the first.
int DefaultResultOf(const std::vector<int>& results) {
  // Preference is the outer loop, so it beats button order: {mrCancel, mrRetry, mrYes} gives
  // mrYes, not mrRetry.
  for (int preferred : {mrOk, mrYes, mrRetry})
    for (int r : results)
      if (r == preferred) return r;
  // An empty list must be caught here, because front() on an empty vector is undefined.
  return results.empty() ? mrNone : results.front();
}

// Runs a box whose buttons carry their result; closing it gives closedResult.
int RunBox(QMessageBox& box, const std::vector<std::pair<QAbstractButton*, int>>& buttons, int closedResult) {
  std::vector<int> results;
  for (const auto& b : buttons) results.push_back(b.second);
  int def = DefaultResultOf(results);
  for (const auto& b : buttons) {
    // If several buttons share the default result, the last of them becomes the default button.
    if (b.second == def) {
      if (auto* push = qobject_cast<QPushButton*>(b.first)) box.setDefaultButton(push);
    }
    // This takes effect only when a button carries closedResult; otherwise the choice of an escape
    // button is left to QMessageBox.
    if (b.second == closedResult) box.setEscapeButton(b.first);
  }
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& b : buttons)
    if (b.first == clicked) return b.second;
  // Reached when the box ended without one of the listed buttons being clicked.
  return closedResult;
}

// Owns the instance. The core is handed only the raw pointer, so the object has to outlive its
// registration.
std::unique_ptr<TQtMessageDialogs> gInstalled;

}  // namespace

QMessageBox::Icon IconOfDialogType(int dialogType) {
  switch (dialogType) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

QMessageBox::Icon IconOfMessageBoxFlags(unsigned flags) {
  // The icon bits form one field and are compared as a whole. In the Win32 numbering a warning
  // (0x30) contains the bits of both error (0x10) and question (0x20), so testing single bits
  // would mix them up.
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int TQtMessageDialogs::ShowMessageBox(TAppWindowHandle owner, const std::string& text, const std::string& caption,
                                      unsigned flags) {
  // The cast is unchecked, so a non-null owner must really be a QWidget.
  QMessageBox box(IconOfMessageBoxFlags(flags), ToQ(caption), ToQ(text), QMessageBox::NoButton,
                  owner ? static_cast<QWidget*>(owner) : ActiveParent());
  std::vector<int> ids;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: ids = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: ids = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: ids = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: ids = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: ids = {IDRETRY, IDCANCEL}; break;
    default: ids = {IDOK}; break;
  }
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  // The ids go through a switch over modal results, which relies on IDOK and mrOk, and the other
  // pairs, having equal numbers.
  for (int id : ids) buttons.emplace_back(box.addButton(StandardOfResult(id)), id);
  return RunBox(box, buttons, MessageBoxClosedResult(flags));
}

int TQtMessageDialogs::ShowQuestionDialog(const std::string& caption, const std::string& text, int dialogType,
                                          int /*helpContext*/, const std::vector<TMsgDlgButtonDef>& defs) {
  QMessageBox box(IconOfDialogType(dialogType), ToQ(caption), ToQ(text), QMessageBox::NoButton, ActiveParent());
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  std::vector<int> results;
  for (const auto& def : defs) {
    // One role for all keeps the caller's order from left to right.
    buttons.emplace_back(box.addButton(ToQ(def.Caption), QMessageBox::ActionRole), def.ModalResult);
    results.push_back(def.ModalResult);
  }
  // Closing the dialog gives Cancel, as for any modal form of the toolkit,
  // unless a button offers a better way out.
  int closed = mrCancel;
  // The first match in this order wins: Yes and No give mrNo, while Yes and Retry match nothing
  // and keep mrCancel, although no button carries it.
  for (int preferred : {mrCancel, mrNo, mrOk}) {
    bool found = false;
    for (int r : results)
      if (r == preferred) found = true;
    if (found) {
      closed = preferred;
      break;
    }
  }
  return RunBox(box, buttons, closed);
}

int TQtMessageDialogs::ShowStandardDialog(const std::string& caption, const std::string& text, int dialogType,
                                          TMsgDlgButtons set, int /*helpContext*/) {
  QMessageBox box(IconOfDialogType(dialogType), ToQ(caption), ToQ(text), QMessageBox::NoButton, ActiveParent());
  // The set is only a bit mask without an order, so this table decides the order in which buttons
  // are added.
  static const std::pair<TMsgDlgButtons, int> kOrder[] = {
      {mbYes, mrYes},       {mbNo, mrNo},           {mbOK, mrOk},       {mbCancel, mrCancel},
      {mbAbort, mrAbort},   {mbRetry, mrRetry},     {mbIgnore, mrIgnore}, {mbAll, mrAll},
      {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}, {mbHelp, mrHelp}, {mbClose, mrClose}};
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  for (const auto& [bit, result] : kOrder) {
    if (!(set & bit)) continue;
    QMessageBox::StandardButton standard = StandardOfResult(result);
    QAbstractButton* button = standard != QMessageBox::NoButton
                                  ? static_cast<QAbstractButton*>(box.addButton(standard))
                                  : static_cast<QAbstractButton*>(box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole));
    buttons.emplace_back(button, result);
  }
  // An empty set still gets an OK button, so the user has something to press.
  if (buttons.empty()) buttons.emplace_back(box.addButton(QMessageBox::Ok), mrOk);
  return RunBox(box, buttons, MessageDialogClosedResult(set));
}

void InstallQtMessageDialogs() {
  // A repeated call keeps the existing object and merely registers it again.
  if (!gInstalled) gInstalled = std::make_unique<TQtMessageDialogs>();
  SetMessageDialogs(gInstalled.get());
}

void UninstallQtMessageDialogs() {
  // Unregister first: after reset() the core would otherwise hold a dangling pointer.
  SetMessageDialogs(nullptr);
  gInstalled.reset();
}

}  // namespace varnel
