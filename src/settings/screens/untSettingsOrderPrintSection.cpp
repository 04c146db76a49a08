/*
 * Builds the settings page for printing after orders and payments and writes changes to
 * TOrderPrintSettingsService as soon as the user makes them, with no separate save step. The
 * constructor creates the controls and fills texts and combo rows; LoadSection also brings check
 * boxes, radio buttons and the copy count in line with the stored settings. Refilling a combo or
 * spin box raises the same Qt signals as a user's edit, so those passes hold FLoading and the
 * change handlers return at once while it is set. Texts, POS role and width all affect positions,
 * so LayoutSection has to run after any of them changes.
 */
#include "settings/screens/untSettingsOrderPrintSection.h"

#include <QResizeEvent>

#include <algorithm>
#include <exception>

#include "hub/MultiPosSettingsService.h"
#include "i18n/AppLanguage.h"
#include "printing/OrderPrintSettingsService.h"
#include "settings/screens/SettingsControls.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

using TPrint = TOrderPrintSettingsService;

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTextColor = 0x1F2937;
constexpr TColor kGrey = 0x6B7280;

// Captions for row 0 of the language combos. The QR slip falls back to the receipt language, the
// other three to the POS language.
constexpr TUiTextPair kSamePosPair{"포스 언어와 같게", "Same as the POS language"};
constexpr TUiTextPair kSameReceiptPair{"영수증 언어와 같게", "Same as the receipt language"};
// Indexed by the row of cboQuickReportPeriod, so the order here, the addItem order in
// ApplyLanguageStrings and the mapping in SelectStoredPeriod must stay the same.
const char* const kPeriods[] = {"today", "yesterday", "this_week"};

QLabel* Label(QWidget* parent, const char* name, int size, bool bold, TColor color = kTextColor) {
  return NewSectionLabel(parent, name, size, bold, color);
}

}  // namespace

// Row 0 is the "same as" choice, so languages start at row 1: the TAppLang with value 2 sits in
// row 3. An empty code and one that does not parse both give row 0, which means an unknown stored
// code shows as "same as".
int LanguageComboIndexOfCode(const std::string& code) {
  TAppLang lang;
  if (code.empty() || !TryParseAppLangCode(code, lang)) return 0;
  return static_cast<int>(lang) + 1;
}

// Inverse of LanguageComboIndexOfCode. The upper bound is inclusive because of the extra first
// row: with 3 languages, rows 1 to 3 give a code, while 0, 4 and Qt's -1 for "no selection" give
// an empty string.
std::string LanguageCodeOfComboIndex(int index) {
  if (index <= 0 || index > AppLangCount()) return {};
  return AppLangCode(static_cast<TAppLang>(index - 1));
}

TfraSettingsOrderPrintSection::TfraSettingsOrderPrintSection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsOrderPrintSection");
  SetColor(kWhite);
  BuildOrderPrintControls();
  ApplyLanguageStrings();
}

void TfraSettingsOrderPrintSection::BuildOrderPrintControls() {
  pnlRoot = NewSectionScroll(this, scrollContent);
  QWidget* r = pnlRoot;

  lblOrderPrintTitle = Label(r, "lblOrderPrintTitle", 16, true);
  lblAutoPrintHeading = Label(r, "lblAutoPrintHeading", 13, true);
  lblCustomerReceipt = Label(r, "lblCustomerReceipt", 11, false);
  rbReceiptPreview = NewSectionInput<QRadioButton>(r, "rbReceiptPreview", kTextColor);
  rbReceiptAuto = NewSectionInput<QRadioButton>(r, "rbReceiptAuto", kTextColor);
  rbReceiptOff = NewSectionInput<QRadioButton>(r, "rbReceiptOff", kTextColor);
  // Qt emits clicked for user actions but not for setChecked, so loading a stored mode does not
  // start a write through these connections.
  for (QRadioButton* rb : {rbReceiptPreview, rbReceiptAuto, rbReceiptOff})
    connect(rb, &QRadioButton::clicked, this, [this] { HandleReceiptModeClick(); });
  lblReceiptCopies = Label(r, "lblReceiptCopies", 11, false);
  edtReceiptCopies = NewSectionInput<QSpinBox>(r, "edtReceiptCopies", kTextColor);
  edtReceiptCopies->setRange(TPrint::kMinReceiptCopies, TPrint::kMaxReceiptCopies);
  edtReceiptCopies->setValue(1);
  // Connected only after the range and start value are set, because both calls can emit
  // valueChanged and would otherwise write a copy count while the page is being built.
  connect(edtReceiptCopies, &QSpinBox::valueChanged, this, [this] { HandleReceiptCopiesChange(); });
  chkKitchenAutoPrint = NewSectionInput<QCheckBox>(r, "chkKitchenAutoPrint", kTextColor);
  lblReceiptDetailsHeading = Label(r, "lblReceiptDetailsHeading", 13, true);
  chkReceiptBarcode = NewSectionInput<QCheckBox>(r, "chkReceiptBarcode", kTextColor);
  connect(chkReceiptBarcode, &QCheckBox::clicked, this, [this] { HandleReceiptBarcodeClick(); });
  chkInterimBillHeader = NewSectionInput<QCheckBox>(r, "chkInterimBillHeader", kTextColor);
  lblReceiptLayout = Label(r, "lblReceiptLayout", 11, false);
  cboReceiptLayout = NewSectionInput<QComboBox>(r, "cboReceiptLayout", kTextColor);
  connect(cboReceiptLayout, &QComboBox::currentIndexChanged, this, [this] { HandleReceiptLayoutChange(); });
  lblPrintLanguageHeading = Label(r, "lblPrintLanguageHeading", 13, true);
  lblReceiptLanguage = Label(r, "lblReceiptLanguage", 11, false);
  cboReceiptLanguage = NewSectionInput<QComboBox>(r, "cboReceiptLanguage", kTextColor);
  lblGuestQrLanguage = Label(r, "lblGuestQrLanguage", 11, false);
  cboGuestQrLanguage = NewSectionInput<QComboBox>(r, "cboGuestQrLanguage", kTextColor);
  lblKitchenLanguage = Label(r, "lblKitchenLanguage", 11, false);
  cboKitchenLanguage = NewSectionInput<QComboBox>(r, "cboKitchenLanguage", kTextColor);
  lblPrintLanguageNote = Label(r, "lblPrintLanguageNote", 10, false, kGrey);
  lblProductBarcodeHeading = Label(r, "lblProductBarcodeHeading", 13, true);
  chkProductBarcodeSale = NewSectionInput<QCheckBox>(r, "chkProductBarcodeSale", kTextColor);
  lblProductBarcodeNote = Label(r, "lblProductBarcodeNote", 10, false, kGrey);
  lblQuickReportHeading = Label(r, "lblQuickReportHeading", 13, true);
  chkQuickReportEnabled = NewSectionInput<QCheckBox>(r, "chkQuickReportEnabled", kTextColor);
  chkQuickReportClosingQr = NewSectionInput<QCheckBox>(r, "chkQuickReportClosingQr", kTextColor);
  lblQuickReportPeriod = Label(r, "lblQuickReportPeriod", 11, false, kGrey);
  cboQuickReportPeriod = NewSectionInput<QComboBox>(r, "cboQuickReportPeriod", kTextColor);
  connect(cboQuickReportPeriod, &QComboBox::currentIndexChanged, this, [this] { HandleQuickReportPeriodChange(); });
  lblQuickReportLanguage = Label(r, "lblQuickReportLanguage", 11, false);
  cboQuickReportLanguage = NewSectionInput<QComboBox>(r, "cboQuickReportLanguage", kTextColor);
  // The handler tells the boxes apart by pointer, so a box added to this list also needs its
  // setter in HandleOrderPrintCheckClick; without one its click stores nothing.
  for (QCheckBox* box : {chkKitchenAutoPrint, chkInterimBillHeader, chkProductBarcodeSale, chkQuickReportEnabled,
                         chkQuickReportClosingQr})
    connect(box, &QCheckBox::clicked, this, [this, box] { HandleOrderPrintCheckClick(box); });
  // Unlike clicked, currentIndexChanged also fires when code changes the row. Any refill of these
  // combos therefore has to run under FLoading.
  for (QComboBox* combo : {cboReceiptLanguage, cboGuestQrLanguage, cboKitchenLanguage, cboQuickReportLanguage})
    connect(combo, &QComboBox::currentIndexChanged, this, [this, combo] { HandlePrintLanguageChange(combo); });
}

// Can be called again after a language change: the combos are cleared, refilled with translated
// rows and set back to the stored choice. Captions change in length with the language, hence the
// layout pass at the end.
void TfraSettingsOrderPrintSection::ApplyLanguageStrings() {
  ApplySectionTexts({
      {lblOrderPrintTitle, "주문·인쇄", "Orders and printing"},
      {lblAutoPrintHeading, "결제 후 자동 인쇄", "Auto print on payment"},
      {lblCustomerReceipt, "고객 영수증 (이 POS)", "Customer receipt (this POS)"},
      {rbReceiptPreview, "미리보기 후 인쇄", "Preview then print"},
      {rbReceiptAuto, "자동 인쇄", "Print automatically"},
      {rbReceiptOff, "인쇄 안 함", "Do not print"},
      {lblReceiptCopies, "결제 후 인쇄 매수 (재인쇄는 1매)", "Copies after payment (manual reprint is always one)"},
      {chkKitchenAutoPrint, "주문 저장·결제 시 주방 주문서 자동 인쇄 (메인)", "Print kitchen slip automatically (main)"},
      {lblReceiptDetailsHeading, "영수증 표시 항목", "Receipt details"},
      {chkReceiptBarcode, "주문번호 바코드 인쇄", "Print order number barcode"},
      {chkInterimBillHeader, "중간 계산서에 상호·주소 출력", "Print store name and address on interim bill"},
      {lblReceiptLayout, "영수증 상단 양식", "Receipt header layout"},
      {lblPrintLanguageHeading, "인쇄 언어", "Print language"},
      {lblReceiptLanguage, "영수증 언어 (이 POS)", "Receipt language (this POS)"},
      {lblGuestQrLanguage, "QR 주문표 언어 (이 POS)", "QR order slip language (this POS)"},
      {lblKitchenLanguage, "주방 주문서 언어 (메인)", "Kitchen slip language (main)"},
      {lblPrintLanguageNote,
       "포스 화면 언어와 다른 언어로 인쇄할 수 있습니다. QR 주문표는 영수증 언어를 따를 수 있고, 영어 안내가 함께 "
       "인쇄됩니다. 메뉴명과 매장 정보는 입력한 그대로 인쇄됩니다. 주방 언어는 메인 POS에서만 설정합니다.",
       "Documents can print in a language other than the POS screen. The QR order slip can follow the receipt "
       "language, and English is printed under each line. Menu names and store details print as entered. Kitchen "
       "language is set on the main POS only."},
      {lblProductBarcodeHeading, "상품 바코드", "Product barcodes"},
      {chkProductBarcodeSale, "바코드로 상품 판매 사용", "Sell products by barcode"},
      {lblProductBarcodeNote,
       "판매 화면에서 스캐너로 바코드를 읽으면 그 상품을 장바구니에 담습니다. 바코드는 [메뉴 관리]의 메뉴 수정 창에서 "
       "등록합니다.",
       "On the sales screen, a scanned barcode adds its product to the cart. Register barcodes in the menu editor of "
       "[Menu management]."},
      {lblQuickReportHeading, "영업속보", "Quick Report"},
      {chkQuickReportEnabled, "영업속보 메뉴 표시", "Show Quick Report in menu"},
      {chkQuickReportClosingQr, "영업속보 인쇄에 일일 마감 요약 페이지 QR 코드 넣기",
       "Print the QR code of the daily closing summary page on the Quick Report"},
      {lblQuickReportPeriod, "기본 조회 기간", "Default period"},
      {lblQuickReportLanguage, "인쇄 언어", "Print language"},
  });
  // Adding the first row to an empty combo selects row 0 and raises currentIndexChanged. Without
  // this flag the layout handler would store preset 0 before the saved preset is read back below.
  // It must stay set until the period combo is filled too, even though FillLanguageCombo opens its
  // own scope on the same flag in between.
  TSectionFlagScope loading(FLoading);
  cboReceiptLayout->clear();
  cboReceiptLayout->addItem(ToQ(UiText("한국 표준형 (사업자·전화·주소)", "KR Standard (Biz No, Phone, Address)")));
  cboReceiptLayout->addItem(
      ToQ(UiText("글로벌 심플형 (상호·주소·전번 하단)", "Global Simple (Name, Address, Phone at bottom)")));
  cboReceiptLayout->addItem(ToQ(UiText("초간단형 (상호만)", "Minimal (Store name only)")));
  // The preset's enum value is used directly as the row, and HandleReceiptLayoutChange casts the
  // row back, so the rows above must follow the order of TReceiptLayoutPreset.
  cboReceiptLayout->setCurrentIndex(static_cast<int>(TPrint::GetReceiptLayoutPreset()));
  FillLanguageCombos();
  ApplyRoleVisibility();
  cboQuickReportPeriod->clear();
  cboQuickReportPeriod->addItem(ToQ(UiText("오늘", "Today")));
  cboQuickReportPeriod->addItem(ToQ(UiText("어제", "Yesterday")));
  cboQuickReportPeriod->addItem(ToQ(UiText("이번 주", "This week")));
  SelectStoredPeriod();
  LayoutSection();
}

// Rebuilds one combo as the "same as" row followed by the languages in TAppLang order, the order
// both index helpers count on.
void TfraSettingsOrderPrintSection::FillLanguageCombo(QComboBox* combo, const std::string& code,
                                                      const TUiTextPair& first) {
  // Needed here as well, since FillLanguageCombos also runs from the error path of
  // HandlePrintLanguageChange, where no caller holds the flag.
  TSectionFlagScope loading(FLoading);
  combo->clear();
  combo->addItem(ToQ(UiText(first)));
  for (int i = 0; i < AppLangCount(); ++i) combo->addItem(ToQ(AppLangNativeName(static_cast<TAppLang>(i))));
  combo->setCurrentIndex(LanguageComboIndexOfCode(code));
}

void TfraSettingsOrderPrintSection::FillLanguageCombos() {
  FillLanguageCombo(cboReceiptLanguage, TPrint::GetReceiptLanguageCode(), kSamePosPair);
  FillLanguageCombo(cboGuestQrLanguage, TPrint::GetGuestQrSlipLanguageCode(), kSameReceiptPair);
  FillLanguageCombo(cboKitchenLanguage, TPrint::GetKitchenLanguageCode(), kSamePosPair);
  FillLanguageCombo(cboQuickReportLanguage, TPrint::GetQuickReportLanguageCode(), kSamePosPair);
}

// LoadValues leaves the language combos alone; they get their stored rows from
// ApplyLanguageStrings, so both calls are needed for a full refresh.
void TfraSettingsOrderPrintSection::LoadSection() {
  LoadValues();
  ApplyLanguageStrings();
  ApplyRoleVisibility();
  LayoutSection();
}

// Copies stored settings into the controls without writing anything back. Store also passes it on
// as its reload callback, so it must be callable at any time after the controls exist.
void TfraSettingsOrderPrintSection::LoadValues() {
  TSectionFlagScope loading(FLoading);
  const TReceiptAfterPaymentMode mode = TPrint::GetReceiptAfterPaymentMode();
  // Qt ignores unchecking the checked button of an exclusive group. Going from Auto to Preview,
  // the first call has no effect and the last one clears Auto by checking Preview.
  rbReceiptAuto->setChecked(mode == TReceiptAfterPaymentMode::Auto);
  rbReceiptOff->setChecked(mode == TReceiptAfterPaymentMode::Off);
  rbReceiptPreview->setChecked(mode == TReceiptAfterPaymentMode::Preview);
  edtReceiptCopies->setValue(TPrint::GetReceiptCopies());
  chkKitchenAutoPrint->setChecked(TPrint::GetKitchenPrintEnabled());
  // Remembers the stored value, which HandleReceiptBarcodeClick compares against and returns to
  // when a write fails.
  FLastReceiptBarcode = TPrint::GetReceiptBarcodeEnabled();
  chkReceiptBarcode->setChecked(FLastReceiptBarcode);
  chkInterimBillHeader->setChecked(TPrint::GetInterimBillStoreHeaderEnabled());
  chkProductBarcodeSale->setChecked(TPrint::GetProductBarcodeSaleEnabled());
  chkQuickReportEnabled->setChecked(TPrint::GetQuickReportEnabled());
  chkQuickReportClosingQr->setChecked(TPrint::GetQuickReportClosingStoryQr());
  cboReceiptLayout->setCurrentIndex(static_cast<int>(TPrint::GetReceiptLayoutPreset()));
  SelectStoredPeriod();
}

// A period other than "yesterday" or "this_week" selects row 0, today. It sets no flag itself, so
// callers must hold FLoading or the selection would be written back as a change.
void TfraSettingsOrderPrintSection::SelectStoredPeriod() {
  const std::string period = TPrint::GetQuickReportDefaultPeriod();
  cboQuickReportPeriod->setCurrentIndex(period == "yesterday" ? 1 : period == "this_week" ? 2 : 0);
}

// Common path for the settings whose failed write can be undone on screen by LoadValues. The
// action gets the prefix "OrderPrint.", as in "OrderPrint.ReceiptLayoutPreset".
void TfraSettingsOrderPrintSection::Store(const std::string& action, const std::function<void()>& write) {
  StoreSettingChange("OrderPrint." + action, write, [this] { LoadValues(); });
}

// Kitchen and product barcode settings are shown only on a main POS. LayoutSection must follow,
// because it closes the gaps that hidden controls leave.
void TfraSettingsOrderPrintSection::ApplyRoleVisibility() {
  // A role other than Sub counts as main.
  const bool main = TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
  for (QWidget* w : std::initializer_list<QWidget*>{lblProductBarcodeHeading, chkProductBarcodeSale,
                                                    lblProductBarcodeNote, chkKitchenAutoPrint, lblKitchenLanguage,
                                                    cboKitchenLanguage})
    w->setVisible(main);
}

// ---- change handlers ----

void TfraSettingsOrderPrintSection::HandleReceiptModeClick() {
  if (FLoading) return;
  // Preview is the fallback when neither of the other two buttons is checked.
  const TReceiptAfterPaymentMode mode = rbReceiptAuto->isChecked()  ? TReceiptAfterPaymentMode::Auto
                                        : rbReceiptOff->isChecked() ? TReceiptAfterPaymentMode::Off
                                                                    : TReceiptAfterPaymentMode::Preview;
  Store("ReceiptAfterPaymentMode", [mode] { TPrint::SetReceiptAfterPaymentMode(mode); });
}

void TfraSettingsOrderPrintSection::HandleReceiptCopiesChange() {
  if (FLoading) return;
  try {
    // With Qt's default keyboard tracking, valueChanged also comes while digits are typed, so a
    // single edit can lead to several writes.
    TPrint::SetReceiptCopies(edtReceiptCopies->value());
  } catch (const std::exception& e) {
    ShowSettingsFailure("SettingsOrderPrint",
                        {"영수증 매수 설정을 저장하지 못했습니다.", "Could not save the receipt copy count."}, e);
  }
}

void TfraSettingsOrderPrintSection::HandleReceiptBarcodeClick() {
  if (FLoading) return;
  const bool on = chkReceiptBarcode->isChecked();
  if (on == FLastReceiptBarcode) return;
  try {
    TPrint::SetReceiptBarcodeEnabled(on);
    // Updated only once the setter has returned; if it throws, the field still holds the old value
    // for the rollback below.
    FLastReceiptBarcode = on;
  } catch (const std::exception& e) {
    {
      // The inner block releases FLoading before the message is shown. Held any longer, changes
      // handled while the message is open would be dropped.
      TSectionFlagScope loading(FLoading);
      chkReceiptBarcode->setChecked(FLastReceiptBarcode);
    }
    ShowSettingsFailure("SettingsOrderPrint", {"바코드 출력 설정을 저장하지 못했습니다.", "Could not save barcode settings."},
                        e);
  }
}

void TfraSettingsOrderPrintSection::HandleOrderPrintCheckClick(QCheckBox* sender) {
  if (FLoading) return;
  const bool on = sender->isChecked();
  void (*setter)(bool) = sender == chkKitchenAutoPrint       ? &TPrint::SetKitchenPrintEnabled
                         : sender == chkQuickReportEnabled   ? &TPrint::SetQuickReportEnabled
                         : sender == chkQuickReportClosingQr ? &TPrint::SetQuickReportClosingStoryQr
                         : sender == chkProductBarcodeSale   ? &TPrint::SetProductBarcodeSaleEnabled
                         : sender == chkInterimBillHeader    ? &TPrint::SetInterimBillStoreHeaderEnabled
                                                             : nullptr;
  // The setter and the new state are captured by value, so the write does not depend on the check
  // box afterwards.
  if (setter) Store(sender->objectName().toStdString(), [setter, on] { setter(on); });
}

void TfraSettingsOrderPrintSection::HandleReceiptLayoutChange() {
  if (FLoading) return;
  const int index = cboReceiptLayout->currentIndex();
  // Rejects -1, which Qt reports for an empty combo. A fourth preset would need this bound raised,
  // or choosing it would store nothing.
  if (index >= 0 && index <= 2)
    Store("ReceiptLayoutPreset", [index] { TPrint::SetReceiptLayoutPreset(static_cast<TReceiptLayoutPreset>(index)); });
}

void TfraSettingsOrderPrintSection::HandlePrintLanguageChange(QComboBox* sender) {
  if (FLoading) return;
  // Row 0 gives an empty code, which LanguageComboIndexOfCode later turns back into row 0.
  const std::string code = LanguageCodeOfComboIndex(sender->currentIndex());
  try {
    if (sender == cboReceiptLanguage) TPrint::SetReceiptLanguageCode(code);
    else if (sender == cboGuestQrLanguage) TPrint::SetGuestQrSlipLanguageCode(code);
    else if (sender == cboKitchenLanguage) TPrint::SetKitchenLanguageCode(code);
    else if (sender == cboQuickReportLanguage) TPrint::SetQuickReportLanguageCode(code);
  } catch (const std::exception& e) {
    ShowSettingsFailure("SettingsOrderPrint", {"인쇄 언어 설정을 저장하지 못했습니다.", "Could not save the print language."},
                        e);
    // LoadValues does not cover the language combos, so the rejected choice is undone by refilling
    // them from the stored codes.
    FillLanguageCombos();
  }
}

void TfraSettingsOrderPrintSection::HandleQuickReportPeriodChange() {
  if (FLoading) return;
  const int index = cboQuickReportPeriod->currentIndex();
  // Rows outside 1 and 2, including -1, become "today", which keeps the array index in range. The
  // entries are string literals, so the lambda can capture the bare pointer.
  const char* period = kPeriods[index == 1 || index == 2 ? index : 0];
  Store("QuickReportDefaultPeriod", [period] { TPrint::SetQuickReportDefaultPeriod(period); });
}

// ---- layout ----

void TfraSettingsOrderPrintSection::LayoutSection() {
  // cboQuickReportLanguage is the last control built, so a null pointer means there is not yet a
  // full set to place. FLayingOut stops a nested pass when resizing below triggers another resize
  // event.
  if (!cboQuickReportLanguage || FLayingOut) return;
  TSectionFlagScope laying(FLayingOut);
  const int rootWidth = scrollContent->viewport()->width();
  // Leaves 20 pixels on each side but never goes under 120: a viewport of 600 gives 560, one of
  // 130 gives 120 rather than 90.
  const int w = std::max(rootWidth - 40, 120);
  int y = 12;
  // The label's height depends on how its text wraps at width w, and later controls move down with
  // it. A title measured at 28 starts at y 12 and puts the next control at 12 + 28 + 12 = 52.
  auto label = [&](QLabel* l, int minHeight, int after) {
    const int h = MeasureLabelHeight(l, minHeight, w);
    SetControlBounds(l, 20, y, w, h);
    y += h + after;
  };
  // Here advance counts from the control's top and includes its height: 26 high with advance 28
  // leaves a gap of 2. Raising a height means raising its advance too.
  auto place = [&](QWidget* c, int width, int height, int advance) {
    SetControlBounds(c, 20, y, width, height);
    y += advance;
  };
  label(lblOrderPrintTitle, 28, 12);
  label(lblAutoPrintHeading, 22, 8);
  label(lblCustomerReceipt, 22, 4);
  place(rbReceiptPreview, w, 26, 28);
  place(rbReceiptAuto, w, 26, 28);
  place(rbReceiptOff, w, 26, 30);
  label(lblReceiptCopies, 22, 8);
  place(edtReceiptCopies, 90, 32, 44);
  // When the box is hidden, y stays where it is and the next heading moves up. Plain isVisible()
  // would not do as a test, since Qt returns false for children of a window that is not shown yet.
  if (!IsHiddenOnPurpose(chkKitchenAutoPrint)) place(chkKitchenAutoPrint, w, 28, 40);
  label(lblReceiptDetailsHeading, 22, 8);
  place(chkReceiptBarcode, w, 28, 32);
  place(chkInterimBillHeader, w, 28, 36);
  label(lblReceiptLayout, 22, 4);
  place(cboReceiptLayout, std::min(w, 340), 32, 44);
  label(lblPrintLanguageHeading, 22, 8);
  label(lblReceiptLanguage, 22, 4);
  place(cboReceiptLanguage, std::min(w, 280), 32, 40);
  label(lblGuestQrLanguage, 22, 4);
  place(cboGuestQrLanguage, std::min(w, 280), 32, 40);
  // The combo stands in for its label too; ApplyRoleVisibility switches both together. The product
  // barcode group below works the same way with its check box.
  if (!IsHiddenOnPurpose(cboKitchenLanguage)) {
    label(lblKitchenLanguage, 22, 4);
    place(cboKitchenLanguage, std::min(w, 280), 32, 40);
  }
  label(lblPrintLanguageNote, 40, 12);
  if (!IsHiddenOnPurpose(chkProductBarcodeSale)) {
    label(lblProductBarcodeHeading, 22, 8);
    place(chkProductBarcodeSale, w, 28, 32);
    place(lblProductBarcodeNote, w, 40, 52);
  }
  label(lblQuickReportHeading, 22, 8);
  place(chkQuickReportEnabled, w, 28, 36);
  place(chkQuickReportClosingQr, w, 28, 36);
  label(lblQuickReportPeriod, 22, 4);
  place(cboQuickReportPeriod, std::min(w, 280), 32, 40);
  label(lblQuickReportLanguage, 22, 4);
  place(cboQuickReportLanguage, std::min(w, 280), 32, 44);
  // Content taller than the viewport makes the page scroll; shorter content is stretched to fill
  // it. With y at 900, a viewport of 700 gives 900 and one of 1000 gives 1000.
  pnlRoot->resize(rootWidth, std::max(y, scrollContent->viewport()->height()));
}

void TfraSettingsOrderPrintSection::resizeEvent(QResizeEvent* event) {
  // The base class handles the event first; then positions are worked out again, because label
  // wrapping and control widths depend on the new width.
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

}  // namespace varnel
