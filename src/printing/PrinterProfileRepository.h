#pragma once
// The printer_profiles table: the receipt printer and the kitchen printers.
// Readers give an empty record or list when there is no row (or no database
// yet) and let database errors through; writers roll back what they started
// and re-raise.
#include <string>
#include <vector>

#include "printing/PrinterTypes.h"

namespace varnel {

class TPrinterProfileRepository {
 public:
  static std::vector<TPrinterProfile> ListAll();
  static std::vector<TPrinterProfile> ListKitchenPrinters();
  static void GetReceiptPrinter(TPrinterProfile& profile);
  static void GetById(const std::string& printerId, TPrinterProfile& profile);
  // The first enabled kitchen printer whose connection is configured.
  static bool FindFirstUsableKitchenPrinter(TPrinterProfile& profile);
  // The same among the kitchen printers with this code (ASCII case-insensitive).
  static bool FindUsableKitchenPrinterByCode(const std::string& code, TPrinterProfile& profile);
  // Inserts or updates every member but the encoding, the status flag and created_at.
  static void Upsert(const TPrinterProfile& profile);
  static void SetTextEncoding(const std::string& printerId, const std::string& encodingCode);
  // Marks the printer as one that cannot report its status (or not).
  static void SetCannotReportStatus(const std::string& printerId, bool cannot);
  // Its route rules go with it.
  static void Delete(const std::string& printerId);
};

}  // namespace varnel
