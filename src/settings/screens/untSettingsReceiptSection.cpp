/*
 * Runs the settings page for the receipt printer, cash drawer, receipt texts and the Mexican and
 * Brazilian receipt options. The constructor builds the controls and captions them; LoadSection
 * then brings in the stored values. Printer, column, encoding and drawer changes are stored at
 * once, while the receipt texts and country options wait for a save button that an edit enables.
 * Loading raises a flag per group, and the change handlers return while theirs is up, so filling a
 * control does not count as an edit. LayoutSection stacks the rows and picks the country block by
 * the store's currency.
 */
#include "settings/screens/untSettingsReceiptSection.h"

#include <QResizeEvent>

#include <algorithm>
#include <exception>

#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "payments/CashDrawerService.h"
#include "payments/PixPayloadBuilder.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/PrinterSettingsService.h"
#include "printing/screens/untPrinterConnectionDialog.h"
#include "settings/screens/SettingsControls.h"
#include "ui/FormKit.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

using TPrint = TOrderPrintSettingsService;

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTextColor = 0x1F2937;
constexpr TColor kGrey = 0x888888;

// Shared by the three handlers that need a stored receipt printer: status reporting, encoding and
// sample print.
constexpr TUiTextPair kNoPrinterPair{"먼저 영수증 프린터 연결을 설정하세요.",
                                     "Set the receipt printer connection first."};

void Fail(const TUiTextPair& pair, const std::exception& e) { ShowSettingsFailure("SettingsReceipt", pair, e); }

// Measures the caption in the button's own font and adds 40 for padding, with 100 as the least: a
// caption 50 wide gives 100, one 90 wide gives 130. The result changes with the language, so the
// layout has to run again after captions change.
int ButtonWidth(const TAppBaseButton* b) {
  const QFont font = b->font();
  return std::max(MeasureTextWidth(&font, b->Caption()) + 40, 100);
}

// The country options depend on the store's currency code, compared without regard to ASCII case;
// there is no separate country setting in this section.
bool IsStore(const char* code) { return SameTextAscii(TStoreContextService::GetCurrencyCode(), code); }

}  // namespace

// Controls come first because ApplyLanguageStrings writes into them and fills the encoding combo.
// Stored values are not read here; until LoadSection runs, the controls show their initial state.
TfraSettingsReceiptSection::TfraSettingsReceiptSection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsReceiptSection");
  SetColor(kWhite);
  BuildReceiptControls();
  ApplyLanguageStrings();
}

// Creates the controls and wires their signals. Creation order matters at the end: btnSavePix is
// the last control made, and LayoutSection takes its presence as the sign that all the others
// exist.
void TfraSettingsReceiptSection::BuildReceiptControls() {
  pnlRoot = NewSectionScroll(this, scrollContent);
  QWidget* r = pnlRoot;
  auto title = [r](const char* name) { return NewSectionLabel(r, name, 16, true, kTextColor); };
  auto label = [r](const char* name) { return NewSectionLabel(r, name, 11, false, kTextColor); };
  auto grey = [r](const char* name) { return NewSectionLabel(r, name, 10, false, kGrey); };

  lblPrinterTitle = title("lblPrinterTitle");
  fraConnectionCard = new TfraPrinterConnectionCard(r);
  fraConnectionCard->setObjectName("fraConnectionCard");
  fraConnectionCard->OnCardClick = [this] { HandleConnectionCardClick(); };
  fraConnectionCard->OnCannotReportStatusChange = [this](bool cannot) { HandleCannotReportStatusChange(cannot); };

  lblReceiptColumns = label("lblReceiptColumns");
  edtReceiptColumns = NewSectionInput<QSpinBox>(r, "edtReceiptColumns", kTextColor);
  edtReceiptColumns->setRange(TPrint::kMinReceiptColumns, TPrint::kMaxReceiptColumns);
  // Range and default are set before the signal is connected, so building the page does not run
  // HandleColumnsChange and write the default over the stored width.
  edtReceiptColumns->setValue(TPrint::kDefaultReceiptColumns);
  connect(edtReceiptColumns, &QSpinBox::valueChanged, this, [this] { HandleColumnsChange(); });
  lblReceiptPrinterEncoding = label("lblReceiptPrinterEncoding");
  lblPrinterHint = grey("lblPrinterHint");
  cboReceiptPrinterEncoding = NewSectionInput<QComboBox>(r, "cboReceiptPrinterEncoding", kTextColor);
  connect(cboReceiptPrinterEncoding, &QComboBox::currentIndexChanged, this, [this] { HandleEncodingChange(); });
  btnPrintReceiptEncodingSample = NewPrinterSectionButton(r, "btnPrintReceiptEncodingSample", false);
  btnPrintReceiptEncodingSample->OnClick = [this](TAppBaseButton*) { HandleSampleClick(); };

  chkPrinterStatusCheck = NewSectionInput<QCheckBox>(r, "chkPrinterStatusCheck", kTextColor);
  lblCashDrawerHeading = title("lblCashDrawerHeading");
  lblCashDrawerHint = grey("lblCashDrawerHint");
  chkCashDrawerAutoOpen = NewSectionInput<QCheckBox>(r, "chkCashDrawerAutoOpen", kTextColor);
  chkCashDrawerOpenOnCard = NewSectionInput<QCheckBox>(r, "chkCashDrawerOpenOnCard", kTextColor);
  // The three switches share one handler, which stores them together. The clicked signal comes
  // from the user and not from setChecked, so loading the boxes does not start a save.
  for (QCheckBox* box : {chkPrinterStatusCheck, chkCashDrawerAutoOpen, chkCashDrawerOpenOnCard})
    connect(box, &QCheckBox::clicked, this, [this] { HandleSwitchClick(); });
  btnTestCashDrawer = NewPrinterSectionButton(r, "btnTestCashDrawer", false);
  btnTestCashDrawer->OnClick = [this](TAppBaseButton*) { HandleTestDrawerClick(); };

  lblReceiptContentHeading = title("lblReceiptContentHeading");
  chkReceiptTwoLineItems = NewSectionInput<QCheckBox>(r, "chkReceiptTwoLineItems", kTextColor);
  connect(chkReceiptTwoLineItems, &QCheckBox::clicked, this, [this] { HandleReceiptTextChange(); });
  lblReceiptHeader = label("lblReceiptHeader");
  lblReceiptHeaderHint = grey("lblReceiptHeaderHint");
  memReceiptHeader = NewSectionInput<QPlainTextEdit>(r, "memReceiptHeader", kTextColor);
  lblReceiptFooter = label("lblReceiptFooter");
  lblReceiptFooterHint = grey("lblReceiptFooterHint");
  memReceiptFooter = NewSectionInput<QPlainTextEdit>(r, "memReceiptFooter", kTextColor);
  for (QPlainTextEdit* memo : {memReceiptHeader, memReceiptFooter}) {
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Unlike clicked on a check box, textChanged also fires when the program sets the text.
    // FLoadingTexts is what keeps a load from enabling the save button.
    connect(memo, &QPlainTextEdit::textChanged, this, [this] { HandleReceiptTextChange(); });
  }
  btnSaveReceiptContent = NewPrinterSectionButton(r, "btnSaveReceiptContent", true);
  btnSaveReceiptContent->OnClick = [this](TAppBaseButton*) { HandleSaveReceiptContentClick(); };

  lblFacturaHeading = title("lblFacturaHeading");
  chkMxSuggestedTip = NewSectionInput<QCheckBox>(r, "chkMxSuggestedTip", kTextColor);
  chkAutofacturaEnabled = NewSectionInput<QCheckBox>(r, "chkAutofacturaEnabled", kTextColor);
  lblAutofacturaPortalUrl = label("lblAutofacturaPortalUrl");
  edtAutofacturaPortalUrl = NewSectionInput<QLineEdit>(r, "edtAutofacturaPortalUrl", kTextColor);
  lblAutofacturaWindowDays = label("lblAutofacturaWindowDays");
  edtAutofacturaWindowDays = NewSectionInput<QSpinBox>(r, "edtAutofacturaWindowDays", kTextColor);
  // The range lifts the spin box from 0 to 1, which is a value change. It happens before
  // valueChanged is connected further down, so it does not reach HandleCountryOptionChange.
  edtAutofacturaWindowDays->setRange(1, 365);
  btnSaveAutofactura = NewPrinterSectionButton(r, "btnSaveAutofactura", true);
  btnSaveAutofactura->OnClick = [this](TAppBaseButton*) { HandleSaveFacturaClick(); };

  lblPixHeading = title("lblPixHeading");
  chkPixQrEnabled = NewSectionInput<QCheckBox>(r, "chkPixQrEnabled", kTextColor);
  lblPixHint = grey("lblPixHint");
  lblPixKey = label("lblPixKey");
  lblPixKeyFeedback = grey("lblPixKeyFeedback");
  edtPixKey = NewSectionInput<QLineEdit>(r, "edtPixKey", kTextColor);
  edtPixKey->setMaxLength(77);
  lblPixMerchantName = label("lblPixMerchantName");
  edtPixMerchantName = NewSectionInput<QLineEdit>(r, "edtPixMerchantName", kTextColor);
  lblPixMerchantCity = label("lblPixMerchantCity");
  edtPixMerchantCity = NewSectionInput<QLineEdit>(r, "edtPixMerchantCity", kTextColor);
  btnSavePix = NewPrinterSectionButton(r, "btnSavePix", true);
  btnSavePix->OnClick = [this](TAppBaseButton*) { HandleSavePixClick(); };
  for (QCheckBox* box : {chkMxSuggestedTip, chkAutofacturaEnabled, chkPixQrEnabled})
    connect(box, &QCheckBox::clicked, this, [this] { HandleCountryOptionChange(); });
  for (QLineEdit* edit : {edtAutofacturaPortalUrl, edtPixMerchantName, edtPixMerchantCity})
    connect(edit, &QLineEdit::textChanged, this, [this] { HandleCountryOptionChange(); });
  connect(edtAutofacturaWindowDays, &QSpinBox::valueChanged, this, [this] { HandleCountryOptionChange(); });
  // The two calls behave differently during a load: HandleCountryOptionChange returns early on
  // FLoadingCountry, while the feedback is refreshed in either case and so matches a key that was
  // just loaded.
  connect(edtPixKey, &QLineEdit::textChanged, this, [this] {
    HandleCountryOptionChange();
    UpdatePixKeyFeedback();
  });
  // The save buttons start disabled and are enabled by the first edit in their group. A load or a
  // successful save disables them again.
  for (TAppBaseButton* b : {btnSaveReceiptContent, btnSaveAutofactura, btnSavePix}) b->setEnabled(false);
}

// Can be called again at any time to switch the language. The table covers the fixed captions; the
// texts that depend on the store, the encoding list or the typed key are refreshed after it.
// Layout comes last because label heights and button widths are measured from the new texts.
void TfraSettingsReceiptSection::ApplyLanguageStrings() {
  ApplySectionTexts({
      {lblPrinterTitle, "영수증 프린터 (이 POS)", "Receipt printer (this POS)"},
      {lblReceiptColumns, "한 줄 칸 수 (프린터 설정과 맞추세요)",
       "Receipt columns per line (match the printer setting)"},
      {lblReceiptPrinterEncoding, "프린터 문자 세트", "Printer character set"},
      {btnPrintReceiptEncodingSample, "견본 인쇄", "Print sample"},
      {lblPrinterHint,
       "이 POS에 연결된 영수증 프린터입니다. 한 줄 칸 수와 문자 세트는 변경 시 자동 저장됩니다. 폰트가 없는 언어는 "
       "\"이미지로 출력\"을 선택하세요.",
       "Receipt printer for this POS. Columns and character set auto-save when changed. Choose \"Print as image\" if "
       "the printer lacks a font."},
      {chkPrinterStatusCheck, "네트워크 프린터: 덮개가 열렸거나 용지가 없으면 인쇄하지 않기",
       "Network printers: do not print when the cover is open or paper is out"},
      {lblCashDrawerHeading, "돈통", "Cash drawer"},
      {chkCashDrawerAutoOpen, "현금 결제 때 자동으로 열기", "Open automatically on cash payment"},
      {chkCashDrawerOpenOnCard, "카드 결제 때도 열기", "Also open on card payment"},
      {btnTestCashDrawer, "돈통 열기 시험", "Test open"},
      {lblCashDrawerHint,
       "돈통은 영수증 프린터에 연결합니다. 판매 화면의 [⋮] 메뉴에서도 열 수 있습니다. 여는 기록은 이 POS에 남습니다.",
       "The cash drawer connects to the receipt printer. You can also open it from the [⋮] menu on the sales screen. "
       "Each open is recorded on this POS."},
      {lblReceiptContentHeading, "영수증 내용", "Receipt content"},
      {chkReceiptTwoLineItems, "상품 정보를 두 줄로 인쇄", "Two-line items"},
      {lblReceiptHeader, "주소 아래 안내 문구", "Text below address"},
      {lblReceiptHeaderHint, "영수증의 주소 아래에 인쇄합니다.", "Prints below the address on the receipt."},
      {lblReceiptFooter, "영수증 하단 안내 문구", "Receipt footer text"},
      {lblReceiptFooterHint, "영수증 끝에 인쇄합니다.", "Prints at the end of the receipt."},
      {btnSaveReceiptContent, "문구 저장", "Save text"},
      {lblFacturaHeading, "멕시코 Factura (QR)", "Mexico Factura (QR)"},
      {chkAutofacturaEnabled, "영수증 하단에 Factura QR 및 티켓 번호 인쇄",
       "Print Factura QR and ticket number on receipts"},
      {lblAutofacturaPortalUrl, "포털 주소", "Portal URL"},
      {lblAutofacturaWindowDays, "발급 기한 (일)", "Issue window (days)"},
      {btnSaveAutofactura, "Factura 설정 저장", "Save Factura settings"},
      {lblPixHeading, "브라질 Pix (QR)", "Brazil Pix (QR)"},
      {chkPixQrEnabled, "중간 계산서에 Pix QR 인쇄", "Print Pix QR on interim bills"},
      {lblPixHint,
       "손님이 은행 앱으로 QR을 읽으면 받을 금액이 입력됩니다. POS는 입금을 확인하지 않습니다. 은행 앱에서 입금을 "
       "확인한 다음 결제를 기록하세요.",
       "When the guest scans the QR with a bank app, the amount due is filled in. The POS does not confirm the "
       "transfer. Check the transfer in your bank app, then record the payment."},
      {lblPixKey, "Pix 키 (Chave Pix)", "Pix key (Chave Pix)"},
      {lblPixMerchantName, "받는 사람 이름 (비우면 상호명)", "Recipient name (store name when empty)"},
      {lblPixMerchantCity, "도시", "City"},
      {btnSavePix, "Pix 설정 저장", "Save Pix settings"},
  });
  UpdateTipCaption();
  FillEncodingCombo();
  UpdatePixKeyFeedback();
  LayoutSection();
}

// Kept out of the caption table because the wording depends on the currency as well as the
// language. A currency other than BRL gets the Propina wording, but LayoutSection shows the box
// just for BRL and MXN stores.
void TfraSettingsReceiptSection::UpdateTipCaption() {
  chkMxSuggestedTip->setText(ToQ(IsStore("BRL")
                                     ? UiText("영수증에 권장 팁 인쇄 (Gorjeta 10%)",
                                              "Print suggested tip on receipt (Gorjeta 10%)")
                                     : UiText("영수증에 권장 팁 표시 (Propina sugerida 10% / 15% / 20%)",
                                              "Print suggested tip on receipt (Propina sugerida 10% / 15% / 20%)")));
}

// Rebuilds the labels and keeps the selected row. Rows follow the order of GetPrinterEncoding, so
// a combo index is also an encoding index; the handlers rely on that, and sorting or filtering the
// list here would make them store the wrong code.
void TfraSettingsReceiptSection::FillEncodingCombo() {
  // clear, addItem and setCurrentIndex can all emit currentIndexChanged. Without the flag, a
  // language change would be taken for a new choice and written to the printer profile.
  TSectionFlagScope loading(FLoadingEncoding);
  // A combo with nothing selected reports -1, as on the first fill, and this turns it into row 0.
  // After the refill the row is capped at the last one, so row 5 of a list that now has 4 entries
  // becomes row 3.
  const int index = std::max(cboReceiptPrinterEncoding->currentIndex(), 0);
  cboReceiptPrinterEncoding->clear();
  for (int i = 0; i < PrinterEncodingCount(); ++i) {
    std::string label;
    TPrinterSettingsService::GetEncodingLabel(GetPrinterEncoding(i).Code, label);
    cboReceiptPrinterEncoding->addItem(ToQ(label));
  }
  cboReceiptPrinterEncoding->setCurrentIndex(std::min(index, cboReceiptPrinterEncoding->count() - 1));
}

// The captions go first because they also fill the encoding combo, and LoadState can select a row
// just when the rows are there.
void TfraSettingsReceiptSection::LoadSection() {
  ApplyLanguageStrings();
  LoadState();
  LayoutSection();
}

// Copies the stored values into the controls, group by group. Each block holds its own loading
// flag for as long as it sets values, so the flag drops again when the block ends, even if a
// getter throws.
void TfraSettingsReceiptSection::LoadState() {
  {
    TSectionFlagScope loading(FLoadingColumns);
    // setValue emits valueChanged when the number differs from the one shown. With the flag up,
    // HandleColumnsChange does not write the value it has just received back to the settings.
    edtReceiptColumns->setValue(TPrint::GetReceiptColumns());
  }
  {
    TSectionFlagScope loading(FLoadingTexts);
    TReceiptContentSettings content;
    TPrint::GetReceiptContentSettings(content);
    chkReceiptTwoLineItems->setChecked(content.AlwaysTwoLineItems);
    memReceiptHeader->setPlainText(ToQ(content.ReceiptHeaderText));
    memReceiptFooter->setPlainText(ToQ(content.ReceiptFooterText));
    // The fields now match the stored texts, so there is nothing to save.
    btnSaveReceiptContent->setEnabled(false);
  }
  {
    TSectionFlagScope loading(FLoadingCountry);
    chkMxSuggestedTip->setChecked(TPrint::GetMxSuggestedTipEnabled());
    chkAutofacturaEnabled->setChecked(TPrint::GetAutofacturaEnabled());
    edtAutofacturaPortalUrl->setText(ToQ(TPrint::GetAutofacturaPortalUrl()));
    edtAutofacturaWindowDays->setValue(TPrint::GetAutofacturaWindowDays());
    btnSaveAutofactura->setEnabled(false);
    chkPixQrEnabled->setChecked(TPrint::GetPixQrEnabled());
    edtPixKey->setText(ToQ(TPrint::GetPixKey()));
    edtPixMerchantName->setText(ToQ(TPrint::GetPixMerchantName()));
    edtPixMerchantCity->setText(ToQ(TPrint::GetPixMerchantCity()));
    btnSavePix->setEnabled(false);
    // The store's currency may have changed since the captions were last set, so the tip wording
    // is chosen again along with the loaded values.
    UpdateTipCaption();
    UpdatePixKeyFeedback();
  }
  LoadSwitches();
  TPrinterProfile profile;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  {
    TSectionFlagScope loading(FLoadingEncoding);
    // The profile's code goes through FindPrinterEncoding first, so the loop compares with the
    // code of the entry it returned and not with the raw stored text. Row 0 stays selected if no
    // entry matches.
    const std::string code = FindPrinterEncoding(profile.TextEncoding).Code;
    int row = 0;
    for (int i = 0; i < PrinterEncodingCount(); ++i)
      if (GetPrinterEncoding(i).Code == code) row = i;
    cboReceiptPrinterEncoding->setCurrentIndex(row);
  }
  // FConnection keeps the connection shown on the card; HandleConnectionCardClick starts its
  // dialog from it, so both have to be updated together.
  FConnection = PrinterConnectionOf(profile);
  fraConnectionCard->SetConnection(FConnection);
  fraConnectionCard->SetCannotReportStatus(profile.CannotReportStatus);
  LayoutSection();
}

// ---- handlers ----

void TfraSettingsReceiptSection::HandleConnectionCardClick() {
  // The dialog works on a copy, so FConnection and the card stay as they were if Execute returns
  // false. Storing is left to the callback handed to the dialog; after a true result this method
  // just takes over the edited copy, lays the page out again and shows the saved mark.
  TPrinterConnectionConfig edited = FConnection;
  if (!TfrmPrinterConnectionDialog::Execute(
          this, edited, std::string(),
          [](const TPrinterConnectionConfig& connection) { TPrinterSettingsService::SaveReceiptPrinter(connection); },
          fraConnectionCard->CannotReportStatus()))
    return;
  FConnection = edited;
  fraConnectionCard->SetConnection(FConnection);
  LayoutSection();
  fraConnectionCard->ShowSavedMark();
}

// Called after the card's own switch has changed, so the paths that store nothing have to set it
// back. The saved mark appears just after the write has gone through.
void TfraSettingsReceiptSection::HandleCannotReportStatusChange(bool cannot) {
  try {
    TPrinterProfile profile;
    TPrinterProfileRepository::GetReceiptPrinter(profile);
    // The setting is stored under the printer's id, so a blank id means there is no profile to
    // write to. The switch goes back to false before the message opens.
    if (TrimText(profile.PrinterId).empty()) {
      fraConnectionCard->SetCannotReportStatus(false);
      CompatShowMessage(UiText(kNoPrinterPair));
      return;
    }
    TPrinterProfileRepository::SetCannotReportStatus(profile.PrinterId, cannot);
  } catch (const std::exception& e) {
    // The card already shows the new value, so its opposite is the one from before the click. It
    // is restored before the message, and the user reads the error next to the value that still
    // applies.
    fraConnectionCard->SetCannotReportStatus(!cannot);
    LayoutSection();
    Fail({"프린터 상태 설정을 저장하지 못했습니다.", "Could not save the printer's status setting."}, e);
    return;
  }
  LayoutSection();
  fraConnectionCard->ShowSavedMark();
}

void TfraSettingsReceiptSection::HandleColumnsChange() {
  if (FLoadingColumns) return;
  try {
    TPrint::SetReceiptColumns(edtReceiptColumns->value());
  } catch (const std::exception& e) {
    Fail({"영수증 열 폭 설정을 저장하지 못했습니다.", "Could not save the receipt column width."}, e);
  }
}

// Stores the chosen encoding under the receipt printer's id. The profile is read afresh here
// because FConnection holds the connection and the write needs the id.
void TfraSettingsReceiptSection::HandleEncodingChange() {
  if (FLoadingEncoding) return;
  try {
    TPrinterProfile profile;
    TPrinterProfileRepository::GetReceiptPrinter(profile);
    if (TrimText(profile.PrinterId).empty()) {
      CompatShowMessage(UiText(kNoPrinterPair));
      return;
    }
    TPrinterProfileRepository::SetTextEncoding(profile.PrinterId,
                                               GetPrinterEncoding(cboReceiptPrinterEncoding->currentIndex()).Code);
  } catch (const std::exception& e) {
    Fail({"프린터 문자 세트를 저장하지 못했습니다.", "Could not save the printer character set."}, e);
  }
}

// Builds a short test receipt and puts it in the print queue, so the closing message reports a
// queued job and not a finished print. Unlike the encoding handler, it also asks for a connection
// value, since the job has to reach a device and an id alone is not enough for that.
void TfraSettingsReceiptSection::HandleSampleClick() {
  try {
    TPrinterProfile profile;
    TPrinterProfileRepository::GetReceiptPrinter(profile);
    if (TrimText(profile.PrinterId).empty() || TrimText(profile.ConnectionValue1).empty()) {
      CompatShowMessage(UiText(kNoPrinterPair));
      return;
    }
    // The encoding comes from the combo and the line width from the stored setting. The same code
    // is given to the builder and named on the sample, so the paper shows which choice produced
    // it.
    const std::string code = GetPrinterEncoding(cboReceiptPrinterEncoding->currentIndex()).Code;
    std::string label;
    TPrinterSettingsService::GetEncodingLabel(code, label);
    TAppEscPosBuilder builder(TPrint::GetReceiptColumns(), code);
    builder.Initialize();
    builder.FeedLines(2);
    builder.SetAlign(1);
    builder.WriteLine(UiText("[ 문자 세트 견본 ]", "[ Character set sample ]"));
    builder.WriteLine(label);
    builder.SetAlign(0);
    // Plain ASCII, two sets of accented Latin letters and Hangul stand on separate lines, so the
    // printout shows which group of letters the chosen encoding gets wrong.
    for (const char* line : {"ABC abc 0123456789", "á é í ó ú ü ñ Ñ ¿ ¡", "à è ç ã õ â ê ô º ª", "한글 가나다"})
      builder.WriteLine(line);
    builder.FeedLines(3);
    builder.FeedAndCut();
    TPrintPoolService::EnqueueReceipt(profile, builder.GetBytes(), TPrintPoolService::kSampleRef, 1);
    CompatShowMessage(UiText("견본 인쇄를 대기열에 넣었습니다. 글자가 깨져 보이면 다른 인코딩을 선택하세요.",
                             "The sample print job was queued. If the letters are wrong, select another encoding."));
  } catch (const std::exception& e) {
    ShowSettingsFailureWith("SettingsReceipt.SamplePrint", "", e);
  }
}

// Used both for loading and for undoing a failed save, since it puts the stored values back into
// all three boxes.
void TfraSettingsReceiptSection::LoadSwitches() {
  TSectionFlagScope loading(FLoadingSwitches);
  chkPrinterStatusCheck->setChecked(TPrint::GetPrinterStatusCheckEnabled());
  chkCashDrawerAutoOpen->setChecked(TPrint::GetCashDrawerAutoOpen());
  chkCashDrawerOpenOnCard->setChecked(TPrint::GetCashDrawerOpenOnCard());
  // Opening on card payment depends on automatic opening, so its box can be changed just while the
  // other one is ticked. HandleSwitchClick applies the same rule after a click.
  chkCashDrawerOpenOnCard->setEnabled(chkCashDrawerAutoOpen->isChecked());
}

// One click stores all three switches inside a single DbWrite. Disabling the card box does not
// clear its tick: with automatic opening off and the card box ticked, false and true are stored,
// and the tick is still there when automatic opening is turned on again.
void TfraSettingsReceiptSection::HandleSwitchClick() {
  if (FLoadingSwitches) return;
  chkCashDrawerOpenOnCard->setEnabled(chkCashDrawerAutoOpen->isChecked());
  try {
    const bool statusCheck = chkPrinterStatusCheck->isChecked();
    DbWrite([&] {
      TPrint::SetPrinterStatusCheckEnabled(statusCheck);
      TPrint::SetCashDrawerAutoOpen(chkCashDrawerAutoOpen->isChecked());
      TPrint::SetCashDrawerOpenOnCard(chkCashDrawerOpenOnCard->isChecked());
    });
    // The running printer manager is told after the write has succeeded. If DbWrite throws, this
    // line is skipped and the manager keeps working with its former value, in step with the
    // reloaded boxes.
    TAppPrinterManager::SetStatusCheckEnabled(statusCheck);
  } catch (const std::exception& e) {
    // The boxes go back to the stored values before the message opens, so the screen does not show
    // a choice that was not saved.
    LoadSwitches();
    Fail({"설정을 저장하지 못했습니다.", "Could not save the settings."}, e);
  }
}

void TfraSettingsReceiptSection::HandleTestDrawerClick() {
  std::string message;
  // The service fills in the message, and the user sees that text whatever came of the attempt.
  TCashDrawerService::TestOpen(message);
  CompatShowMessage(message);
}

// Serves both memos and the two-line check box. It stores nothing; it just marks the group as
// edited by enabling its save button.
void TfraSettingsReceiptSection::HandleReceiptTextChange() {
  if (FLoadingTexts) return;
  btnSaveReceiptContent->setEnabled(true);
}

void TfraSettingsReceiptSection::HandleSaveReceiptContentClick() {
  try {
    TReceiptContentSettings content;
    content.AlwaysTwoLineItems = chkReceiptTwoLineItems->isChecked();
    content.ReceiptHeaderText = FromQ(memReceiptHeader->toPlainText());
    content.ReceiptFooterText = FromQ(memReceiptFooter->toPlainText());
    TPrint::SetReceiptContentSettings(content);
    // Reached just when the setter did not throw. After a failure the button stays enabled and the
    // typed texts stay in place, so the user can try again.
    btnSaveReceiptContent->setEnabled(false);
  } catch (const std::exception& e) {
    Fail({"영수증 내용 설정을 저장하지 못했습니다.", "Could not save the receipt content settings."}, e);
  }
}

// Enables both country buttons because the suggested tip box belongs to both groups and either
// button stores it. The user sees just the one for the store's country, as LayoutSection hides the
// other.
void TfraSettingsReceiptSection::HandleCountryOptionChange() {
  if (FLoadingCountry) return;
  btnSaveAutofactura->setEnabled(true);
  btnSavePix->setEnabled(true);
}

// Tells the user how the typed key is understood. There are three outcomes: a blank field gets the
// entry hint, a key that cannot be normalized gets a warning, and a recognized one gets its type
// and normalized form. A field with nothing but spaces counts as blank, because the text is
// trimmed first.
void TfraSettingsReceiptSection::UpdatePixKeyFeedback() {
  const std::string key = TrimText(FromQ(edtPixKey->text()));
  if (key.empty()) {
    lblPixKeyFeedback->setText(ToQ(UiText("CPF, CNPJ, 이메일 또는 무작위 키를 입력하세요. 전화번호는 +55로 시작하게 입력하세요.",
                                          "Enter a CPF, CNPJ, e-mail or random key. Start a phone number with +55.")));
    return;
  }
  int type = 0;
  std::string normalized;
  NormalizePixKey(key, type, normalized);
  // An empty normalized text is how NormalizePixKey reports a key it does not accept; the type is
  // used just after this check.
  if (normalized.empty()) {
    lblPixKeyFeedback->setText(ToQ(UiText("Pix 키 형식이 아닙니다. 전화번호는 +55로 시작하게 입력하세요.",
                                          "This is not a Pix key. Start a phone number with +55.")));
    return;
  }
  std::string typeName;
  PixKeyTypeName(type, typeName);
  lblPixKeyFeedback->setText(ToQ(UiTextFormat({"키 종류: %s (%s)", "Key type: %s (%s)"}, {typeName, normalized})));
}

void TfraSettingsReceiptSection::HandleSavePixClick() {
  const std::string key = FromQ(edtPixKey->text());
  // The key is checked just when the QR is switched on. With it off, an unfinished key can still
  // be saved, so the user can fill in the fields first and enable the QR later. The normalized
  // form serves the check alone; the setter below receives the text as typed.
  if (chkPixQrEnabled->isChecked()) {
    int type = 0;
    std::string normalized;
    NormalizePixKey(key, type, normalized);
    if (normalized.empty()) {
      RefuseField("Pix 키를 확인하세요. 전화번호는 +55로 시작하게 입력하세요.",
                  "Check the Pix key. Start a phone number with +55.", edtPixKey);
      return;
    }
  }
  try {
    DbWrite([&] {
      // The tip box is shown in the Pix block for BRL stores and in the Factura block for MXN
      // stores, so both save handlers have to store it.
      TPrint::SetMxSuggestedTipEnabled(chkMxSuggestedTip->isChecked());
      TPrint::SetPixQrEnabled(chkPixQrEnabled->isChecked());
      TPrint::SetPixKey(key);
      TPrint::SetPixMerchantName(FromQ(edtPixMerchantName->text()));
      TPrint::SetPixMerchantCity(FromQ(edtPixMerchantCity->text()));
    });
    btnSavePix->setEnabled(false);
  } catch (const std::exception& e) {
    Fail({"Pix 설정을 저장하지 못했습니다.", "Could not save the Pix settings."}, e);
  }
}

void TfraSettingsReceiptSection::HandleSaveFacturaClick() {
  try {
    DbWrite([&] {
      TPrint::SetMxSuggestedTipEnabled(chkMxSuggestedTip->isChecked());
      TPrint::SetAutofacturaEnabled(chkAutofacturaEnabled->isChecked());
      TPrint::SetAutofacturaPortalUrl(FromQ(edtAutofacturaPortalUrl->text()));
      TPrint::SetAutofacturaWindowDays(edtAutofacturaWindowDays->value());
    });
    // The address and the number of days are read back so the fields show what the settings now
    // return, which may differ from what was typed. The flag keeps these updates from enabling the
    // save buttons again, and it lasts until the end of the try block.
    TSectionFlagScope loading(FLoadingCountry);
    edtAutofacturaPortalUrl->setText(ToQ(TPrint::GetAutofacturaPortalUrl()));
    edtAutofacturaWindowDays->setValue(TPrint::GetAutofacturaWindowDays());
    btnSaveAutofactura->setEnabled(false);
  } catch (const std::exception& e) {
    Fail({"Factura 설정을 저장하지 못했습니다.", "Could not save Factura settings."}, e);
  }
}

// ---- layout ----

void TfraSettingsReceiptSection::LayoutSection() {
  // Returns while the controls are still being built, and also when placing or resizing a control
  // leads back here in the middle of a pass.
  if (!btnSavePix || FLayingOut) return;
  TSectionFlagScope laying(FLayingOut);
  const int W = scrollContent->viewport()->width();
  // The panel takes the viewport's width before the rows are placed in it. Its height is
  // provisional here and gets its final value in the last line, when y is known.
  pnlRoot->resize(W, std::max(pnlRoot->height(), 1));
  // Width used for measuring wrapped labels, with 60 as the least: a viewport of 500 gives 452,
  // one of 80 gives 60 and not 32.
  const int rowWidth = std::max(W - 48, 60);
  int y = 12;
  // The height is the control's own and the advance is the distance to the next row, so their
  // difference is the gap: 32 and 44 leave 12 free, while 32 and 32 put the next row directly
  // below.
  auto row = [&](QWidget* c, int height, int advance) {
    TAppPanelContentLayout::PlaceTopRow(c, pnlRoot, y, height);
    y += advance;
  };
  // For texts that may wrap: the height is measured at the current width, and the rows below move
  // down with it. The last argument is the gap alone, not the full advance that row takes.
  auto label = [&](QLabel* l, int minHeight, int after) {
    const int h = MeasureLabelHeight(l, minHeight, rowWidth);
    row(l, h, h + after);
  };
  auto fixed = [&](QWidget* c, int width, int height, int advance) {
    SetControlBounds(c, 12, y, width, height);
    y += advance;
  };
  auto button = [&](TAppBaseButton* b, int height, int advance) { fixed(b, ButtonWidth(b), height, advance); };

  label(lblPrinterTitle, 28, 12);
  // The card has to arrange itself first, because the next line takes its height both for the row
  // and for the advance.
  fraConnectionCard->LayoutCard();
  row(fraConnectionCard, fraConnectionCard->height(), fraConnectionCard->height() + 20);
  row(lblReceiptColumns, 48, 56);
  fixed(edtReceiptColumns, 90, 32, 44);
  label(lblReceiptPrinterEncoding, 28, 8);
  SetControlBounds(cboReceiptPrinterEncoding, 12, y, 240, 32);
  const int sampleWidth = ButtonWidth(btnPrintReceiptEncodingSample);
  // The combo ends at 252 and the button starts at 260 if it fits with a margin of 12 on the
  // right. In a viewport of 400, a button 120 wide ends at 380 and stays beside the combo; one 130
  // wide would end at 390, past 388, and moves to a line of its own, which costs another 44.
  if (260 + sampleWidth > W - 12) {
    SetControlBounds(btnPrintReceiptEncodingSample, 12, y + 44, sampleWidth, 36);
    y += 44;
  } else {
    SetControlBounds(btnPrintReceiptEncodingSample, 260, y, sampleWidth, 36);
  }
  y += 44;
  label(lblPrinterHint, 44, 12);
  row(chkPrinterStatusCheck, 32, 44);
  label(lblCashDrawerHeading, 28, 8);
  row(chkCashDrawerAutoOpen, 32, 32);
  row(chkCashDrawerOpenOnCard, 32, 40);
  button(btnTestCashDrawer, 36, 44);
  label(lblCashDrawerHint, 44, 12);
  label(lblReceiptContentHeading, 28, 8);
  row(chkReceiptTwoLineItems, 36, 44);
  row(lblReceiptHeader, 28, 28);
  row(lblReceiptHeaderHint, 24, 24);
  row(memReceiptHeader, 110, 122);
  row(lblReceiptFooter, 28, 28);
  row(lblReceiptFooterHint, 24, 24);
  row(memReceiptFooter, 110, 118);
  button(btnSaveReceiptContent, 36, 48);

  // At most one of the two is true. For other currencies both are false, the country controls are
  // all hidden, and the page ends after the receipt texts.
  const bool brl = IsStore("BRL");
  const bool mxn = !brl && IsStore("MXN");
  for (QWidget* w : std::initializer_list<QWidget*>{lblPixHeading, chkPixQrEnabled, lblPixHint, lblPixKey, edtPixKey,
                                                    lblPixKeyFeedback, lblPixMerchantName, edtPixMerchantName,
                                                    lblPixMerchantCity, edtPixMerchantCity, btnSavePix})
    w->setVisible(brl);
  for (QWidget* w : std::initializer_list<QWidget*>{lblFacturaHeading, chkAutofacturaEnabled, lblAutofacturaPortalUrl,
                                                    edtAutofacturaPortalUrl, lblAutofacturaWindowDays,
                                                    edtAutofacturaWindowDays, btnSaveAutofactura})
    w->setVisible(mxn);
  // This box is shared by both countries, so it stands outside the two lists; the branch that runs
  // below gives it its place under the right heading.
  chkMxSuggestedTip->setVisible(brl || mxn);
  // Rows are placed and y is advanced just for the block that is shown, so the hidden one leaves
  // no gap. A control added to a block needs an entry in the visibility list above as well as a
  // row here.
  if (brl) {
    label(lblPixHeading, 28, 8);
    row(chkMxSuggestedTip, 32, 32);
    row(chkPixQrEnabled, 32, 32);
    label(lblPixHint, 44, 8);
    row(lblPixKey, 24, 24);
    row(edtPixKey, 32, 32);
    label(lblPixKeyFeedback, 24, 8);
    row(lblPixMerchantName, 24, 24);
    row(edtPixMerchantName, 32, 40);
    row(lblPixMerchantCity, 24, 24);
    // The left edge is copied from the name field, which must therefore be placed before this
    // line. The width is fixed at 240, so the position is set directly and not through row.
    SetControlBounds(edtPixMerchantCity, edtPixMerchantName->x(), y, 240, 32);
    y += 40;
    button(btnSavePix, 36, 48);
  } else if (mxn) {
    label(lblFacturaHeading, 28, 8);
    row(chkMxSuggestedTip, 32, 32);
    row(chkAutofacturaEnabled, 32, 40);
    row(lblAutofacturaPortalUrl, 24, 24);
    row(edtAutofacturaPortalUrl, 32, 40);
    row(lblAutofacturaWindowDays, 24, 24);
    fixed(edtAutofacturaWindowDays, 90, 32, 40);
    button(btnSaveAutofactura, 36, 48);
  }
  // The panel is at least as high as the viewport: content of 900 in a viewport of 600 gives 900
  // and scrolls, while in one of 1000 the panel fills all 1000.
  pnlRoot->resize(W, std::max(y, scrollContent->viewport()->height()));
}

// The base class handles the event first; then the rows are placed again, since wrapped label
// heights and the sample button's position depend on the width.
void TfraSettingsReceiptSection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

}  // namespace varnel
