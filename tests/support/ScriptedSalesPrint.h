/*
 * Puts both printing seams of the sales screen under a test's control through plain public fields.
 * A test sets the answers before the screen calls in and reads Shown or Calls afterwards, in call
 * order. The two classes share no state, so a preview's answer has no effect on a slip. Nothing
 * here is locked, so a test must not read the records while another thread may still be calling.
 */
#pragma once
// The sales screen's receipt preview and guest QR slips, scripted: the
// preview records what it shows and answers Print or Close from a queue
// (Print when empty); the slip service issues and prints as told. Header
// only; the screen tests link the seams.
#include <deque>
#include <string>
#include <vector>

#include "screens/sales/SalesPrintSeams.h"

namespace varnel::test {

class TScriptedReceiptPreview : public IReceiptPreview {
 public:
  // One entry for each preview of either kind. ForProfile tells which method made it; Note, Title
  // and PrinterId stay empty for a plain preview.
  struct TShown {
    std::string Text;
    std::string Note;
    std::string Title;
    std::string PrinterId;
    bool PrintAllowed = true;
    bool ForProfile = false;
    size_t Bytes = 0;
  };
  std::vector<TShown> Shown;
  // True stands for Print. With {false} queued the first ShowPreview returns false and the second
  // true; ShowPreviewForProfile takes nothing from here.
  std::deque<bool> PrintAnswers;

  bool ShowPreview(QWidget*, const std::string& previewText, const TPrintBytes& bytes) override {
    Shown.push_back({previewText, "", "", "", true, false, bytes.size()});
    if (PrintAnswers.empty()) return true;
    const bool a = PrintAnswers.front();
    PrintAnswers.pop_front();
    return a;
  }
  void ShowPreviewForProfile(QWidget*, const std::string& previewText, const std::string& note,
                             const TPrinterProfile& profile, bool printAllowed, const std::string& title,
                             const TPrintBytes& bytes) override {
    Shown.push_back({previewText, note, title, profile.PrinterId, printAllowed, true, bytes.size()});
  }
};

class TScriptedGuestQr : public IGuestQrSlipService {
 public:
  bool CanIssue = true;
  bool Issues = true;
  std::string IssueError = "The server could not process the request. (boom 500)";
  bool HasPrinter = true;
  bool Prints = true;
  std::string PrintError = "Could not print the QR order slip. Check the printer power and paper.";
  std::vector<std::string> Calls;

  bool CanIssueGuestQr() override { return CanIssue; }
  bool IssueTableQrSlip(const std::string& tableId, const std::string& tableName, std::string& error,
                        TGuestQrSlip& slip) override {
    Calls.push_back("issue " + tableId + " " + tableName);
    // Emptied before the outcome is chosen, so a refused issue leaves nothing of an earlier slip
    // with the caller.
    slip = TGuestQrSlip{};
    error = Issues ? "" : IssueError;
    if (!Issues) return false;
    slip.Url = "https://order.example/t/abc";
    slip.PreviewText = "QR ORDER - Table " + tableName;
    slip.Document = {0x1B, 0x40, 'Q', 'R'};
    slip.HasPrinter = HasPrinter;
    // A slip without a printer is still issued: the call returns true and only HasPrinter tells
    // the difference.
    if (HasPrinter) slip.Printer.PrinterId = "p-receipt";
    return true;
  }
  bool PrintTableQrSlip(const TGuestQrSlip&, std::string& error) override {
    Calls.push_back("print");
    error = Prints ? "" : PrintError;
    return Prints;
  }
};

}  // namespace varnel::test
