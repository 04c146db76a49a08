#pragma once
// STAND-INS, to be deleted when the printing core and the print pool land:
// the printer profile record and its receipt-printer read, the two drawer
// settings, the drawer-kick bytes, direct printing with its last error, and
// the pool's drawer pulse and pending-job check. Each keeps the name and the
// signature of the real one and does the least its callers rely on; nothing
// else in the program may grow on these.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

using TPrintBytes = std::vector<uint8_t>;

// One printer_profiles row; an empty record (blank printer id) is "no printer".
struct TPrinterProfile {
  std::string printer_id;
  std::string printer_role;
  std::string profile_code;
  std::string display_name;
  std::string connection_type;  // "tcp", "com" or "win"
  std::string connection_value1;
  std::string connection_value2;
  int32_t paper_width_mm = 0;
  bool is_enabled = false;
  int32_t sort_order = 0;
  std::string station_code;
  std::string fallback_printer_id;
  std::string text_encoding;
  std::string created_at;
  std::string updated_at;
};

class TPrinterProfileRepository {
 public:
  // The first receipt printer by sort order, then age; cleared when there is none.
  static void GetReceiptPrinter(TPrinterProfile& profile);
};

class TOrderPrintSettingsService {
 public:
  // Both off unless switched on.
  static bool GetCashDrawerAutoOpen();
  static bool GetCashDrawerOpenOnCard();
};

class TAppEscPosBuilder {
 public:
  // ESC p 0 25 250.
  static TPrintBytes DrawerPulseBytes();
};

class TAppPrinterManager {
 public:
  // Sends the bytes at once; false with the reason in GetLastError. Only the
  // raw TCP and the spooler transports are here; the status check is ignored.
  static bool PrintProfile(const TPrinterProfile& profile, const TPrintBytes& bytes, bool checkStatus);
  static void GetLastError(std::string& text);
};

class TPrintPoolService {
 public:
  // Queues one "drawer" job for a usable printer (id and first connection
  // value set, enabled); a worker sends it later.
  static bool EnqueueDrawerPulse(const TPrinterProfile& profile, const std::string& reference);
  // A queued or running kitchen ticket of the reference (this pool has none).
  static bool HasPendingJob(const std::string& reference);
  // Waits up to the time-out for the queue to empty; the jobs still pending.
  static int WaitForPendingJobs(int timeoutMs);
  static void Shutdown();
};

}  // namespace varnel
