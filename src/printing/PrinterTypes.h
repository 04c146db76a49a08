#pragma once
// The printer records shared by printing: a stored printer profile, the
// connection it is reached by, the request a transport prints to and a route rule.
#include <cstdint>
#include <string>

namespace varnel {

// One printer_profiles row. An empty record (empty PrinterId) means "no printer".
struct TPrinterProfile {
  std::string PrinterId;
  std::string PrinterRole;  // "receipt" or "kitchen"
  std::string ProfileCode;  // "receipt_main"; kitchen codes named by menus and categories
  std::string DisplayName;
  std::string ConnectionType;    // "tcp", "com" or "win"
  std::string ConnectionValue1;  // host, port name or printer name
  std::string ConnectionValue2;  // TCP port or baud rate
  int32_t PaperWidthMm = 0;
  bool IsEnabled = false;
  int32_t SortOrder = 0;
  std::string StationCode;
  std::string FallbackPrinterId;
  std::string TextEncoding;  // an encoding code; "cp949" by default
  // The printer cannot answer status requests: its jobs count as sent once
  // written, never as confirmed (off by default).
  bool CannotReportStatus = false;
  std::string CreatedAt;
  std::string UpdatedAt;
};

// What a print job was for, kept with it should it fail, so that the staff
// can tell one failed ticket from another: the table of its order (the name
// as stored), the order's receipt number, and the first of its items.
// Empty for a job of no order (a drawer pulse, a test page).
struct TPrintJobSummary {
  std::string TableName;
  std::string OrderNo;
  std::string Items;      // "Americano x2, Cappuccino"
  int32_t MoreItems = 0;  // the lines after them
};

struct TPrinterConnectionConfig {
  std::string ConnectionType;
  std::string ConnectionValue1;
  std::string ConnectionValue2;
};

// What a transport prints to, built from a profile.
struct TPrinterSetting {
  std::string ConnectionType;
  std::string ConnectionValue1;
  std::string ConnectionValue2;
  int32_t PaperWidthMm = 0;
  bool Enabled = false;
  std::string StationCode;
  bool CannotReportStatus = false;
};

struct TPrinterRouteRule {
  std::string RouteId;
  std::string PrinterId;
  std::string RouteType;
  std::string RouteKey;
  int32_t Priority = 0;
  bool IsEnabled = false;
  std::string CreatedAt;
  std::string UpdatedAt;
};

// Whether the connection names enough to reach a printer.
bool IsPrinterConnectionConfigured(const TPrinterConnectionConfig& connection);
// The display name of a connection type; anything but "tcp" and "win" is the COM port.
std::string PrinterConnectionTypeLabel(const std::string& connectionType);

TPrinterSetting PrinterSettingOf(const TPrinterProfile& profile);
TPrinterConnectionConfig PrinterConnectionOf(const TPrinterProfile& profile);

}  // namespace varnel
