#pragma once
// Which store, terminal and installation the program runs as; the business
// date; the store information; the store currency; and the typed store and
// terminal settings. Stateless: every value is read from the database when
// asked (only the three identifiers are constants).
//
// Sources: StoreContextService.cpp (identity, start-up context, business
// date, store information), StoreCurrency.cpp (currency profile and push),
// StoreSettings.cpp (typed settings).
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TStoreInfo {
  std::string StoreName;
  std::string BizNo;
  std::string OwnerName;
  std::string Phone;
  std::string AddressLine1;
};

struct TStoreCurrencyProfile {
  std::string CurrencyCode;
  int MinorUnit = 0;
  int DisplayDecimals = 0;
};

class TStoreContextService {
 public:
  // ---- identity and start-up ----
  static std::string GetStoreId();     // "local-default-store"
  static std::string GetTerminalId();  // "local-default-terminal"
  static std::string GetTerminalCode();  // "01"
  static std::string GetAppInstanceId();  // "local-default-app"
  static std::string GetStoreCode();      // "00001"
  // Creates and repairs the default rows; one write, rolled back on failure.
  static void EnsureDefaultContext();
  static std::string GetLocalDeviceName();
  static bool IsMasterTerminal();
  static int GetBusinessDayCutoffHour();
  // "yyyymmdd" of now, the day before while the local time is before the cut-off hour.
  static std::string GetBusinessDate();
  static TStoreInfo GetStoreInfo();
  // Saves the five store texts as passed; returns the display decimals.
  static int UpdateStoreInfo(const TStoreInfo& info);
  static int CountActiveTableOrders();
  // The stored text exactly ('' without a row); bypasses the settings cache.
  static std::string ReadSetting(const std::string& key);
  static void InsertSettingIfMissing(const std::string& key, const std::string& value, const std::string& valueType,
                                     const std::string& updatedAt);

  // ---- store currency ----
  static std::vector<std::string> GetSupportedCurrencies();
  static std::string GetCurrencyCode();
  static int GetCurrencyMinorUnit();
  static int GetCurrencyDisplayDecimals();
  static TStoreCurrencyProfile GetCurrencyProfile();
  // Raises "Unsupported store currency: %s" for a code outside the store currencies.
  static TStoreCurrencyProfile BuildCurrencyProfile(const std::string& currencyCode, int requestedDecimals);
  static void SaveStoreProfile(const TStoreInfo& info, const std::string& currencyCode, int requestedDecimals,
                               bool pushToServer, TStoreCurrencyProfile& profile);
  static void EnsureCurrencyModel();
  // Hands the current profile to the push worker when signed in and not a sub terminal.
  static void TryPushCurrencyToServer();
  // The request body: {"currencyCode":..,"currencyMinorUnit":..,"currencyDisplayDecimals":..}.
  static std::string BuildCurrencyPushBody(const TStoreCurrencyProfile& profile);

  // ---- typed settings ----
  static bool IsSalesMenuImagesEnabled();
  static void SetSalesMenuImagesEnabled(bool value);
  static bool IsPointAccrualEnabled();
  static void SetPointAccrualEnabled(bool value);
  static int64_t GetPointAccrualRateBp();
  static void SetPointAccrualRateBp(int64_t value);
  static bool IsSalesKeypadEnabled();
  static void SetSalesKeypadEnabled(bool value);
  static bool IsDiagAutoIncidentEnabled();
  static void SetDiagAutoIncidentEnabled(bool value);
  static std::string GetShellDisplayMode();
  static void SetShellDisplayMode(const std::string& value);
  static std::string GetStartupScreen();
  static void SetStartupScreen(const std::string& value);
  static std::string GetUiShellMode();
  static bool IsQrDeskShellMode();
  static void SetUiShellMode(const std::string& value);
  static bool IsWebOrderHallSnapshotPublished();
  static void SetWebOrderHallSnapshotPublished(bool value);
  static int GetServiceChargeRateBp();
  static void SetServiceChargeRateBp(int value);
  static bool IsReceiptTaxBranchEnabled();
  static void SetReceiptTaxBranchEnabled(bool value);
  static bool IsGuestCountPromptEnabled();
  static void SetGuestCountPromptEnabled(bool value);
  static bool IsGuestCountRequired();
  static void SetGuestCountRequired(bool value);
  static bool IsEmployeeFeatureEnabled();
  static void SetEmployeeFeatureEnabled(bool value);
  static int GetCustomerDisplayMonitor();
  static void SetCustomerDisplayMonitor(int value);
  static int GetMainPosMonitor();
  static void SetMainPosMonitor(int value);
  static int GetTotalRoundingUnit();
  static void SetTotalRoundingUnit(int value);

 private:
  static void EnsureAppInstance(const std::string& now, const std::string& deviceName);
  static void EnsureDefaultStoreProfile(const std::string& now);
  static void EnsureDefaultTerminal(const std::string& now, const std::string& deviceName);
  static void SeedStarterCatalog(const std::string& now);
};

}  // namespace varnel
