#pragma once
// The rules the printer settings apply before a printer profile is stored:
// the connection check, the one receipt printer, kitchen printers added and
// renamed, and the display label of a text encoding. Every refusal is a
// std::runtime_error with the localised text; nothing is stored then.
#include <string>

#include "printing/PrinterTypes.h"

namespace varnel {

class TPrinterSettingsService {
 public:
  static void ValidateConnectionTarget(const TPrinterConnectionConfig& connection);
  // Creates the receipt profile when there is none; otherwise only the
  // connection and updated_at change.
  static void SaveReceiptPrinter(const TPrinterConnectionConfig& connection);
  // New (empty PrinterId) or existing; the stored profile comes back.
  static void AddKitchenPrinter(TPrinterProfile& profile);
  // Only the name and the enabled flag change.
  static void UpdateKitchenPrinter(TPrinterProfile& profile);
  static void GetEncodingLabel(const std::string& encodingCode, std::string& label);
};

}  // namespace varnel
