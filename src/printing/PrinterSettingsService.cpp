/*
 * Checks what a user entered for a printer, then builds the full profile and upserts it through
 * TPrinterProfileRepository. Every check throws through Refuse before the upsert, so a refused
 * save leaves the stored row as it was. The receipt and update paths start from the stored row and
 * overwrite a few fields, while the add path starts from the caller's profile. The class keeps no
 * state of its own; the kitchen methods also depend on the terminal's role.
 */
#include "printing/PrinterSettingsService.h"

#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterProfileRepository.h"

namespace varnel {

namespace {

// Never returns, so the code after a failed check can rely on the value it tested.
[[noreturn]] void Refuse(const char* korean, const char* english) { throw std::runtime_error(UiText(korean, english)); }

void RefuseOnSubTerminal() {
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    Refuse("주방 프린터는 메인 POS에서만 설정할 수 있습니다.", "Kitchen printers can only be configured on the main POS.");
}

// Returns the trimmed name, which is what gets stored: "  Grill " becomes "Grill", and a name of
// spaces alone is refused.
std::string RequireName(const std::string& name) {
  std::string trimmed = TrimText(name);
  if (trimmed.empty()) Refuse("프린터명을 입력해 주세요.", "Enter a printer name.");
  return trimmed;
}

}  // namespace

// The target is checked before the type, so a form left wholly blank is refused for its missing
// target.
void TPrinterSettingsService::ValidateConnectionTarget(const TPrinterConnectionConfig& connection) {
  const std::string type = TrimText(connection.ConnectionType);
  if (IsBlank(connection.ConnectionValue1))
    Refuse("프린터 연결 대상을 입력해 주세요.", "Enter a printer connection target.");
  // Parsed once for both numeric types; a "win" connection ignores the second value, whatever it
  // holds.
  const auto number = TryStrToInt(TrimText(connection.ConnectionValue2));
  if (SameTextAscii(type, "tcp")) {
    // The empty result is tested before it is dereferenced. "9100" passes, while "0", "65536" and
    // text that is no number are refused.
    if (!number || *number < 1 || *number > 65535)
      Refuse("포트번호는 1~65535 사이로 입력해 주세요.", "Enter a port from 1 to 65535.");
  } else if (SameTextAscii(type, "com")) {
    // Only the lower bound is checked here; whether a serial port accepts the rate shows when the
    // port is configured.
    if (!number || *number < 1) Refuse("통신 속도를 확인해 주세요.", "Check the baud rate.");
  } else if (!SameTextAscii(type, "win")) {
    Refuse("프린터 연결 방식을 선택해 주세요.", "Select a printer connection type.");
  }
}

// Has no role check, unlike the kitchen methods, so a sub terminal can save its receipt printer
// too.
void TPrinterSettingsService::SaveReceiptPrinter(const TPrinterConnectionConfig& connection) {
  ValidateConnectionTarget(connection);
  TPrinterProfile profile;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  // A blank id means no receipt printer was found. The record is reset first so that nothing left
  // in it reaches the new row.
  if (IsBlank(profile.PrinterId)) {
    profile = TPrinterProfile{};
    profile.PrinterId = TAppId::NewId();
    profile.PrinterRole = "receipt";
    profile.ProfileCode = "receipt_main";
    profile.DisplayName = "Main Receipt Printer";
    profile.SortOrder = 1;
    profile.PaperWidthMm = 80;
    profile.IsEnabled = true;
    profile.StationCode = "POS1";
    profile.CreatedAt = TAppClock::NowIso();
  }
  profile.ConnectionType = connection.ConnectionType;
  profile.ConnectionValue1 = TrimText(connection.ConnectionValue1);
  profile.ConnectionValue2 = TrimText(connection.ConnectionValue2);
  profile.UpdatedAt = TAppClock::NowIso();
  TPrinterProfileRepository::Upsert(profile);
}

// Works on a copy and hands it back only after the upsert, so a refusal leaves the caller's
// profile unchanged. For an existing id, the role, code, sort order and creation time are stored
// as the caller passed them.
void TPrinterSettingsService::AddKitchenPrinter(TPrinterProfile& profile) {
  RefuseOnSubTerminal();
  TPrinterProfile stored = profile;
  stored.DisplayName = RequireName(profile.DisplayName);
  ValidateConnectionTarget(PrinterConnectionOf(stored));
  if (stored.PrinterId.empty()) {
    // Places the new printer after those listed: with two kitchen printers it gets 3.
    stored.SortOrder = static_cast<int32_t>(TPrinterProfileRepository::ListKitchenPrinters().size()) + 1;
    stored.PrinterId = TAppId::NewId();
    stored.PrinterRole = "kitchen";
    // Needs the id assigned just above: an id starting "1a2b3c4d" gives "kitchen_1a2b3c4d".
    stored.ProfileCode = "kitchen_" + stored.PrinterId.substr(0, 8);
    stored.CreatedAt = TAppClock::NowIso();
  }
  stored.ConnectionValue1 = TrimText(stored.ConnectionValue1);
  stored.ConnectionValue2 = TrimText(stored.ConnectionValue2);
  stored.UpdatedAt = TAppClock::NowIso();
  TPrinterProfileRepository::Upsert(stored);
  profile = stored;
}

void TPrinterSettingsService::UpdateKitchenPrinter(TPrinterProfile& profile) {
  RefuseOnSubTerminal();
  const std::string name = RequireName(profile.DisplayName);
  TPrinterProfile stored;
  // Reads the stored row so that other fields the caller changed, such as the connection, are not
  // saved.
  TPrinterProfileRepository::GetById(profile.PrinterId, stored);
  // The role test keeps a receipt printer's id from being renamed or disabled through this method.
  if (IsBlank(stored.PrinterId) || !SameTextAscii(stored.PrinterRole, "kitchen"))
    Refuse("주방 프린터를 찾을 수 없습니다.", "Kitchen printer not found.");
  stored.DisplayName = name;
  stored.IsEnabled = profile.IsEnabled;
  stored.UpdatedAt = TAppClock::NowIso();
  TPrinterProfileRepository::Upsert(stored);
  profile = stored;
}

void TPrinterSettingsService::GetEncodingLabel(const std::string& encodingCode, std::string& label) {
  // Compares the code of the encoding found, not the text passed in; a code without a branch below
  // gets the PC437 label.
  const std::string code = FindPrinterEncoding(encodingCode).Code;
  if (code == "cp949") {
    label = UiText("한글 (기본)", "Korean (default)");
  } else if (code == "raster") {
    label = UiText("이미지로 출력", "Print as image");
  } else if (code == "pc858") {
    label = UiText("서유럽 PC858", "Western Europe PC858");
  } else if (code == "wpc1252") {
    label = UiText("서유럽 Windows-1252", "Western Europe Windows-1252");
  } else if (code == "pc850") {
    label = UiText("서유럽 PC850", "Western Europe PC850");
  } else {
    label = "PC437";
  }
}

}  // namespace varnel
