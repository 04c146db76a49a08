#pragma once
// Fixture of the payment window's tests: the popup fixture on the toolkit's
// database fixture, an owner form, and popups shown as plain windows.
#include <QLabel>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/AppLanguage.h"
#include "sales/payment/PaymentPopupTestSupport.h"
#include "screens/payment/untPaymentPopup.h"
#include "support/UiTestSupport.h"
#include "ui/AppForm.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"

namespace varnel::test {

class PaymentPopupWindowTest : public PaymentPopupFixture<UiDatabaseTest> {
 protected:
  void SetUp() override {
    PaymentPopupFixture<UiDatabaseTest>::SetUp();
    SetAppLang(TAppLang::English);
    owner_ = std::make_unique<TAppForm>();
    owner_->setGeometry(0, 0, 1280, 800);
  }
  void TearDown() override {
    popups_.clear();
    owner_.reset();
    SetUiTheme(TAppUiTheme::Classic, false);
    PaymentPopupFixture<UiDatabaseTest>::TearDown();
  }
  // A popup shown as a plain window, sized as for its owner.
  TfrmPaymentPopup* Show(int64_t total, TPaymentPopupOptions options = DefaultPaymentPopupOptions()) {
    auto p = std::make_unique<TfrmPaymentPopup>(owner_.get(), total, TDutchPayContext(), options, Callbacks());
    p->Model().SetReceiptModeChanged(Callbacks().OnReceiptModeChanged);
    p->ApplyPopupSize();
    p->show();
    Pump();
    popups_.push_back(std::move(p));
    return popups_.back().get();
  }
  static std::vector<std::pair<TAppUiTheme, std::string>> Looks() {
    return {{TAppUiTheme::Classic, "classic"}, {TAppUiTheme::Scoreboard, "scoreboard"},
            {TAppUiTheme::Storybook, "storybook"}};
  }
  static std::string Text(QLabel* l) { return l->text().toStdString(); }
  static std::string Text(TAppTileButton* b) { return FromQ(b->Caption()); }
  static void Shot(QWidget* w, const std::string& name) {
    Pump();
    SaveScreenshot(w, name);
  }

  std::unique_ptr<TAppForm> owner_;
  std::vector<std::unique_ptr<TfrmPaymentPopup>> popups_;
};

}  // namespace varnel::test
