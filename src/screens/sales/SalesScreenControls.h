#pragma once
// Small pieces the sales screen's frames build their labels and panels from.
#include <QLabel>
#include <QWidget>

#include <exception>
#include <string>

#include "ui/AppColor.h"
#include "ui/TextHelpers.h"

namespace varnel {


// The screen's message boxes: a refusal, a notice, a question (true for Yes).
void ShowSalesWarning(const std::string& text);
void ShowSalesNotice(const std::string& text);
bool AskSalesQuestion(const std::string& text);

// The texts the screen's payments share.
std::string SalesNoItemsText();
std::string SalesInvalidMethodText();
std::string SalesPaymentErrorText(const std::string& detail);
std::string SalesCardNotSavedText();
std::string SalesCardSaveNotStartedText();
// What went wrong, without the charged-card notice the sale flow already put
// around it: for the cashier (a database refusal as the program's sentence),
// and for the incident report (the failure's own text).
std::string SalesFailureCause(const std::exception& e);
std::string SalesIncidentCause(const std::exception& e);

// The hourglass while the hub, a printer or the kitchen works; taps made
// meanwhile are dropped so they do not land on the next screen.
class TSalesWaitCursor {
 public:
  TSalesWaitCursor();
  ~TSalesWaitCursor();
  TSalesWaitCursor(const TSalesWaitCursor&) = delete;
  TSalesWaitCursor& operator=(const TSalesWaitCursor&) = delete;
};

}  // namespace varnel
