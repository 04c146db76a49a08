/*
 * Owns the one customer window through g_display and decides on each call whether it may exist.
 * ApplyMonitorSetting and UpdateCart read the monitor setting afresh and create, place or release
 * the window; the payment calls act on a window that already exists and never create one. A
 * finished payment waits in module variables until ShowPendingPaymentComplete hands it over. The
 * image functions work on files alone and need no window.
 */
#include "screens/display/CustomerDisplayService.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "core/PathUtils.h"
#include "core/PlatformSeams.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/WholeFile.h"
#include "screens/display/untCustomerDisplay.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

// Module state; UI thread only.
TfrmCustomerDisplay* g_display = nullptr;
// The flag, not the amounts, says whether something is pending, since a payment can have zero
// change. The three are set and cleared together.
bool g_pendingComplete = false;
int64_t g_pendingReceived = 0;
int64_t g_pendingChange = 0;

// Ends with a delimiter, as the folder getters do, so callers append a name directly.
std::string DataFolder() { return IncludeTrailingPathDelimiter(GetUserDataBase()) + "VarnelAI" + PathDelim; }

bool IsShown() { return g_display && g_display->isVisible(); }

std::string LowerExtension(const std::string& path) { return LowerAscii(fs::path(path).extension().string()); }

// The error_code overload doesn't throw: a missing file or a failed delete passes silently, so
// callers need no check first.
void DeleteIfThere(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

// ---- monitor and window --------------------------------------------------------------

bool TCustomerDisplayService::IsPosMonitor(int n) {
  const int count = static_cast<int>(GetMonitors().size());
  QWidget* main = ApplicationMainForm();
  // Without a main window the answer is false, so the cashier's monitor can't be ruled out at that
  // moment.
  if (n < 1 || n > count || !main) return false;
  return MonitorIndexOf(main) == n - 1;
}

bool TCustomerDisplayService::IsDisplayMonitorUsable(int monitor) {
  const int count = static_cast<int>(GetMonitors().size());
  // Setting 0 means no display. With two monitors and the main window on the first, 2 passes while
  // 1 and 3 fail.
  return monitor >= 1 && count >= 2 && count >= monitor && !IsPosMonitor(monitor);
}

void TCustomerDisplayService::ApplyMonitorSetting() {
  const int n = TStoreContextService::GetCustomerDisplayMonitor();
  if (!IsDisplayMonitorUsable(n)) {
    ReleaseDisplay();
    return;
  }
  // Places the window even when it is already visible, so a changed setting moves it. Settings
  // count from 1, ShowOnMonitor from 0.
  GetDisplay()->ShowOnMonitor(n - 1);
}

void TCustomerDisplayService::UpdateCart(const TCartLineList& lines, const TCartTotals& totals,
                                         const std::string& tableLabel) {
  const int n = TStoreContextService::GetCustomerDisplayMonitor();
  if (!IsDisplayMonitorUsable(n)) {
    ReleaseDisplay();
    return;
  }
  TfrmCustomerDisplay* display = GetDisplay();
  // A visible window is left where it is, so a cart refresh doesn't set its geometry and raise it
  // again each time.
  if (!display->isVisible()) display->ShowOnMonitor(n - 1);
  display->UpdateCart(&lines, totals, tableLabel);
}

TfrmCustomerDisplay* TCustomerDisplayService::GetDisplay() {
  if (g_display) return g_display;
  g_display = new TfrmCustomerDisplay(nullptr);
  g_display->OnClosed = [] { DisplayClosed(); };
  g_display->ApplyTexts();
  // Gone with the event loop rather than in a static destructor after it.
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, g_display, [] { ReleaseDisplay(); });
  return g_display;
}

TfrmCustomerDisplay* TCustomerDisplayService::Display() { return g_display; }

bool TCustomerDisplayService::IsDisplayShown() { return IsShown(); }

void TCustomerDisplayService::ReleaseDisplay() {
  if (!g_display) return;
  TfrmCustomerDisplay* display = g_display;
  // Cleared before the window is hidden and deleted, so code that runs during either step finds no
  // display rather than one half gone.
  g_display = nullptr;
  display->hide();
  delete display;
}

void TCustomerDisplayService::DisplayClosed() {
  // The window calls this from inside CloseDisplay; deleting it here would destroy the object
  // whose method is still running. A release in between does no harm, as ReleaseDisplay returns on
  // null.
  UiDispatcher().Post([] { ReleaseDisplay(); });
}

// ---- payment screens ----------------------------------------------------------------

void TCustomerDisplayService::ShowPaymentQr(const std::string& paymentMethodId, const std::string& title,
                                            int64_t amount) {
  if (!IsShown()) return;
  const std::string path = FindPaymentQrImage(paymentMethodId);
  if (!path.empty())
    g_display->ShowAmountDue(path, title, amount);
  else
    g_display->ClearAmountDue();
}

void TCustomerDisplayService::HidePaymentQr() {
  if (g_display) g_display->ClearAmountDue();
}

void TCustomerDisplayService::SetPendingPaymentComplete(int64_t received, int64_t change) {
  g_pendingComplete = true;
  g_pendingReceived = received;
  g_pendingChange = change;
}

void TCustomerDisplayService::ClearPendingPaymentComplete() {
  g_pendingComplete = false;
  g_pendingReceived = 0;
  g_pendingChange = 0;
}

bool TCustomerDisplayService::HasPendingPaymentComplete() { return g_pendingComplete; }

void TCustomerDisplayService::ShowPendingPaymentComplete() {
  if (g_pendingComplete && IsShown()) g_display->ShowPaymentComplete(g_pendingReceived, g_pendingChange);
  // Cleared even when no display was shown, so an old payment can't appear when the display is
  // opened later.
  ClearPendingPaymentComplete();
}

// ---- image folders ------------------------------------------------------------------

std::string TCustomerDisplayService::GetAdsDirectory() { return DataFolder() + "customer-display-ads" + PathDelim; }

std::string TCustomerDisplayService::GetPaymentQrDirectory() {
  return DataFolder() + "customer-display-qr" + PathDelim;
}

void TCustomerDisplayService::ListAdImages(std::vector<std::string>& paths) {
  paths.clear();
  const std::string folder = GetAdsDirectory();
  if (!DirectoryExists(folder)) return;
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that can't be opened or read further ends the loop without an exception; the names
  // found so far are still used.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind)) continue;
    const std::string name = it->path().filename().string();
    const std::string ext = LowerExtension(name);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png") names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    // Names equal but for case fall back to a plain compare, which gives them a fixed order.
    return la != lb ? la < lb : a < b;
  });
  // Cut after sorting, so the ten kept are the first by name and not the first the folder happened
  // to return.
  if (names.size() > static_cast<size_t>(kMaxAdImages)) names.resize(kMaxAdImages);
  for (const std::string& name : names) paths.push_back(folder + name);
}

std::string TCustomerDisplayService::SanitizePaymentMethodId(const std::string& paymentMethodId) {
  std::string id;
  for (char c : paymentMethodId) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_';
    // Dots and path separators are dropped, so the id adds no folder step to the path: "../my pay"
    // becomes "mypay".
    if (keep) id += c;
  }
  return id;
}

std::string TCustomerDisplayService::FindPaymentQrImage(const std::string& paymentMethodId) {
  const std::string id = SanitizePaymentMethodId(paymentMethodId);
  if (id.empty()) return {};
  const std::string base = GetPaymentQrDirectory() + id;
  // The PNG wins when both files exist.
  for (const char* ext : {".png", ".jpg"})
    if (FileExists(base + ext)) return base + ext;
  return {};
}

void TCustomerDisplayService::RemovePaymentQrImage(const std::string& paymentMethodId) {
  const std::string id = SanitizePaymentMethodId(paymentMethodId);
  if (id.empty()) return;
  const std::string base = GetPaymentQrDirectory() + id;
  for (const char* ext : {".png", ".jpg"}) DeleteIfThere(base + ext);
}

void TCustomerDisplayService::SetPaymentQrImage(const std::string& paymentMethodId, const std::string& sourceFile) {
  const std::string id = SanitizePaymentMethodId(paymentMethodId);
  if (id.empty()) throw std::runtime_error("Invalid payment method id.");
  std::string ext = LowerExtension(sourceFile);
  // Stored as .jpg because the find and remove functions look for .png and .jpg alone.
  if (ext == ".jpeg") ext = ".jpg";
  if (ext != ".png" && ext != ".jpg") throw std::runtime_error("Use a PNG or JPG file.");
  const std::string folder = GetPaymentQrDirectory();
  ForceDirectories(folder);
  // The new image is written whole and replaces the old one in one step, so
  // a copy that fails leaves the method with the image it had.
  const std::string target = folder + id + ext;
  try {
    CopyFileWhole(sourceFile, target);
  } catch (const std::exception&) {
    throw std::runtime_error("Cannot copy the file.");
  }
  // Runs after the copy has succeeded. An old PNG left beside a new JPG would still be found first
  // by FindPaymentQrImage.
  DeleteIfThere(folder + id + (ext == ".png" ? ".jpg" : ".png"));
}

}  // namespace varnel
