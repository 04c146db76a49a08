// A terminal that is stopped on a payment's completion page: on the X
// server and in the data folder it inherits (the test's, its catalog and
// printers already there), it rings up an americano on the sales screen,
// pays 5,000 in cash through the payment window and, once the completion
// page shows, says "complete" on its standard output and waits there until
// it is stopped. Anything else it says is why it could not get there.
#include <QApplication>
#include <QFont>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "i18n/AppLanguage.h"
#include "screens/payment/untPaymentPopup.h"
#include "screens/sales/untSalesMain.h"
#include "support/ScriptedMessageDialogs.h"
#include "support/UiTestSupport.h"
#include "ui/AppCategoryButton.h"
#include "ui/AppProductCard.h"
#include "ui/ControlCompat.h"
#include "ui/QtPlatformSeams.h"

namespace {

using namespace varnel;

void Say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

TAppCategoryButton* Tab(const TfrmSalesMain& screen, const std::string& name) {
  for (TAppCategoryButton* t : screen.VisibleCategoryTabs())
    if (FromQ(t->Caption()) == name) return t;
  return nullptr;
}

TAppProductCard* Card(const TfrmSalesMain& screen, const std::string& name) {
  for (TAppProductCard* c : screen.VisibleProductCards())
    if (FromQ(c->MenuName()) == name) return c;
  return nullptr;
}

// Stays on the page, serving the screen, until the test stops the process.
[[noreturn]] void WaitToBeStopped() {
  test::PumpUntil([] { return false; }, 180000);
  Say("not stopped");
  std::_Exit(4);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QFont font("Noto Sans CJK KR");
  font.setPixelSize(13);
  QApplication::setFont(font);
  InstallQtPlatformSeams();
  SetAppLang(TAppLang::English);
  test::TScriptedMessageDialogs boxes;
  TdmDatabase::Initialize();
  TLocalMigrationRunner::Run();

  TfrmSalesMain screen(nullptr);
  screen.setGeometry(0, 0, 1024, 768);
  screen.show();
  test::Pump();
  TAppCategoryButton* coffee = Tab(screen, "Coffee");
  if (!coffee) {
    Say("no Coffee tab");
    return 1;
  }
  test::Tap(coffee);
  TAppProductCard* americano = Card(screen, "Americano");
  if (!americano) {
    Say("no Americano card");
    return 1;
  }
  test::Tap(americano);
  test::WhenModalShows<TfrmPaymentPopup>([&boxes](TfrmPaymentPopup* p) {
    test::Tap(p->FSmartCashButtons[1]);  // 5,000
    test::Tap(p->FWorkActionButton);
    test::Pump();
    if (!p->Model().Completed() || !p->FCompleteWorkPanel->isVisible()) {
      Say("no completion page" + (boxes.Shown.empty() ? std::string() : ": " + boxes.Shown.back().Text));
      std::_Exit(1);
    }
    Say("complete");
    WaitToBeStopped();
  });
  test::Tap(screen.btnPayment);
  Say("the payment window closed");
  return 2;
}
