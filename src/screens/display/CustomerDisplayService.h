#pragma once
// The only way into the customer display on a second monitor. It decides
// whether and where the display window shows (the monitor setting, at least
// two monitors, never the cashier's own), creates and frees the one window,
// hands it the cart, the payment QR and the payment-complete screen, and
// keeps the two image folders behind it: advert slides and one payment QR
// image per custom payment method. UI thread only; class-level operations.
#include <cstdint>
#include <string>
#include <vector>

#include "data/SalesTypes.h"

namespace varnel {

class TfrmCustomerDisplay;

class TCustomerDisplayService {
 public:
  static constexpr int kMaxAdImages = 10;

  // ---- monitor and window ----
  // Whether monitor n (1-based) holds the main window.
  static bool IsPosMonitor(int n);
  // A monitor the display may use: set (1-based), present, one of at least
  // two, and not the main window's.
  static bool IsDisplayMonitorUsable(int monitor);
  static void ApplyMonitorSetting();
  // The cart after a totals refresh; shows the display when a usable monitor
  // has come, releases it when it has gone.
  static void UpdateCart(const TCartLineList& lines, const TCartTotals& totals, const std::string& tableLabel);
  // Created on first use.
  static TfrmCustomerDisplay* GetDisplay();
  // The window when one exists, else nullptr.
  static TfrmCustomerDisplay* Display();
  static bool IsDisplayShown();
  // Hides and frees the window when one exists.
  static void ReleaseDisplay();
  // The window's closed event: frees it once its own handler has returned.
  static void DisplayClosed();

  // ---- payment screens ----
  static void ShowPaymentQr(const std::string& paymentMethodId, const std::string& title, int64_t amount);
  static void HidePaymentQr();
  static void SetPendingPaymentComplete(int64_t received, int64_t change);
  static void ClearPendingPaymentComplete();
  static bool HasPendingPaymentComplete();
  // Shows the pending screen on a shown display; nothing stays pending.
  static void ShowPendingPaymentComplete();

  // ---- image folders (with a trailing delimiter; never created here) ----
  static std::string GetAdsDirectory();
  static std::string GetPaymentQrDirectory();
  // The first ten PNG and JPEG files of the advert folder by name, any case.
  static void ListAdImages(std::vector<std::string>& paths);
  // Letters, digits, "-" and "_" of the id; empty: the method has no image.
  static std::string SanitizePaymentMethodId(const std::string& paymentMethodId);
  static std::string FindPaymentQrImage(const std::string& paymentMethodId);
  static void RemovePaymentQrImage(const std::string& paymentMethodId);
  // Raises "Invalid payment method id.", "Use a PNG or JPG file." or "Cannot
  // copy the file."; the earlier image stays until the new one is in place.
  static void SetPaymentQrImage(const std::string& paymentMethodId, const std::string& sourceFile);
};

}  // namespace varnel
