/*
 * Answers simple questions about a printer's connection and copies a stored profile into the
 * smaller records that transports and checks take. It holds no state and changes nothing it is
 * given.
 */
#include "printing/PrinterTypes.h"

#include "core/StrUtils.h"
#include "i18n/UiText.h"

namespace varnel {

// Tests only that values are present, not that they are valid: "tcp" with a host and port "abc"
// counts as configured, but with a blank port it does not.
bool IsPrinterConnectionConfigured(const TPrinterConnectionConfig& connection) {
  const std::string type = TrimText(connection.ConnectionType);
  if (type.empty()) return false;
  const bool hasValue1 = !IsBlank(connection.ConnectionValue1);
  if (SameTextAscii(type, "tcp") || SameTextAscii(type, "com"))
    return hasValue1 && !IsBlank(connection.ConnectionValue2);
  return hasValue1;
}

std::string PrinterConnectionTypeLabel(const std::string& connectionType) {
  const std::string type = TrimText(connectionType);
  if (SameTextAscii(type, "tcp")) return UiText("네트워크 (TCP/IP)", "TCP/IP");
  if (SameTextAscii(type, "win")) return UiText("시스템 프린터", "System printer");
  return UiText("COM 포트", "COM Port");
}

// The result is an independent copy, so later changes to the profile do not reach it.
TPrinterSetting PrinterSettingOf(const TPrinterProfile& profile) {
  TPrinterSetting s;
  s.ConnectionType = profile.ConnectionType;
  s.ConnectionValue1 = profile.ConnectionValue1;
  s.ConnectionValue2 = profile.ConnectionValue2;
  s.PaperWidthMm = profile.PaperWidthMm;
  s.Enabled = profile.IsEnabled;
  s.StationCode = profile.StationCode;
  s.CannotReportStatus = profile.CannotReportStatus;
  return s;
}

TPrinterConnectionConfig PrinterConnectionOf(const TPrinterProfile& profile) {
  // Filled by position: the order must match the struct's fields, and as all three are strings the
  // compiler would not notice a swap.
  return {profile.ConnectionType, profile.ConnectionValue1, profile.ConnectionValue2};
}

}  // namespace varnel
