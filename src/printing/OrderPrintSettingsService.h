#pragma once
// Every option that decides what is printed, when and in which language, one
// app_settings row each, read straight from the table on every call (only the
// product-barcode switch is kept after its first read) with its default and range.
#include <string>

#include "i18n/AppLanguage.h"

namespace varnel {

enum class TReceiptAfterPaymentMode { Preview = 0, Auto = 1, Off = 2 };
enum class TReceiptLayoutPreset { StandardKr = 0, GlobalSimple = 1, Minimal = 2 };

struct TReceiptContentSettings {
  bool AlwaysTwoLineItems = false;
  std::string ReceiptHeaderText;
  std::string ReceiptFooterText;
};

class TOrderPrintSettingsService {
 public:
  static constexpr int kMinReceiptColumns = 24;
  static constexpr int kMaxReceiptColumns = 64;
  static constexpr int kDefaultReceiptColumns = 42;
  static constexpr int kMinReceiptCopies = 1;
  static constexpr int kMaxReceiptCopies = 9;
  static constexpr int kDefaultAutofacturaWindowDays = 30;

  static int GetReceiptColumns();
  // Raises "Receipt columns must be between 24 and 64" outside the range, writing nothing.
  static void SetReceiptColumns(int value);
  static int GetReceiptCopies();
  // Raises "Receipt copies must be between 1 and 9" outside the range, writing nothing.
  static void SetReceiptCopies(int value);

  // Derived once from the older receipt_print_enabled switch when unset, and stored.
  static TReceiptAfterPaymentMode GetReceiptAfterPaymentMode();
  // Keeps receipt_print_enabled in step (true for every mode but off).
  static void SetReceiptAfterPaymentMode(TReceiptAfterPaymentMode mode);
  static TReceiptLayoutPreset GetReceiptLayoutPreset();
  static void SetReceiptLayoutPreset(TReceiptLayoutPreset preset);
  static void GetReceiptContentSettings(TReceiptContentSettings& settings);
  static void SetReceiptContentSettings(const TReceiptContentSettings& settings);

  static bool GetReceiptBarcodeEnabled();
  static void SetReceiptBarcodeEnabled(bool value);
  static bool GetPrinterStatusCheckEnabled();
  static void SetPrinterStatusCheckEnabled(bool value);
  static bool GetCashDrawerAutoOpen();
  static void SetCashDrawerAutoOpen(bool value);
  static bool GetCashDrawerOpenOnCard();
  static void SetCashDrawerOpenOnCard(bool value);
  static bool GetKitchenPrintEnabled();
  static void SetKitchenPrintEnabled(bool value);
  // Read once per process; the setter updates the kept value.
  static bool GetProductBarcodeSaleEnabled();
  static void SetProductBarcodeSaleEnabled(bool value);
  static bool GetQuickReportEnabled();
  static void SetQuickReportEnabled(bool value);
  static bool GetQuickReportClosingStoryQr();
  static void SetQuickReportClosingStoryQr(bool value);
  // "today", "yesterday" or "this_week"; anything else is "today".
  static std::string GetQuickReportDefaultPeriod();
  static void SetQuickReportDefaultPeriod(const std::string& period);
  static bool GetInterimBillStoreHeaderEnabled();
  static void SetInterimBillStoreHeaderEnabled(bool value);

  // Canonical language codes, empty when unset or not a language code.
  static std::string GetReceiptLanguageCode();
  static void SetReceiptLanguageCode(const std::string& code);
  static std::string GetKitchenLanguageCode();
  static void SetKitchenLanguageCode(const std::string& code);
  static std::string GetQuickReportLanguageCode();
  static void SetQuickReportLanguageCode(const std::string& code);
  static std::string GetGuestQrSlipLanguageCode();
  static void SetGuestQrSlipLanguageCode(const std::string& code);
  // The language a document prints in: its own setting, else the screen
  // language (the guest QR slip falls back to the receipt language).
  static TAppLang GetReceiptLanguage();
  static TAppLang GetKitchenLanguage();
  static TAppLang GetQuickReportLanguage();
  static TAppLang GetGuestQrSlipLanguage();

  static bool GetAutofacturaEnabled();
  static void SetAutofacturaEnabled(bool value);
  // The trimmed address, or the back office's factura page when empty.
  static std::string GetAutofacturaPortalUrl();
  static void SetAutofacturaPortalUrl(const std::string& url);
  static std::string DefaultAutofacturaPortalUrl();
  // Clamped to 1..365.
  static int GetAutofacturaWindowDays();
  static void SetAutofacturaWindowDays(int days);
  static bool GetMxSuggestedTipEnabled();
  static void SetMxSuggestedTipEnabled(bool value);
  static bool GetPixQrEnabled();
  static void SetPixQrEnabled(bool value);
  static std::string GetPixKey();
  static void SetPixKey(const std::string& value);
  static std::string GetPixMerchantName();
  static void SetPixMerchantName(const std::string& value);
  static std::string GetPixMerchantCity();
  static void SetPixMerchantCity(const std::string& value);

  // Forgets the kept product-barcode switch, as a new process would.
  static void ResetForTests();
};

}  // namespace varnel
