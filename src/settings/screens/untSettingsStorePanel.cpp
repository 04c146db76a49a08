// The store panel of the "Store and POS" section: store details, terminal
// options, the store currency with its foreign cash rows, custom payments
// and their QR images, the ad folder, the legacy import and the diagnostic
// log buttons.
#include <QSignalBlocker>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "core/AppLog.h"
#include "core/CurrencyMinorUnits.h"
#include "core/Database.h"
#include "core/PathUtils.h"
#include "core/PlatformSeams.h"
#include "core/ServerSessionService.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/TaxTypes.h"
#include "diagnostics/DiagIncidentUploadService.h"
#include "diagnostics/DiagLogUploadService.h"
#include "diagnostics/screens/untDiagManualUploadDialog.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "legacy/screens/untLegacyFdbImportWizard.h"
#include "payments/ForeignTenderService.h"
#include "screens/display/CustomerDisplayService.h"
#include "settings/screens/SettingsControls.h"
#include "settings/screens/untSettingsStoreSection.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"
#include "ui/FormKit.h"

namespace varnel {

namespace {

// One currency code with its list text in each of the two screen languages.
struct TCurrencyLabel {
  const char* Code;
  const char* Korean;
  const char* English;
};

// This table only supplies texts. Which currencies the store can pick comes from
// GetSupportedCurrencies, and a code without an entry here is shown as the bare code.
constexpr TCurrencyLabel kCurrencyLabels[] = {
    {"KRW", "KRW — 원화 (정수)", "KRW — Korean Won (whole units)"},
    {"USD", "USD — US Dollar", "USD — US Dollar"},
    {"AUD", "AUD — Australian Dollar", "AUD — Australian Dollar"},
    {"JPY", "JPY — 일본 엔 (정수)", "JPY — Japanese Yen (whole units)"},
    {"CAD", "CAD — Canadian Dollar", "CAD — Canadian Dollar"},
    {"EUR", "EUR — Euro", "EUR — Euro"},
    {"GBP", "GBP — British Pound", "GBP — British Pound"},
    {"VND", "VND — 베트남 동 (정수)", "VND — Vietnamese Dong (whole units)"},
    {"MXN", "MXN — Mexican Peso", "MXN — Mexican Peso"},
    {"MMK", "MMK — 미얀마 짜트 (정수, 표시 K)", "MMK — Myanmar Kyat (whole units, display K)"},
    {"BRL", "BRL — Brazilian Real", "BRL — Brazilian Real"},
};

// Ignores outer blanks and ASCII letter case, so " usd" and "USD" count as the same currency.
bool SameCode(const std::string& a, const std::string& b) { return UpperAscii(TrimText(a)) == UpperAscii(TrimText(b)); }

std::string Trimmed(const QLineEdit* edit) { return TrimText(FromQ(edit->text())); }

// A percentage field of the save: false (refused, edit focused) when the
// text is not a number in 0..100; basis points otherwise.
bool ReadPercentBp(QLineEdit* edit, const TUiTextPair& notNumber, const TUiTextPair& outOfRange, int64_t& bp) {
  double value = 0;
  if (!TryParsePercentText(Trimmed(edit), value)) return RefuseFieldWith(UiText(notNumber), edit);
  if (value < 0 || value > 100) return RefuseFieldWith(UiText(outOfRange), edit);
  // Two decimals of a percent survive: 0.5 becomes 50 basis points, and 0.125 gives 12.5, which
  // rounds up to 13.
  bp = std::clamp<int64_t>(std::llround(value * 100.0), 0, 10000);
  return true;
}

// An index outside the list, such as -1 or a row that is gone after a reload, leaves the selection
// as it is.
void SelectIfValid(QListWidget* list, int index) {
  if (index >= 0 && index < list->count()) list->setCurrentRow(index);
}

}  // namespace

std::string StoreCurrencyLabel(const std::string& code) {
  for (const TCurrencyLabel& label : kCurrencyLabels)
    if (SameCode(code, label.Code)) return UiText(label.Korean, label.English);
  return code;
}

// Returns true only if the whole trimmed text is one finite number. It does not check the range,
// so "-5" parses and ReadPercentBp refuses it afterwards. The value may have been written even
// when the result is false, so callers must look at the result first.
bool TryParsePercentText(const std::string& text, double& value) {
  std::string s = TrimText(text);
  // Lets a decimal comma work like a point: "0,5" is read as 0.5.
  std::replace(s.begin(), s.end(), ',', '.');
  if (s.empty()) return false;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (*first == '+') return false;
  // Parsing stops at the first character that does not fit, so "5%" and "1e2" end early and fail
  // the comparison with last. The isfinite test is there because from_chars also accepts "inf" and
  // "nan".
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  return ec == std::errc() && end == last && std::isfinite(value);
}

// ---- store information and terminal options ----

void TfraSettingsStoreSection::LoadStoreSettings() {
  // The load goes from stored settings to controls only. It also runs after a legacy import, so
  // each control has to be set again here, whatever it showed before.
  const TStoreInfo info = TStoreContextService::GetStoreInfo();
  edtStoreName->setText(ToQ(TrimText(info.StoreName)));
  edtBizNo->setText(ToQ(info.BizNo));
  edtOwnerName->setText(ToQ(info.OwnerName));
  edtStorePhone->setText(ToQ(info.Phone));
  memAddress->setPlainText(ToQ(info.AddressLine1));
  chkSalesMenuImages->setChecked(TStoreContextService::IsSalesMenuImagesEnabled());
  chkSalesKeypad->setChecked(TStoreContextService::IsSalesKeypadEnabled());
  chkPointAccrual->setChecked(TStoreContextService::IsPointAccrualEnabled());
  chkDiagAutoUpload->setChecked(TStoreContextService::IsDiagAutoIncidentEnabled());
  // The combo rows must stay in the order of the enum values, because the index is a plain cast of
  // the stored mode.
  cboDisplayMode->setCurrentIndex(static_cast<int>(LoadShellDisplayMode()));
  const TStoredUiTheme theme = ReadStoredUiTheme();
  cboTheme->setCurrentIndex(static_cast<int>(theme.Theme));
  cboMenuButtonColor->setCurrentIndex(theme.MenuColors ? 1 : 0);
  // Called directly because a combo box sends no change signal when its index is set to the value
  // it already has, and the menu color box would then keep its old enabled state.
  HandleThemeChange();
  const std::string start = LowerAscii(TrimText(TStoreContextService::GetStartupScreen()));
  // Any stored text other than "tables" or "orders", an empty one included, selects row 0, which
  // the save writes back as "sales".
  cboStartScreen->setCurrentIndex(start == "tables" ? 1 : start == "orders" ? 2 : 0);
  cboScreenMode->setCurrentIndex(TStoreContextService::IsQrDeskShellMode() ? 1 : 0);
  // A sub terminal hides the screen mode, total rounding and legacy import controls. The screen
  // mode box is still filled, because the save reads it on every terminal.
  const bool sub = IsSubTerminal();
  for (QWidget* w : {static_cast<QWidget*>(lblScreenMode), static_cast<QWidget*>(cboScreenMode),
                     static_cast<QWidget*>(lblScreenModeHint)})
    w->setVisible(!sub);
  // A stored rate outside 0 to 10000 basis points is shown as the nearest limit, so the field
  // starts with a value the save accepts.
  edtPointRate->setText(ToQ(FormatRateBp(static_cast<int32_t>(
      std::clamp<int64_t>(TStoreContextService::GetPointAccrualRateBp(), 0, 10000)))));
  edtServiceCharge->setText(
      ToQ(FormatRateBp(std::clamp(TStoreContextService::GetServiceChargeRateBp(), 0, 10000))));
  chkReceiptTaxBranch->setChecked(TStoreContextService::IsReceiptTaxBranchEnabled());
  chkGuestCountPrompt->setChecked(TStoreContextService::IsGuestCountPromptEnabled());
  chkGuestCountRequired->setChecked(TStoreContextService::IsGuestCountRequired());
  FillCustomerDisplayMonitors();
  lblTotalRounding->setVisible(!sub);
  cboTotalRounding->setVisible(!sub);
  btnLegacyImport->setVisible(!sub);
  const int unit = TStoreContextService::GetTotalRoundingUnit();
  // Rows 1, 2 and 3 stand for units of 10, 100 and 1000; any other stored unit shows row 0. The
  // save uses the same mapping in reverse.
  cboTotalRounding->setCurrentIndex(unit == 10 ? 1 : unit == 100 ? 2 : unit == 1000 ? 3 : 0);
  // Remembers the currency the controls were loaded with. The save compares the selection with it
  // to decide whether the currency is being changed.
  FLoadedCurrencyCode = TStoreContextService::GetCurrencyCode();
  FillCurrencyLists();
  LoadForeignCashRows();
  ReloadCustomPayments();
  SetLocalTimeText();
}

// Row 0 means off and row n means monitor n, so the combo index can be stored as the monitor
// number without conversion.
void TfraSettingsStoreSection::FillCustomerDisplayMonitors() {
  const int stored = TStoreContextService::GetCustomerDisplayMonitor();
  const std::vector<TMonitorInfo> monitors = GetMonitors();
  // Clearing and refilling would otherwise send index changes as if the user had picked a monitor.
  const QSignalBlocker blocker(cboCustomerDisplay);
  cboCustomerDisplay->clear();
  cboCustomerDisplay->addItem(ToQ(UiText("사용 안 함", "Off")));
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    const int w = monitors[i].Bounds.Width();
    const int h = monitors[i].Bounds.Height();
    cboCustomerDisplay->addItem(ToQ(TCustomerDisplayService::IsPosMonitor(n)
                                        ? UiTextFormat("모니터 %d (현재 POS, %dx%d)", "Monitor %d (POS, %dx%d)", {n, w, h})
                                        : UiTextFormat("모니터 %d (%dx%d)", "Monitor %d (%dx%d)", {n, w, h})));
  }
  // A stored monitor that is not connected now shows as off: with two monitors, a stored 3 selects
  // row 0.
  cboCustomerDisplay->setCurrentIndex(stored >= 1 && stored <= static_cast<int>(monitors.size()) ? stored : 0);
}

void TfraSettingsStoreSection::HandleThemeChange() {
  const int i = cboTheme->currentIndex();
  // The menu color choice applies to theme rows 1 and 2 only; for other rows the box is greyed out
  // but keeps its selection.
  cboMenuButtonColor->setEnabled(i == 1 || i == 2);
}

void TfraSettingsStoreSection::HandleOpenReceiptText() {
  if (OnOpenReceiptTextSettings) OnOpenReceiptTextSettings(this);
}

// Runs in three stages: read and check every field, write all settings together, then apply what
// depends on them. The checks return before anything is written, so a refused field or a declined
// question leaves the stored settings as they were.
void TfraSettingsStoreSection::SaveStoreSettings() {
  TStoreInfo info;
  info.StoreName = Trimmed(edtStoreName);
  info.BizNo = Trimmed(edtBizNo);
  info.OwnerName = Trimmed(edtOwnerName);
  info.Phone = Trimmed(edtStorePhone);
  info.AddressLine1 = TrimText(FromQ(memAddress->toPlainText()));
  int64_t pointBp = 0;
  if (!ReadPercentBp(edtPointRate,
                     {"포인트 적립률(%)에 0~100 사이 숫자를 입력하세요. (예: 1 또는 0.5)",
                      "Enter a number 0–100 for the point accrual rate (%). (e.g. 1 or 0.5)"},
                     {"포인트 적립률(%)은 0~100 범위여야 합니다.", "Point accrual rate (%) must be between 0 and 100."},
                     pointBp))
    return;
  int64_t serviceBp = 0;
  if (!ReadPercentBp(edtServiceCharge,
                     {"서비스 차지(%)에 0~100 사이 숫자를 입력하세요. (예: 5 또는 10)",
                      "Enter a number 0–100 for the service charge (%). (e.g. 5 or 10)"},
                     {"서비스 차지(%)는 0~100 범위여야 합니다.", "Service charge (%) must be between 0 and 100."},
                     serviceBp))
    return;

  // Currency and foreign cash: every refusal stops the whole save.
  const std::string currency = GetSelectedCurrencyCode();
  const int decimals = GetSelectedDisplayDecimals();
  std::vector<std::string> codes;
  std::vector<std::string> rates;
  // Both lists get exactly three entries in row order, so codes[0] and rates[0] belong to row 1. A
  // row that is not used adds an empty code rather than being left out, which keeps the pairs
  // aligned.
  for (int row = 1; row <= 3; ++row) {
    codes.push_back(GetForeignRowCode(row));
    rates.push_back(Trimmed(edtForeignRate[row - 1]));
  }
  const bool sub = IsSubTerminal();
  // A sub terminal does not write the foreign cash rows, so it does not check them either.
  if (!sub) {
    try {
      TForeignTenderService::ValidateCurrencyRows(codes, currency, rates);
    } catch (const std::exception& e) {
      // A foreign currency row the store cannot take: refused as typed.
      AppMessageDlg(UserErrorText(e), mtWarning, mbOK, 0);
      return;
    }
  }
  // Only a real change of currency is held back by open table orders and needs a confirmation.
  // Saving other settings with the currency untouched skips both.
  if (!SameCode(currency, FLoadedCurrencyCode)) {
    const int open = TStoreContextService::CountActiveTableOrders();
    if (open > 0) {
      AppMessageDlg(UiTextFormat(
          "열려 있는 테이블 주문이 %d건 있어 매장 통화를 변경할 수 없습니다. 테이블 주문을 모두 결제하거나 취소한 뒤 다시 "
          "저장하세요.",
          "The store currency cannot be changed while %d table orders are open. Pay or cancel all table orders, then "
          "save again.",
          {open}), mtWarning, mbOK, 0);
      return;
    }
    if (!ConfirmCurrencyChange()) return;
  }

  try {
    TStoreCurrencyProfile profile;
    // The index doubles as the monitor number. The POS monitor test is made once here, since the
    // result is needed both inside the write and for the notice after it.
    const int display = cboCustomerDisplay->currentIndex();
    const bool displayOnPosMonitor = display > 0 && TCustomerDisplayService::IsPosMonitor(display);
    // Every setting of the Save in one write: a refusal stores none of them.
    DbWrite([&] {
      // Both calls store the store details and currency and take the profile that is read after
      // the write. Only the second one also takes the foreign cash codes and rates.
      if (sub)
        TStoreContextService::SaveStoreProfile(info, currency, decimals, false, profile);
      else
        TForeignTenderService::SaveStoreSettingsWithForeignTenders(info, currency, decimals, codes, rates, profile,
                                                                   false);
      TStoreContextService::SetSalesMenuImagesEnabled(chkSalesMenuImages->isChecked());
      TStoreContextService::SetSalesKeypadEnabled(chkSalesKeypad->isChecked());
      TStoreContextService::SetPointAccrualEnabled(chkPointAccrual->isChecked());
      TStoreContextService::SetDiagAutoIncidentEnabled(chkDiagAutoUpload->isChecked());
      const int mode = cboDisplayMode->currentIndex();
      SaveShellDisplayMode(mode == 1   ? TShellDisplayMode::WorkArea
                           : mode == 2 ? TShellDisplayMode::Borderless
                                       : TShellDisplayMode::Fixed);
      const bool qrDesk = cboScreenMode->currentIndex() == 1;
      const int start = cboStartScreen->currentIndex();
      // The QR desk mode forces the table screen: with qrDesk set, "tables" is stored even if the
      // start screen box shows row 0 or 2.
      TStoreContextService::SetStartupScreen(qrDesk || start == 1 ? "tables" : start == 2 ? "orders" : "sales");
      TStoreContextService::SetUiShellMode(qrDesk ? "qr_desk" : "full");
      const int theme = cboTheme->currentIndex();
      // The range test keeps an index of -1, which a combo box without a selection gives, from
      // being cast to a theme; Classic is stored then.
      SaveUiTheme(theme >= 0 && theme <= 2 ? static_cast<TAppUiTheme>(theme) : TAppUiTheme::Classic,
                  cboMenuButtonColor->currentIndex() == 1);
      TStoreContextService::SetPointAccrualRateBp(pointBp);
      TStoreContextService::SetServiceChargeRateBp(static_cast<int>(serviceBp));
      TStoreContextService::SetReceiptTaxBranchEnabled(chkReceiptTaxBranch->isChecked());
      TStoreContextService::SetGuestCountPromptEnabled(chkGuestCountPrompt->isChecked());
      TStoreContextService::SetGuestCountRequired(chkGuestCountRequired->isChecked());
      // A choice that falls on the POS monitor is stored as 0, which means off, so the customer
      // display cannot cover the main window.
      TStoreContextService::SetCustomerDisplayMonitor(display <= 0 || displayOnPosMonitor ? 0 : display);
      // Monitor numbers are stored counting from 1, hence the added 1. Without a main window the
      // stored number is left alone.
      if (QWidget* main = ApplicationMainForm()) TStoreContextService::SetMainPosMonitor(MonitorIndexOf(main) + 1);
      // The rounding box is hidden on a sub terminal, so its value is not written from there.
      if (!sub) {
        const int rounding = cboTotalRounding->currentIndex();
        TStoreContextService::SetTotalRoundingUnit(rounding == 1   ? 10
                                                   : rounding == 2 ? 100
                                                   : rounding == 3 ? 1000
                                                                   : 0);
      }
    });
    // What follows from the stored settings, once they are stored.
    if (!sub) TStoreContextService::TryPushCurrencyToServer();
    if (!chkDiagAutoUpload->isChecked()) TDiagIncidentUploadService::CancelPendingOnOptOut();
    // Brings the start screen box in line with the "tables" value that the QR desk mode has just
    // stored.
    if (cboScreenMode->currentIndex() == 1) cboStartScreen->setCurrentIndex(1);
    // Resets the box to the stored 0 and tells the user why the choice was not kept.
    if (displayOnPosMonitor) {
      cboCustomerDisplay->setCurrentIndex(0);
      AppShowMessage(UiText("POS 메인 창이 있는 모니터는 고객 표시창으로 선택할 수 없어 사용 안 함으로 변경했습니다.",
                            "The monitor hosting the POS main window cannot be used as the customer display; switched "
                            "to Off."));
    }
    // Has to follow the write, because the call is given no monitor number and so depends on the
    // one just stored.
    TCustomerDisplayService::ApplyMonitorSetting();
    // Moves the baseline to the new currency; otherwise the next save would again count as a
    // currency change and ask for confirmation. The selected code is used when the profile came
    // back without one.
    FLoadedCurrencyCode = profile.CurrencyCode.empty() ? currency : profile.CurrencyCode;
    // The lists are rebuilt because they depend on the currency: the foreign cash rows leave out
    // the store's own code, which may be a different one now.
    FillCurrencyLists();
    LoadForeignCashRows();
    ReloadCustomPayments();
    AppShowMessage(UiText("매장 설정이 저장되었습니다.", "Store settings have been saved."));
    RequestShellRelayout();
  } catch (const std::exception& e) {
    ShowSettingsFailureWith(
        "SettingsStore.Save", UiText("상호 정보 저장 중 오류: ", "An error occurred while saving store information: "), e);
  }
}

void TfraSettingsStoreSection::OpenAdImageFolder() {
  try {
    const std::string folder = TCustomerDisplayService::GetAdsDirectory();
    // Creates the folder before it is opened, so the button also works when no ad image has been
    // stored yet.
    ForceDirectories(folder);
    OpenFolderInShell(folder);
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsStore.OpenAdImageFolder",
                            UiText("광고 이미지 폴더를 열 수 없습니다: ", "Cannot open the ad image folder: "), e);
  }
}

void TfraSettingsStoreSection::OpenLegacyImport() {
  // The button is hidden on a sub terminal; this check keeps the rule in force if the method is
  // reached another way.
  if (IsSubTerminal()) {
    WarnNotice("서브 POS에서는 레거시 DB 이관을 사용할 수 없습니다. 메인 POS에서 실행하세요.",
               "Legacy DB import is available only on the main POS.");
    return;
  }
  TfrmLegacyFdbImportWizard::Execute(this, TStoreContextService::GetStoreId());
  // Everything is loaded again once the wizard closes, however it ended, because an import may
  // have changed the stored values behind these controls. Entries not yet saved are replaced too.
  LoadStoreSettings();
  LayoutSection();
}

// ---- store currency and foreign cash ----

void TfraSettingsStoreSection::FillCurrencyLists() {
  // While this is set, HandleCurrencyChange ignores the index changes caused by refilling the box.
  // Without it, each change would refill the decimals from a half-built list.
  FCurrencyLoading = true;
  try {
    const TStoreCurrencyProfile profile = TStoreContextService::GetCurrencyProfile();
    const std::vector<std::string> codes = TStoreContextService::GetSupportedCurrencies();
    cboCurrency->clear();
    int selected = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
      cboCurrency->addItem(ToQ(StoreCurrencyLabel(codes[i])));
      // If the stored currency is not among the supported ones, selected stays 0 and the first
      // entry is shown.
      if (SameCode(codes[i], profile.CurrencyCode) && selected == 0) selected = static_cast<int>(i);
    }
    cboCurrency->setCurrentIndex(codes.empty() ? -1 : selected);
    const std::string code = GetSelectedCurrencyCode();
    // Sets the highest number of decimals offered, from a wish for 3 and the currency's standard
    // minor unit. The list then runs from 0 to max, so a row's index equals its number of
    // decimals.
    const int max = ClampDisplayDecimals(3, StandardCurrencyMinorUnit(code));
    cboDisplayDecimals->clear();
    for (int d = 0; d <= max; ++d) cboDisplayDecimals->addItem(QString::number(d));
    // The stored number of decimals counts only if it was stored for the selected currency and
    // lies within 0 to max. For a different currency its default is used, and for an out-of-range
    // value max.
    int decimals = max;
    if (!SameCode(code, profile.CurrencyCode))
      decimals = DefaultCurrencyDisplayDecimals(code);
    else if (profile.DisplayDecimals >= 0 && profile.DisplayDecimals <= max)
      decimals = profile.DisplayDecimals;
    cboDisplayDecimals->setCurrentIndex(std::clamp(decimals, 0, max));
    // With max at 0 the list has a single row, so there is nothing to choose.
    cboDisplayDecimals->setEnabled(max > 0);
  } catch (...) {
    // The flag must also be cleared on failure, or later currency changes by the user would be
    // ignored. The exception then goes on to the caller.
    FCurrencyLoading = false;
    throw;
  }
  FCurrencyLoading = false;
  lblCurrencyHint->setText(ToQ(UiText("소수점 자릿수는 화면·영수증 표시만 바꿉니다. 통화를 바꾸면 메뉴 가격을 확인하세요.",
                                      "Decimals change only the screen and receipt display. Check menu prices after "
                                      "changing the currency.")));
}

void TfraSettingsStoreSection::HandleCurrencyChange() {
  if (!FCurrencyLoading) RefillDisplayDecimals();
}

// Runs when the user picks another currency. The number of decimals chosen before is dropped in
// favor of the new currency's default, since it may not fit the new list.
void TfraSettingsStoreSection::RefillDisplayDecimals() {
  const std::string code = GetSelectedCurrencyCode();
  const int max = ClampDisplayDecimals(3, StandardCurrencyMinorUnit(code));
  cboDisplayDecimals->clear();
  for (int d = 0; d <= max; ++d) cboDisplayDecimals->addItem(QString::number(d));
  cboDisplayDecimals->setCurrentIndex(std::clamp(DefaultCurrencyDisplayDecimals(code), 0, max));
  cboDisplayDecimals->setEnabled(max > 0);
}

// The box holds display texts, so the code is found by position. This relies on
// GetSupportedCurrencies giving the same order as when the box was filled. With no selection the
// result is "KRW".
std::string TfraSettingsStoreSection::GetSelectedCurrencyCode() const {
  const std::vector<std::string> codes = TStoreContextService::GetSupportedCurrencies();
  const int i = cboCurrency->currentIndex();
  if (i < 0 || i >= static_cast<int>(codes.size())) return "KRW";
  return codes[i];
}

int TfraSettingsStoreSection::GetSelectedDisplayDecimals() const {
  // The index is the number of decimals itself; an empty box gives -1, which becomes 0.
  return std::max(0, cboDisplayDecimals->currentIndex());
}

bool TfraSettingsStoreSection::ConfirmCurrencyChange() {
  return AppMessageDlg(UiText("매장 통화를 변경합니다. 기존 주문은 이전 통화 기록으로 보존되지만, 메뉴 가격은 자동 "
                              "변환되지 않습니다. 계속하시겠습니까?",
                              "You are changing the store currency. Existing orders keep their original currency "
                              "snapshots, but menu prices are not converted automatically. Continue?"),
                       mtConfirmation, mbYesNo, 0) == mrYes;
}

void TfraSettingsStoreSection::LoadForeignCashRows() {
  // Uses the stored currency, not the one selected in the box, so a currency change reaches these
  // rows only after it is saved.
  const std::string store = TStoreContextService::GetCurrencyCode();
  FForeignCandidateCodes.clear();
  for (const std::string& code : TStoreContextService::GetSupportedCurrencies())
    if (!SameCode(code, store)) FForeignCandidateCodes.push_back(code);
  std::vector<TForeignTenderCurrency> stored;
  TForeignTenderService::ListCurrencies(stored);
  for (int row = 0; row < 3; ++row) {
    QComboBox* combo = cboForeignCurrency[row];
    // Scoped to one row, so the signals of each combo box are off just while it is refilled.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(ToQ(UiText("사용 안 함", "Not used")));
    for (const std::string& code : FForeignCandidateCodes) combo->addItem(ToQ(code));
    combo->setCurrentIndex(0);
    edtForeignRate[row]->clear();
    // The row has already been reset to "Not used" with an empty rate, so rows beyond the stored
    // currencies stay blank.
    if (row >= static_cast<int>(stored.size())) continue;
    const TForeignTenderCurrency& currency = stored[row];
    for (size_t i = 0; i < FForeignCandidateCodes.size(); ++i) {
      // A stored currency that is not a candidate, for example because it has become the store
      // currency, finds no match and its row stays unused.
      if (!SameCode(FForeignCandidateCodes[i], currency.CurrencyCode)) continue;
      // Row 0 is "Not used", so candidate 0 sits at index 1. GetForeignRowCode subtracts the 1
      // again.
      combo->setCurrentIndex(static_cast<int>(i) + 1);
      edtForeignRate[row]->setText(ToQ(TForeignTenderService::FormatRate(currency.RateNum, currency.RateDen)));
      break;
    }
  }
}

// Rows count from 1 here, while the control arrays count from 0. An empty result means that the
// row is not used or its number is outside 1 to 3.
std::string TfraSettingsStoreSection::GetForeignRowCode(int row) const {
  if (row < 1 || row > 3) return {};
  const int i = cboForeignCurrency[row - 1]->currentIndex();
  if (i < 1 || i > static_cast<int>(FForeignCandidateCodes.size())) return {};
  return FForeignCandidateCodes[i - 1];
}

// ---- custom payments and their QR images ----

void TfraSettingsStoreSection::ReloadCustomPayments() {
  std::vector<TCustomPaymentMethod> methods;
  ListCustomPaymentMethods(methods);
  // FCustomPaymentIds runs parallel to the list rows: entry i is the id of row i. Both are cleared
  // and filled together, and the selection lookups depend on that.
  FCustomPaymentIds.clear();
  const QSignalBlocker blocker(lstCustomPayments);
  lstCustomPayments->clear();
  for (const TCustomPaymentMethod& m : methods) {
    FCustomPaymentIds.push_back(m.Id);
    std::string text = m.Name;
    if (!m.IsActive) text += " [" + UiText("사용 안 함", "Off") + "]";
    // The [QR] mark comes from looking for the image itself, so a reload is needed after an image
    // is set or removed.
    if (!TCustomerDisplayService::FindPaymentQrImage(m.Id).empty()) text += " [QR]";
    lstCustomPayments->addItem(ToQ(text));
  }
  // Leaves no row selected. Methods that want to keep the user's row save its index before the
  // reload and restore it afterwards.
  lstCustomPayments->setCurrentRow(-1);
}

// Shows the notice itself when no row is selected, so callers just return on false. The id is left
// untouched then.
bool TfraSettingsStoreSection::GetSelectedCustomPaymentId(std::string& id) {
  const int i = lstCustomPayments->currentRow();
  if (i >= 0 && i < static_cast<int>(FCustomPaymentIds.size())) {
    id = FCustomPaymentIds[i];
    return true;
  }
  WarnNotice("목록에서 간편결제를 선택하세요.", "Select a custom payment in the list.");
  return false;
}

void TfraSettingsStoreSection::RestoreCustomPaymentIndex(int index) { SelectIfValid(lstCustomPayments, index); }

void TfraSettingsStoreSection::AddCustomPayment() {
  const std::string name = Trimmed(edtCustomPaymentName);
  if (name.empty()) {
    RefuseField("간편결제 이름을 입력하세요.", "Enter a custom payment name.", edtCustomPaymentName);
    return;
  }
  try {
    TCustomPaymentMethod method;
    method.Name = name;
    // Uses the present number of rows as the sort position: with three payments listed, the new
    // one gets 3.
    method.SortOrder = static_cast<int32_t>(FCustomPaymentIds.size());
    method.IsActive = true;
    method.OpensCashDrawer = false;
    std::string id;
    SaveCustomPaymentMethod(method, id);
    // The name is cleared only after the save went through, so on a failure the user can correct
    // it and try again.
    edtCustomPaymentName->clear();
    ReloadCustomPayments();
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsStore.AddCustomPayment",
                            UiText("간편결제 추가 중 오류: ", "Error adding custom payment: "), e);
  }
}

void TfraSettingsStoreSection::ToggleCustomPayment() {
  const int index = lstCustomPayments->currentRow();
  if (index < 0 || index >= static_cast<int>(FCustomPaymentIds.size())) {
    WarnNotice("목록에서 간편결제를 선택하세요.", "Select a custom payment in the list.");
    return;
  }
  // The method is read again from storage, so the switch reverses its stored state and not the one
  // shown in the list.
  TCustomPaymentMethod method;
  if (!GetCustomPaymentMethod(FCustomPaymentIds[index], method)) return;
  try {
    SetCustomPaymentMethodActive(method.Id, !method.IsActive);
    ReloadCustomPayments();
    RestoreCustomPaymentIndex(index);
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsStore.ToggleCustomPayment",
                            UiText("간편결제 상태 변경 중 오류: ", "Error updating custom payment: "), e);
  }
}

void TfraSettingsStoreSection::ChoosePaymentQrImage() {
  std::string id;
  if (!GetSelectedCustomPaymentId(id)) return;
  // Taken before the reload below, which clears the selection.
  const int index = lstCustomPayments->currentRow();
  std::string file;
  const std::string filter = UiText("이미지 파일", "Image files") + " (*.png *.jpg *.jpeg)";
  // A cancelled dialog and an empty file name both end here without a message.
  if (!FileChooser().ChooseOpenFile(UiText("QR 이미지 선택", "Select QR image"), std::string(), filter, file) ||
      file.empty())
    return;
  try {
    // Thrown inside the try block so that a file missing by now is reported in the same way as a
    // failed copy.
    if (!FileExists(file)) throw std::runtime_error("Cannot copy the file.");
    TCustomerDisplayService::SetPaymentQrImage(id, file);
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsStore.ChoosePaymentQrImage",
                            UiText("QR 이미지를 저장할 수 없습니다: ", "Cannot save the QR image: "), e);
  }
  // Runs after a failure as well, so the [QR] mark reflects what is really stored.
  ReloadCustomPayments();
  RestoreCustomPaymentIndex(index);
}

// Works like ChoosePaymentQrImage: the row index is kept, and the list is reloaded whether or not
// the removal succeeded.
void TfraSettingsStoreSection::ClearPaymentQrImage() {
  std::string id;
  if (!GetSelectedCustomPaymentId(id)) return;
  const int index = lstCustomPayments->currentRow();
  try {
    TCustomerDisplayService::RemovePaymentQrImage(id);
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsStore.ClearPaymentQrImage",
                            UiText("QR 이미지를 삭제할 수 없습니다: ", "Cannot remove the QR image: "), e);
  }
  ReloadCustomPayments();
  RestoreCustomPaymentIndex(index);
}

// ---- diagnostic log upload and the log folder ----

void TfraSettingsStoreSection::SendDiagnosticLog() {
  // The running upload and the waiting time are checked before the dialog opens, so the user does
  // not fill it in for nothing.
  if (TDiagLogUploadService::IsUploadRunning()) {
    AppMessageDlg(UiText("진단 로그 전송이 이미 진행 중입니다.", "Diagnostic log upload is already in progress."),
                  mtInformation, mbOK, 0);
    return;
  }
  int seconds = 0;
  if (TDiagLogUploadService::GetCooldownRemaining(seconds)) {
    AppMessageDlg(UiTextFormat("잠시 후에 다시 보내 주세요. 연속 전송은 2분마다 한 번만 가능합니다 (%d초 남음).",
                               "Please wait a moment. You can send again after 2 minutes (%d seconds remaining).",
                               {seconds}),
                  mtWarning, mbOK, 0);
    return;
  }
  std::string storeName = TrimText(TStoreContextService::GetStoreInfo().StoreName);
  // The server's store name stands in when none is stored locally; if both are empty, the dialog
  // opens with an empty name.
  if (storeName.empty()) storeName = TrimText(TServerSessionService::GetServerStoreName());
  std::string memo;
  if (!TfrmDiagManualUploadDialog::Execute(this, storeName, memo)) return;
  // Disabled only after the dialog is accepted, so cancelling leaves the button usable.
  // HandleDiagUploadDone enables it again and restores its caption.
  btnSendDiagLog->setEnabled(false);
  btnSendDiagLog->SetCaption(ToQ(UiText("로그 전송 준비 중...", "Preparing upload...")));
  TDiagLogUploadService::StartManualUpload(
      storeName, memo, [this](int stage, int percent) { HandleDiagUploadProgress(stage, percent); },
      [this](bool success, const std::string& reference, int code, const std::string& detail) {
        HandleDiagUploadDone(success, reference, code, detail);
      });
}

// Shows the stage as the button's caption and leaves the percentage unused. A stage number outside
// 0 to 3 shows the confirming text.
void TfraSettingsStoreSection::HandleDiagUploadProgress(int stage, int /*percent*/) {
  std::string caption;
  switch (stage) {
    case 0: caption = UiText("로그 파일 찾는 중...", "Finding log files..."); break;
    case 1: caption = UiText("로그 파일 압축 중...", "Compressing log files..."); break;
    case 2: caption = UiText("서버에 접수 중...", "Registering with server..."); break;
    case 3: caption = UiText("로그 파일 보내는 중...", "Uploading log files..."); break;
    default: caption = UiText("전송 확인 중...", "Confirming upload..."); break;
  }
  btnSendDiagLog->SetCaption(ToQ(caption));
}

void TfraSettingsStoreSection::HandleDiagUploadDone(bool success, const std::string& reference, int code,
                                                    const std::string& detail) {
  // The button is restored first, before any message box, for success and failure alike.
  btnSendDiagLog->SetCaption(ToQ(UiText("진단 로그 보내기", "Send Diagnostic Log")));
  btnSendDiagLog->setEnabled(true);
  // Only the first eight characters of the reference are shown; a shorter one is shown whole.
  const std::string shown = reference.substr(0, std::min<size_t>(8, reference.size()));
  const std::string referenceLine = UiTextFormat("접수번호: %s", "Reference: %s", {shown});
  if (success) {
    AppShowMessage(UiText("진단 로그를 서버로 전송했습니다.", "Diagnostic logs uploaded to server.") + "\r\n" +
                   referenceLine);
    return;
  }
  std::string text;
  // Failures count as errors unless a case lowers the kind. Codes 5, 8, 9 and unlisted ones add
  // the detail text on a new line.
  int kind = mtError;
  switch (code) {
    case 1:
      text = UiText("보낼 진단 로그 파일이 없습니다.", "No diagnostic log files found to send.");
      kind = mtWarning;
      break;
    case 2:
      text = UiText("진단 로그 전송이 이미 진행 중입니다.", "Diagnostic log upload is already in progress.");
      kind = mtInformation;
      break;
    case 4:
      text = UiText("매장명을 입력하세요.", "Enter the store name.");
      kind = mtWarning;
      break;
    case 5: text = UiText("서버 연결에 실패했습니다.", "Server connection failed.") + "\r\n" + detail; break;
    case 6:
      text = UiText("전송 한도를 초과했습니다 (1시간/하루 한도). 잠시 후 다시 시도하세요.",
                    "Upload rate limit exceeded. Please try again later.");
      kind = mtWarning;
      break;
    case 7:
      text = UiText("서버 진단 로그 저장소가 설정되지 않았습니다 (HTTP 503). 지원팀에 문의하세요.",
                    "Server diagnostic log storage is not configured (HTTP 503).");
      break;
    case 8:
      text = UiText("로그 파일 저장소 업로드에 실패했습니다.", "Failed to upload log file to storage.") + "\r\n" + detail;
      break;
    case 9:
      text = UiText("로그 업로드 완료 확인에 실패했습니다.", "Failed to confirm log upload completion.") + "\r\n" +
             detail;
      break;
    // The file has already reached the storage in this case, so the message asks the user not to
    // send again and gives the reference for support to find it.
    case 11:
      text = UiText("로그 파일은 저장소에 올렸지만 서버의 접수 확인을 받지 못했습니다.",
                    "The log file was uploaded to storage, but the server did not confirm receipt.") +
             "\r\n" +
             UiText("다시 보내지 말고 지원팀에 접수번호를 알려 주세요.",
                    "Do not send it again. Give the reference to support.") +
             "\r\n" + referenceLine;
      kind = mtWarning;
      break;
    case TDiagLogUploadService::kPackFailed:
      // The archive library's words are in the log.
      text = UiText("진단 로그 파일을 압축하지 못했습니다. 디스크 공간을 확인한 뒤 다시 시도해 주세요.",
                    "The log files could not be packed. Check the free disk space, then try again.");
      break;
    default: text = UiText("진단 로그를 보내지 못했습니다.", "Could not send diagnostic log.") + "\r\n" + detail; break;
  }
  AppMessageDlg(text, kind, mbOK, 0);
}

void TfraSettingsStoreSection::OpenLogFolder() {
  try {
    const std::string folder = GetLogDirectory();
    // The inner handler replaces the file system's own error with a text in the screen language.
    // The new exception then reaches the outer handler, which reports it like any other failure to
    // open the folder.
    try {
      ForceDirectories(folder);
    } catch (const std::exception&) {
      throw std::runtime_error(UiText("로그 폴더를 만들 수 없습니다.", "Could not create the log folder."));
    }
    OpenFolderInShell(folder);
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsStore.OpenLogFolder",
                            UiText("로그 폴더를 열지 못했습니다: ", "Could not open the log folder: "), e);
  }
}

}  // namespace varnel
