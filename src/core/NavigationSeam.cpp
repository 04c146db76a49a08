/*
 * Holds the one navigator that screens and services reach through AppNavigator. SetAppNavigator
 * swaps an atomic pointer; while it is null, callers get a stand-by object that logs requests to
 * open a screen and silently ignores the rest. Callers therefore need no null check.
 */
#include "core/NavigationSeam.h"

#include <atomic>

#include "core/AppLog.h"

namespace varnel {

const char* AppScreenLogName(TAppScreen screen) {
  switch (screen) {
    case TAppScreen::Sales: return "sales";
    case TAppScreen::Tables: return "tables";
    case TAppScreen::Orders: return "orders";
    case TAppScreen::Settings: return "settings";
    case TAppScreen::SalesHistory: return "history";
    case TAppScreen::QuickReport: return "quick-report";
    case TAppScreen::MenuManagement: return "menu";
    case TAppScreen::Coupons: return "";
    case TAppScreen::TableManagement: return "table-mgmt";
    case TAppScreen::AiAssistant: return "ai";
  }
  // Reached only by a value outside the enumeration, such as one cast from a bad index.
  return "";
}

namespace {

class TNoNavigator final : public IAppNavigator {
 public:
  bool ShowScreen(TAppScreen screen) override {
    Refuse("ShowScreen", static_cast<int>(screen));
    return false;
  }
  void ShowTablesScreenForTable(const std::string&) override { Refuse("ShowTablesScreenForTable", 1); }
  void ShowOrdersScreenForOrder(const std::string&) override { Refuse("ShowOrdersScreenForOrder", 2); }
  void ReturnToPreviousScreen() override {}
  TAppScreen CurrentScreen() const override { return TAppScreen::Sales; }
  void MarkTablesDirty() override {}
  void MarkOrdersDirty() override {}
  void MarkSalesCatalogDirty() override {}
  void OpenAiIntegrationSettings() override { Refuse("OpenAiIntegrationSettings", 3); }
  void OpenAiAssistantWithText(const std::string&) override { Refuse("OpenAiAssistantWithText", 9); }

 private:
  // The numbers passed in are TAppScreen indexes: 1 tables, 2 orders, 3 settings, 9 the assistant.
  static void Refuse(const char* what, int screen) {
    LogLine(std::string("Navigation: no main window, ") + what + " screen=" + std::to_string(screen));
  }
};

TNoNavigator gNone;
std::atomic<IAppNavigator*> gNavigator{nullptr};

}  // namespace

IAppNavigator& AppNavigator() {
  // Loaded once, so the test and the use see the same pointer. The navigator is not owned and must
  // be uninstalled before it is destroyed.
  IAppNavigator* n = gNavigator.load();
  return n ? *n : gNone;
}

void SetAppNavigator(IAppNavigator* navigator) { gNavigator.store(navigator); }

}  // namespace varnel
