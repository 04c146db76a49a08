#pragma once
// How screens and services ask for another screen without knowing the main
// window: the shell installs its navigator when it is created and removes it
// when it is destroyed. Without one every request is refused (logged), so a
// screen tested on its own never reaches a window that is not there.
#include <cstdint>
#include <string>

namespace varnel {

// The screens the main window hosts, by their fixed index.
enum class TAppScreen : uint8_t {
  Sales = 0,
  Tables = 1,
  Orders = 2,
  Settings = 3,
  SalesHistory = 4,
  QuickReport = 5,
  MenuManagement = 6,
  Coupons = 7,
  TableManagement = 8,
  AiAssistant = 9,
};

// The name a screen carries in log lines ("" where it has none).
const char* AppScreenLogName(TAppScreen screen);

class IAppNavigator {
 public:
  virtual ~IAppNavigator() = default;
  // False when the screen was refused (admin password, approval gate).
  virtual bool ShowScreen(TAppScreen screen) = 0;
  virtual void ShowTablesScreenForTable(const std::string& tableId) = 0;
  virtual void ShowOrdersScreenForOrder(const std::string& orderId) = 0;
  virtual void ReturnToPreviousScreen() = 0;
  virtual TAppScreen CurrentScreen() const = 0;
  virtual void MarkTablesDirty() = 0;
  virtual void MarkOrdersDirty() = 0;
  virtual void MarkSalesCatalogDirty() = 0;
  // Settings opened at the AI integration section.
  virtual void OpenAiIntegrationSettings() = 0;
  // The AI assistant opened with a question already asked.
  virtual void OpenAiAssistantWithText(const std::string& text) = 0;
};

IAppNavigator& AppNavigator();
// nullptr restores the navigator that refuses everything.
void SetAppNavigator(IAppNavigator* navigator);

}  // namespace varnel
