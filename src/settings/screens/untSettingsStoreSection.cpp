/*
 * Builds, labels and lays out a settings page with a store panel and a tax panel stacked in one
 * scroll area. The constructor creates the controls first and then runs ApplyLanguageStrings,
 * which sets the texts, refills the combos, settles which tax rows show and finishes with a layout
 * pass; LoadSection brings in the stored settings later. LayoutSection gives both panels a width,
 * gets back the height each one needs and sizes the scrolled root from the sum. Row positions come
 * from a running top in TRowPlacer, and hidden controls drop out of the flow. Heights are measured
 * from the current texts, so a change of text or visibility has to come before the layout, not
 * after it.
 */
#include "settings/screens/untSettingsStoreSection.h"

#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>

#include "core/AppClock.h"
#include "core/TimeZoneName.h"
#include "diagnostics/DiagLogUploadService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "settings/screens/SettingsControls.h"
#include "ui/DisplayMode.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTitleColor = 0x1F2937;
constexpr TColor kCaptionGrey = 0x888888;

// Each value picks one complete color set in NewButton. The switch there has no default, so a new
// value without its own case leaves the button with the colors its class starts with.
enum class TButtonStyle { Neutral, Tool, Primary, Add };

// Creates a button with the cursor, font size and corner radius shared by the page, then colors it
// by style. The callbacks passed in on this page ignore the button argument and call a method of
// the frame through a captured this.
TAppBaseButton* NewButton(QWidget* parent, const char* name, TButtonStyle style,
                          std::function<void(TAppBaseButton*)> onClick) {
  auto* b = NewNamedControl<TAppBaseButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(11, style == TButtonStyle::Primary));
  b->SetCornerRadius(8);
  switch (style) {
    case TButtonStyle::Neutral:
      b->SetBaseColor(0xFFFFFF);
      b->SetHoverColor(0xF3F4F6);
      b->SetPressedColor(0xE5E7EB);
      b->SetBorderColor(0xCBD5E1);
      b->SetTextColor(0x1F2937);
      break;
    case TButtonStyle::Tool:
      b->SetBaseColor(0xF5F5F5);
      b->SetHoverColor(0xE8E8E8);
      b->SetPressedColor(0xD8D8D8);
      b->SetBorderColor(0xCCCCCC);
      b->SetTextColor(0x333333);
      break;
    case TButtonStyle::Primary:
      b->SetBaseColor(0x3B82F6);
      b->SetHoverColor(0x2578E9);
      b->SetPressedColor(0x1261D2);
      b->SetBorderColor(0x3B82F6);
      b->SetTextColor(0xFFFFFF);
      break;
    // Add has the same three fill colors as Neutral; only the border and the text, which share one
    // color, set it apart.
    case TButtonStyle::Add:
      b->SetBaseColor(0xFFFFFF);
      b->SetHoverColor(0xF3F4F6);
      b->SetPressedColor(0xE5E7EB);
      b->SetBorderColor(0x3B82F6);
      b->SetTextColor(0x3B82F6);
      break;
  }
  b->OnClick = std::move(onClick);
  return b;
}

QLabel* Title(QWidget* parent, const char* name) { return NewSectionLabel(parent, name, 16, true, kTitleColor); }
// Differs from Hint only in the default size, 10 here against 11 there. Callers override it where
// a row needs the other size, as the tax panel does for its captions.
QLabel* Caption(QWidget* parent, const char* name, int size = 10) {
  return NewSectionLabel(parent, name, size, false, kCaptionGrey);
}
QLabel* Hint(QWidget* parent, const char* name, int size = 11) {
  return NewSectionLabel(parent, name, size, false, kCaptionGrey);
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* e = NewNamedControl<QLineEdit>(parent, name);
  e->setFont(MakeUiFont(11, false));
  return e;
}

QCheckBox* NewCheck(QWidget* parent, const char* name) {
  auto* c = NewNamedControl<QCheckBox>(parent, name);
  c->setFont(MakeUiFont(11, false));
  return c;
}

// Refills a combo with the texts and keeps its index when still valid;
// otherwise selects fallback (-1: nothing).
void RefillCombo(QComboBox* combo, const std::vector<std::string>& items, int fallback) {
  // clear, addItem and setCurrentIndex can each emit currentIndexChanged. Without the blocker a
  // mere language refresh would run the handlers connected to combos such as cboTheme and
  // cboTaxMode as if the user had chosen something.
  const QSignalBlocker blocker(combo);
  // The index has to be read before clear, which resets it to -1.
  const int was = combo->currentIndex();
  combo->clear();
  for (const std::string& item : items) combo->addItem(ToQ(item));
  // With four new items an old index of 2 stays 2, while an old index of 5 or -1 gives fallback.
  // The index is set even when it is -1, because adding the first item to an empty combo can
  // select that item by itself.
  combo->setCurrentIndex(was >= 0 && was < combo->count() ? was : fallback);
}

// The running top of one panel's rows.
class TRowPlacer {
 public:
  // The width is fixed for the whole pass and the left edge is 20 in all the row methods.
  // LayoutSection passes the viewport width less 40, so a full row also ends 20 short of the right
  // edge.
  TRowPlacer(int width, int top) : W(width), Y(top) {}
  // Takes 62 units in all. From Y = 100 the caption covers 100 to 120, the control 122 to 154, and
  // the next row starts at 162, which leaves a gap of 8.
  void Field(QLabel* caption, QWidget* control) {
    SetControlBounds(caption, 20, Y, W, 20);
    Y += 22;
    SetControlBounds(control, 20, Y, W, 32);
    Y += 40;
  }
  // An edit row is skipped while its caption is hidden.
  void EditField(QLabel* caption, QWidget* control) {
    if (IsHiddenOnPurpose(caption)) return;
    Field(caption, control);
  }
  // The height follows the label's current text and font at width W, so a longer translation
  // pushes down everything below it. Set the text first, then lay out.
  void HintRow(QLabel* hint) {
    hint->setWordWrap(true);
    const QFont f = hint->font();
    const int h = MeasureWrappedTextHeight(&f, hint->text(), W, 20);
    SetControlBounds(hint, 20, Y, W, h);
    Y += h + 8;
  }
  // As in Button below, the advance is the control height plus a gap of 8: 28 + 8 = 36 here, 44 +
  // 8 = 52 there.
  void Check(QCheckBox* box) {
    SetControlBounds(box, 20, Y, W, 28);
    Y += 36;
  }
  void Button(TAppBaseButton* button, int minWidth) {
    SetControlBounds(button, 20, Y, button->MeasureWidth(minWidth), 44);
    Y += 52;
  }
  // Height and advance are separate so that a caption can sit close to what it labels: height 20
  // with advance 22 leaves 2 units, where the other rows leave 8.
  void Line(QWidget* control, int height, int advance) {
    SetControlBounds(control, 20, Y, W, height);
    Y += advance;
  }
  const int W;
  // Layout methods also read and advance this directly when they put several controls side by side
  // on one row. Whoever places controls by hand must move Y past them, or the next row lands on
  // top.
  int Y;
};

}  // namespace

// The order matters. The scroll area must exist before the panels, because each combo built there
// hooks into its viewport, and both panels must exist before the texts are applied, because that
// step touches controls of both.
TfraSettingsStoreSection::TfraSettingsStoreSection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsStoreSection");
  SetColor(kWhite);
  pnlRoot = NewSectionScroll(this, scrollContent);
  lblSectionTitle = Title(pnlRoot, "lblSectionTitle");
  BuildStorePanel();
  BuildTaxPanel();
  ApplyLanguageStrings();
}

TfraSettingsStoreSection::~TfraSettingsStoreSection() {
  // An upload still running must never reach this frame.
  TDiagLogUploadService::ClearCallbacks();
  // The row lists are emptied while the panels still exist; Qt deletes child widgets only later,
  // in the base class destructor.
  FTaxItemRows.clear();
  FTaxGroupRows.clear();
}

// Must run after scrollContent is set, since it dereferences it.
void TfraSettingsStoreSection::InstallComboWheel(QComboBox* combo) {
  // StrongFocus accepts focus by Tab and by click but not by the wheel, so scrolling the page
  // across a combo does not move the keyboard focus into it.
  combo->setFocusPolicy(Qt::StrongFocus);
  // Wheel events of a scroll area are served by its viewport.
  InstallWheelForwarding(combo, scrollContent->viewport());
}

// Creates the store controls without texts, positions or stored values. Texts come from
// ApplyLanguageStrings, positions from LayoutStorePanel and values from LoadStoreSettings, so a
// new control usually needs a line in each of those as well.
void TfraSettingsStoreSection::BuildStorePanel() {
  pnlStoreSettings = NewNamedPanel(pnlRoot, "pnlStoreSettings", kWhite);
  QWidget* p = pnlStoreSettings;
  // Combos on this panel are created through this helper so that none misses the wheel handling. A
  // combo created directly would keep Qt's default focus policy, which also takes focus from the
  // wheel.
  auto combo = [this, p](const char* name) {
    auto* c = NewNamedControl<QComboBox>(p, name);
    c->setFont(MakeUiFont(11, false));
    InstallComboWheel(c);
    return c;
  };
  lblStoreInfoTitle = Title(p, "lblStoreInfoTitle");
  lblLocalTime = Hint(p, "lblLocalTime");
  lblStoreName = Caption(p, "lblStoreName");
  edtStoreName = NewEdit(p, "edtStoreName");
  lblBizNo = Caption(p, "lblBizNo");
  edtBizNo = NewEdit(p, "edtBizNo");
  lblOwnerName = Caption(p, "lblOwnerName");
  edtOwnerName = NewEdit(p, "edtOwnerName");
  lblStorePhone = Caption(p, "lblStorePhone");
  edtStorePhone = NewEdit(p, "edtStorePhone");
  lblAddress = Caption(p, "lblAddress");
  memAddress = NewNamedControl<QPlainTextEdit>(p, "memAddress");
  memAddress->setFont(MakeUiFont(11, false));
  // With the bar permanently shown, the wrapping width stays the same when the address grows past
  // the visible lines. The layout gives the box a fixed height of 72, so longer text scrolls.
  memAddress->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memAddress->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  lblAddressHint = Hint(p, "lblAddressHint", 10);
  lblReceiptText = Caption(p, "lblReceiptText");
  lblReceiptTextHint = Hint(p, "lblReceiptTextHint", 10);
  btnReceiptTextSettings = NewButton(p, "btnReceiptTextSettings", TButtonStyle::Neutral,
                                     [this](TAppBaseButton*) { HandleOpenReceiptText(); });
  lblCurrency = Caption(p, "lblCurrency");
  cboCurrency = combo("cboCurrency");
  // currentIndexChanged fires for changes made by code as well as by the user. Code that sets this
  // combo without blocking its signals therefore runs the handler too.
  connect(cboCurrency, &QComboBox::currentIndexChanged, this, [this] { HandleCurrencyChange(); });
  lblDisplayDecimals = Caption(p, "lblDisplayDecimals");
  cboDisplayDecimals = combo("cboDisplayDecimals");
  lblCurrencyHint = Hint(p, "lblCurrencyHint");
  lblForeignCash = Caption(p, "lblForeignCash");
  // The two name arrays and the two member arrays share one index: slot i pairs a currency combo
  // with its rate edit. The count of 3 is repeated in the loop of LayoutStorePanel, so both must
  // change together.
  static const char* const kForeignCombos[] = {"cboForeignCurrency1", "cboForeignCurrency2", "cboForeignCurrency3"};
  static const char* const kForeignRates[] = {"edtForeignRate1", "edtForeignRate2", "edtForeignRate3"};
  for (int i = 0; i < 3; ++i) {
    cboForeignCurrency[i] = combo(kForeignCombos[i]);
    edtForeignRate[i] = NewEdit(p, kForeignRates[i]);
  }
  lblForeignCashHint = Hint(p, "lblForeignCashHint");
  lblCustomPayments = Caption(p, "lblCustomPayments");
  lstCustomPayments = NewNamedControl<QListWidget>(p, "lstCustomPayments");
  lstCustomPayments->setFont(MakeUiFont(11, false));
  edtCustomPaymentName = NewEdit(p, "edtCustomPaymentName");
  btnAddCustomPayment =
      NewButton(p, "btnAddCustomPayment", TButtonStyle::Tool, [this](TAppBaseButton*) { AddCustomPayment(); });
  btnToggleCustomPayment =
      NewButton(p, "btnToggleCustomPayment", TButtonStyle::Tool, [this](TAppBaseButton*) { ToggleCustomPayment(); });
  btnSetPaymentQr =
      NewButton(p, "btnSetPaymentQr", TButtonStyle::Tool, [this](TAppBaseButton*) { ChoosePaymentQrImage(); });
  btnRemovePaymentQr =
      NewButton(p, "btnRemovePaymentQr", TButtonStyle::Tool, [this](TAppBaseButton*) { ClearPaymentQrImage(); });
  lblCustomPaymentsHint = Hint(p, "lblCustomPaymentsHint");
  chkSalesMenuImages = NewCheck(p, "chkSalesMenuImages");
  chkSalesKeypad = NewCheck(p, "chkSalesKeypad");
  chkPointAccrual = NewCheck(p, "chkPointAccrual");
  chkDiagAutoUpload = NewCheck(p, "chkDiagAutoUpload");
  btnSendDiagLog =
      NewButton(p, "btnSendDiagLog", TButtonStyle::Tool, [this](TAppBaseButton*) { SendDiagnosticLog(); });
  btnOpenLogFolder =
      NewButton(p, "btnOpenLogFolder", TButtonStyle::Tool, [this](TAppBaseButton*) { OpenLogFolder(); });
  lblDisplayMode = Caption(p, "lblDisplayMode");
  cboDisplayMode = combo("cboDisplayMode");
  lblDisplayModeHint = Hint(p, "lblDisplayModeHint");
  lblStartScreen = Caption(p, "lblStartScreen");
  cboStartScreen = combo("cboStartScreen");
  lblStartScreenHint = Hint(p, "lblStartScreenHint");
  lblScreenMode = Caption(p, "lblScreenMode");
  cboScreenMode = combo("cboScreenMode");
  lblScreenModeHint = Hint(p, "lblScreenModeHint");
  lblTheme = Caption(p, "lblTheme");
  cboTheme = combo("cboTheme");
  // The lambda is bound to this as its context object, so Qt drops the connection when the frame
  // is destroyed.
  connect(cboTheme, &QComboBox::currentIndexChanged, this, [this] { HandleThemeChange(); });
  lblThemeHint = Hint(p, "lblThemeHint");
  lblMenuButtonColor = Caption(p, "lblMenuButtonColor");
  cboMenuButtonColor = combo("cboMenuButtonColor");
  lblMenuButtonColorHint = Hint(p, "lblMenuButtonColorHint");
  lblPointRate = Caption(p, "lblPointRate");
  edtPointRate = NewEdit(p, "edtPointRate");
  lblPointRateHint = Hint(p, "lblPointRateHint");
  lblServiceCharge = Caption(p, "lblServiceCharge");
  edtServiceCharge = NewEdit(p, "edtServiceCharge");
  lblServiceChargeHint = Hint(p, "lblServiceChargeHint");
  chkReceiptTaxBranch = NewCheck(p, "chkReceiptTaxBranch");
  chkGuestCountPrompt = NewCheck(p, "chkGuestCountPrompt");
  chkGuestCountRequired = NewCheck(p, "chkGuestCountRequired");
  lblCustomerDisplay = Caption(p, "lblCustomerDisplay");
  cboCustomerDisplay = combo("cboCustomerDisplay");
  lblCustomerDisplayHint = Hint(p, "lblCustomerDisplayHint");
  btnOpenAdFolder =
      NewButton(p, "btnOpenAdFolder", TButtonStyle::Neutral, [this](TAppBaseButton*) { OpenAdImageFolder(); });
  lblAdFolderHint = Hint(p, "lblAdFolderHint");
  lblTotalRounding = Caption(p, "lblTotalRounding");
  cboTotalRounding = combo("cboTotalRounding");
  btnSaveStoreSettings =
      NewButton(p, "btnSaveStoreSettings", TButtonStyle::Primary, [this](TAppBaseButton*) { SaveStoreSettings(); });
  btnLegacyImport =
      NewButton(p, "btnLegacyImport", TButtonStyle::Neutral, [this](TAppBaseButton*) { OpenLegacyImport(); });
  // The data import is offered only when this terminal is not a sub terminal. The role is read at
  // this point, while the panel is being built.
  btnLegacyImport->setVisible(!IsSubTerminal());
}

// Creates controls for three ways of entering tax: one VAT rate, a list of tax items, or a list of
// tax groups. They share the same place on the panel, and LayoutTaxPanel positions one of the
// three.
void TfraSettingsStoreSection::BuildTaxPanel() {
  pnlTaxSettings = NewNamedPanel(pnlRoot, "pnlTaxSettings", kWhite);
  QWidget* p = pnlTaxSettings;
  auto combo = [this, p](const char* name) {
    auto* c = NewNamedControl<QComboBox>(p, name);
    c->setFont(MakeUiFont(11, false));
    InstallComboWheel(c);
    return c;
  };
  lblTaxTitle = Title(p, "lblTaxTitle");
  lblTaxModeHint = Hint(p, "lblTaxModeHint");
  lblDefaultTaxTreatment = Caption(p, "lblDefaultTaxTreatment", 11);
  cboDefaultTaxTreatment = combo("cboDefaultTaxTreatment");
  lblVatRate = Caption(p, "lblVatRate", 11);
  edtVatRate = NewEdit(p, "edtVatRate");
  lblTaxItems = NewSectionLabel(p, "lblTaxItems", 11, true, kTitleColor);
  lblTaxItemLabelHeader = Caption(p, "lblTaxItemLabelHeader", 11);
  lblTaxItemRateHeader = Caption(p, "lblTaxItemRateHeader", 11);
  // An empty container at this stage. The rows live in FTaxItemRows, and the add button below it
  // calls HandleAddTaxItem.
  pnlTaxItems = NewNamedPanel(p, "pnlTaxItems", kWhite);
  btnAddTaxItem = NewButton(p, "btnAddTaxItem", TButtonStyle::Add, [this](TAppBaseButton*) { HandleAddTaxItem(); });
  lblTaxGroups = NewSectionLabel(p, "lblTaxGroups", 11, true, kTitleColor);
  lblTaxGroupCodeHeader = Caption(p, "lblTaxGroupCodeHeader", 11);
  lblTaxGroupLabelHeader = Caption(p, "lblTaxGroupLabelHeader", 11);
  lblTaxGroupRateHeader = Caption(p, "lblTaxGroupRateHeader", 11);
  lblTaxGroupTypeHeader = Caption(p, "lblTaxGroupTypeHeader", 11);
  pnlTaxGroups = NewNamedPanel(p, "pnlTaxGroups", kWhite);
  btnAddTaxGroup =
      NewButton(p, "btnAddTaxGroup", TButtonStyle::Add, [this](TAppBaseButton*) { HandleAddTaxGroup(); });
  chkReceiptShowSupply = NewCheck(p, "chkReceiptShowSupply");
  chkReceiptShowTaxDetail = NewCheck(p, "chkReceiptShowTaxDetail");
  lblTaxMode = Caption(p, "lblTaxMode", 11);
  cboTaxMode = combo("cboTaxMode");
  connect(cboTaxMode, &QComboBox::currentIndexChanged, this, [this] { HandleTaxModeChange(); });
  btnSaveTaxSettings =
      NewButton(p, "btnSaveTaxSettings", TButtonStyle::Primary, [this](TAppBaseButton*) { SaveTaxSettings(); });
  // The list type is written out because labels, panels and buttons are different pointer types,
  // from which the compiler could not deduce a common one. Item and group controls start hidden,
  // so until the visibility is changed the layout uses the single VAT rate row.
  for (QWidget* w : std::initializer_list<QWidget*>{lblTaxItems, lblTaxItemLabelHeader, lblTaxItemRateHeader,
                                                    pnlTaxItems, btnAddTaxItem, lblTaxGroups, lblTaxGroupCodeHeader,
                                                    lblTaxGroupLabelHeader, lblTaxGroupRateHeader,
                                                    lblTaxGroupTypeHeader, pnlTaxGroups, btnAddTaxGroup})
    w->setVisible(false);
}

bool TfraSettingsStoreSection::IsSubTerminal() const {
  return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub;
}

// Writes the current time and a sentence on the time zone into one label. The time is a snapshot
// from the moment of the call and does not advance by itself.
void TfraSettingsStoreSection::SetLocalTimeText() {
  const std::string zone = LocalTimeZoneName();
  // An empty zone name gets its own sentence, since the other one would show an empty pair of
  // brackets. With a name such as Asia/Seoul the text ends in "time zone (Asia/Seoul)."
  const std::string rule =
      zone.empty() ? UiText(" — 영업일과 영수증 시간은 이 PC의 시간대를 따릅니다.",
                            " — Business day and receipts follow this PC's time zone.")
                   : UiTextFormat(" — 영업일과 영수증 시간은 이 PC의 시간대(%s)를 따릅니다.",
                                  " — Business day and receipts follow this PC's time zone (%s).", {zone});
  lblLocalTime->setText(
      ToQ(UiText("이 PC의 현지 시각: ", "Local time on this PC: ") + TAppClock::NowLocalWithOffsetText() + rule));
}

// Can be run again at any point after construction: it replaces texts in place and RefillCombo
// keeps the selections that are still valid. The steps after the table depend on order, with
// texts, combos and tax rows first, then visibility, then the layout that measures the result.
void TfraSettingsStoreSection::ApplyLanguageStrings() {
  // Each entry holds a control, its Korean text and its English text. Controls whose text depends
  // on state, such as lblLocalTime and lblDisplayModeHint, are set separately below.
  ApplySectionTexts({
      {lblSectionTitle, "매장·POS", "Store and POS"},
      {lblStoreInfoTitle, "매장 정보", "Store Information"},
      {lblStoreName, "상호명", "Store Name"},
      {edtStoreName, "[미설정] — 영수증 상단에 표시됩니다", "[Not set] Displayed at the top of the receipt"},
      {lblBizNo, "사업자등록번호", "Business Registration No."},
      {edtBizNo, "예) 123-45-67890", "e.g. 123-45-67890"},
      {lblOwnerName, "대표자", "Owner Name"},
      {edtOwnerName, "[미설정]", "[Not set]"},
      {lblStorePhone, "전화번호", "Phone Number"},
      {edtStorePhone, "예) 02-1234-5678", "e.g. 02-1234-5678"},
      {lblAddress, "주소", "Address"},
      {lblAddressHint, "Enter로 줄을 바꿀 수 있습니다.", "Press Enter to start a new line."},
      {lblReceiptText, "영수증 문구", "Receipt text"},
      {lblReceiptTextHint, "주소 아래 안내 문구와 영수증 하단 안내 문구는 영수증 프린터 설정에서 수정합니다.",
       "Edit the text below the address and the receipt footer in Receipt printer settings."},
      {btnReceiptTextSettings, "영수증 문구 설정", "Receipt text settings"},
      {lblCurrency, "매장 통화", "Store Currency"},
      {lblDisplayDecimals, "소수점 표시 자릿수", "Displayed Decimals"},
      {lblForeignCash, "받는 외화 (현금)", "Foreign Currencies Accepted (cash)"},
      {lblForeignCashHint,
       "외화 1단위가 매장 통화로 얼마인지 입력하세요. 예: 1 USD = 17.5이면 17.5. 결제 화면의 현금에 그 외화 버튼이 "
       "생기고, 거스름돈은 매장 통화로 줍니다.",
       "Enter how much 1 unit of the foreign currency is in the store currency, e.g. 17.5 when 1 USD = 17.5. The "
       "cash side of the payment screen gets a button for it, and change is given in the store currency."},
      {lblCustomPayments, "간편결제 (사용자 정의)", "Custom payments"},
      {btnAddCustomPayment, "추가", "Add"},
      {btnToggleCustomPayment, "사용 전환", "Toggle"},
      {btnSetPaymentQr, "QR 이미지 지정", "Set QR image"},
      {btnRemovePaymentQr, "QR 이미지 삭제", "Remove QR image"},
      {lblCustomPaymentsHint,
       "Wave, KBZPay 등 이름을 등록하면 결제 화면에 버튼이 생깁니다. VAN 승인 없음. QR 이미지를 지정하면 그 결제를 "
       "고를 때 고객 화면에 QR이 나옵니다.",
       "Register names such as Wave or KBZPay to show them on the payment screen. No VAN approval. When a QR "
       "image is set, the customer display shows it while that payment is selected."},
      {chkSalesMenuImages, "판매 화면에 메뉴 이미지 표시", "Show menu preset images on the sales screen"},
      {chkSalesKeypad, "판매 화면에 숫자 키패드 표시 (이 단말기)",
       "Show the number keypad on the sales screen (this terminal)"},
      {chkPointAccrual, "결제 시 포인트 적립", "Earn points on payment"},
      {chkDiagAutoUpload, "오류 진단 자동 전송 (로그인 필요)",
       "Auto-upload diagnostics on hard errors (logged-in stores)"},
      {btnOpenLogFolder, "로그 폴더 열기", "Open log folder"},
      {lblDisplayMode, "화면 표시", "Display"},
      {lblStartScreen, "시작 화면", "Start screen"},
      {lblStartScreenHint, "이 POS에만 적용됩니다. 주문 POS에서 판매를 선택하면 테이블로 시작합니다.",
       "Screen shown when the app opens. Applies to this terminal only. On a sub POS, Sales falls back to Tables."},
      {lblScreenMode, "화면 모드", "Screen mode"},
      {lblScreenModeHint, "QR 오더 데스크: 시작은 테이블·주문 확인 중심. 판매 탭은 숨깁니다. 메인 POS만.",
       "QR order desk: opens on tables and order intake. Hides the Sales tab. Main POS only."},
      {lblTheme, "화면 테마", "Screen theme"},
      {lblThemeHint,
       "판매 화면과 상단 표시줄에 사용합니다. 이 POS에만 적용됩니다. 저장한 뒤 앱을 다시 시작하면 바뀝니다.",
       "Used on the sales screen and top bar of this POS only. Save, then restart the app to apply."},
      {lblMenuButtonColor, "메뉴 버튼 색", "Menu button color"},
      {lblMenuButtonColorHint,
       "스코어보드 테마를 선택하면 사용할 수 있습니다. 메뉴별 색을 고르면 메뉴 관리에서 지정한 배경색으로 표시합니다.",
       "Available with the Scoreboard theme. Use menu colors shows the button colors set in Menu Management."},
      {lblPointRate, "적립률 (%)", "Point accrual rate (%)"},
      {lblPointRateHint, "포인트 결제 금액은 적립에서 제외됩니다. 적립률은 0~100%로 입력하세요.",
       "Eligible paid amount (excluding points tender) × rate. Example: 1 = 1%, 0.5 = 0.5%. Range 0–100."},
      {lblServiceCharge, "서비스 차지 (%)", "Service charge (%)"},
      {lblServiceChargeHint, "주문 할인 후 금액에 %를 더합니다. 0이면 사용하지 않습니다. 예: 5 또는 10",
       "Adds a % after order discounts. 0 means off. Example: 5 or 10"},
      {chkReceiptTaxBranch, "결제 시 영수증 유무에 따라 세금 청구 분기",
       "At payment, charge tax only when a receipt is issued"},
      {chkGuestCountPrompt, "새 테이블 주문 시 손님 수 입력", "Ask for guest count when opening a new table"},
      {chkGuestCountRequired, "손님 수 필수 (0명·취소 시 테이블 열기 중단)",
       "Guest count required (cancel or 0 stops opening the table)"},
      {lblCustomerDisplay, "고객 화면 모니터", "Customer display monitor"},
      {lblCustomerDisplayHint, "두 번째 모니터에 주문·합계를 보여 줍니다. 모니터가 하나면 사용하지 않습니다.",
       "Shows the cart and total on a second monitor. Off when only one monitor is present."},
      {btnOpenAdFolder, "광고 이미지 폴더 열기", "Open ad image folder"},
      {lblAdFolderHint,
       "고객 화면에 광고를 보여 주려면 JPG 또는 PNG 파일을 이 폴더에 넣으세요. 최대 10장이 8초마다 바뀝니다.",
       "To show ads on the customer display, put JPG or PNG files in this folder. Up to 10 images change every 8 "
       "seconds."},
      {lblTotalRounding, "합계 금액 절사", "Total rounding (truncate)"},
      {btnSaveStoreSettings, "매장 설정 저장", "Save Store Settings"},
      {btnLegacyImport, "VARNEL CAFE 데이터 이관", "Varnel Cafe Data Import"},

      {lblTaxTitle, "세금 설정", "Tax Settings"},
      {lblDefaultTaxTreatment, "기본 과세 구분", "Default Tax Treatment"},
      {lblVatRate, "부가세율(%)", "VAT Rate (%)"},
      {lblTaxItems, "세금 항목 (최대 3개)", "Tax Items (up to 3)"},
      {lblTaxItemLabelHeader, "표시명", "Label"},
      {lblTaxItemRateHeader, "세율(%)", "Rate (%)"},
      {btnAddTaxItem, "세금 추가", "Add Tax"},
      {lblTaxGroups, "세율 그룹 (품목마다 하나씩 배정)", "Tax Groups (one per menu item)"},
      {lblTaxGroupCodeHeader, "코드", "Code"},
      {lblTaxGroupLabelHeader, "표시명", "Label"},
      {lblTaxGroupRateHeader, "세율(%)", "Rate (%)"},
      {lblTaxGroupTypeHeader, "구분", "Type"},
      {btnAddTaxGroup, "세율 그룹 추가", "Add Tax Group"},
      {chkReceiptShowSupply, "영수증에 공급가액 표시", "Show supply amount on receipt"},
      {chkReceiptShowTaxDetail, "영수증에 부가세 상세 표시", "Show tax details on receipt"},
      {lblTaxMode, "가격·세금 방식", "Price / Tax Mode"},
      {btnSaveTaxSettings, "세금 설정 저장", "Save Tax Settings"},
  });
  // The three rate edits carry the same text, so one loop serves them instead of three table
  // entries.
  for (QLineEdit* rate : edtForeignRate) TSectionText(rate, "환율 (예: 17.5)", "Rate (e.g. 17.5)").Apply();
  // While a log is being sent the button shows its progress instead.
  if (btnSendDiagLog->isEnabled()) TSectionText(btnSendDiagLog, "진단 로그 보내기", "Send diagnostic log").Apply();
  lblDisplayModeHint->setText(ToQ(DisplayModeHint()));
  SetLocalTimeText();
  RefillCombos();
  SetAddIcon(btnAddTaxItem, 1, false, 6);
  SetAddIcon(btnAddTaxGroup, 1, false, 6);
  FillCurrencyLists();
  // The tax rows are held in lists of varying length and so cannot be in the fixed table; each row
  // applies its own texts.
  for (auto& row : FTaxItemRows) row->ApplyLanguageStrings();
  for (auto& row : FTaxGroupRows) row->ApplyLanguageStrings();
  ApplyTaxModeVisibility();
  // Comes last because wrapped hints and measured buttons change size with the language, and
  // ApplyTaxModeVisibility has just run.
  LayoutSection();
}

// A selection survives a refill by its index, not by its text. The items of a combo must therefore
// stand in the same order in both languages, and inserting one in the middle would shift the
// meaning of the indexes after it.
void TfraSettingsStoreSection::RefillCombos() {
  RefillCombo(cboDisplayMode,
              {DisplayModeCaption(TShellDisplayMode::Fixed), DisplayModeCaption(TShellDisplayMode::WorkArea),
               DisplayModeCaption(TShellDisplayMode::Borderless)},
              -1);
  // This combo and the screen mode combo fall back to their first item, so they are never blank
  // after a refill. The others in this method use -1 and stay unselected until something sets
  // them.
  RefillCombo(cboStartScreen, {UiText("판매", "Sales"), UiText("테이블", "Tables"), UiText("주문", "Orders")}, 0);
  RefillCombo(cboScreenMode, {UiText("전체 POS", "Full POS"), UiText("QR 오더 데스크", "QR order desk")}, 0);
  RefillCombo(cboTheme,
              {UiText("클래식 (밝게)", "Classic (light)"), UiText("스코어보드 (어둡게)", "Scoreboard (dark)"),
               UiText("동화 (파스텔)", "Storybook (pastel)")},
              -1);
  RefillCombo(cboMenuButtonColor, {UiText("테마 색 사용", "Use theme color"), UiText("메뉴별 색 사용", "Use menu colors")},
              -1);
  // Going by the captions, a total of 12,345 becomes 12,340 with the second choice, 12,300 with
  // the third and 12,000 with the fourth.
  RefillCombo(cboTotalRounding,
              {UiText("사용 안 함", "Off"), UiText("10 단위 (1의 자리 절사)", "10 units (truncate ones)"),
               UiText("100 단위 (10의 자리 절사)", "100 units (truncate tens)"),
               UiText("1,000 단위 (100의 자리 절사)", "1,000 units (truncate hundreds)")},
              -1);
  RefillCombo(cboDefaultTaxTreatment, {UiText("과세", "Taxable"), UiText("면세", "Tax Exempt")}, -1);
  RefillCombo(cboTaxMode,
              {UiText("한국식 (부가세 포함가)", "Korea Style (VAT Included)"),
               UiText("해외식 (세전가 + 세금 가산)", "International Style (Pre-tax + Added Tax)"),
               UiText("품목별 세율 (예: 베트남 10%/8%/영세율/면세)",
                      "Item-Exclusive Tax Groups (e.g. Vietnam 10%/8%/zero-rated/exempt)")},
              -1);
}

// The constructor does not call this, so the creator of the page has to. The layout runs once more
// after loading, because loaded settings can change hint texts and which rows are shown.
void TfraSettingsStoreSection::LoadSection() {
  LoadStoreSettings();
  LoadTaxSettings();
  LayoutSection();
}

// The base class handles the event first, so the layout then works with the new size.
void TfraSettingsStoreSection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

// Places the store controls from top to bottom for the given row width and returns the height the
// panel needs. It does not size the panel itself; LayoutSection does that with the returned value.
int TfraSettingsStoreSection::LayoutStorePanel(int width) {
  TRowPlacer r(width, 20);
  const int titleH = MeasureLabelHeight(lblStoreInfoTitle, 28, width);
  SetControlBounds(lblStoreInfoTitle, 20, 20, width, titleH);
  // Replaces the starting top with the measured end of the title. A title 28 high gives 20 + 28 +
  // 4 = 52, so the time label covers 52 to 88 and the first field starts at 96.
  r.Y = 20 + titleH + 4;
  r.Line(lblLocalTime, 36, 44);
  r.EditField(lblStoreName, edtStoreName);
  r.EditField(lblBizNo, edtBizNo);
  r.EditField(lblOwnerName, edtOwnerName);
  r.EditField(lblStorePhone, edtStorePhone);
  r.Line(lblAddress, 20, 22);
  r.Line(memAddress, 72, 74);
  r.HintRow(lblAddressHint);
  r.Line(lblReceiptText, 20, 22);
  r.HintRow(lblReceiptTextHint);
  r.Button(btnReceiptTextSettings, 180);
  r.Field(lblCurrency, cboCurrency);
  r.Field(lblDisplayDecimals, cboDisplayDecimals);
  r.HintRow(lblCurrencyHint);
  r.Line(lblForeignCash, 20, 22);
  for (int i = 0; i < 3; ++i) {
    SetControlBounds(cboForeignCurrency[i], 20, r.Y, 180, 32);
    // The combo ends at 200 and the edit starts at 208. At width 600 the edit is 412 wide and ends
    // at 620, level with the full-width rows. Below width 268 the minimum of 80 takes over.
    SetControlBounds(edtForeignRate[i], 208, r.Y, std::max(80, width - 188), 32);
    r.Y += 38;
  }
  // The rows above advance by 38 for a height of 32, leaving 6; these 2 bring the gap before the
  // hint up to the usual 8.
  r.Y += 2;
  r.HintRow(lblForeignCashHint);
  r.Line(lblCustomPayments, 20, 22);
  r.Line(lstCustomPayments, 96, 102);
  // Keeps 220 for the two buttons and their gaps. At width 600 the edit is 380 wide; with button
  // widths of 90 and 100, Add starts at 408 and Toggle runs from 506 to 606, inside the right edge
  // at 620.
  const int nameW = std::max(120, width - 220);
  SetControlBounds(edtCustomPaymentName, 20, r.Y, nameW, 32);
  const int addW = btnAddCustomPayment->MeasureWidth(90);
  SetControlBounds(btnAddCustomPayment, 20 + nameW + 8, r.Y, addW, 32);
  SetControlBounds(btnToggleCustomPayment, 20 + nameW + 8 + addW + 8, r.Y, btnToggleCustomPayment->MeasureWidth(100),
                   32);
  r.Y += 38;
  const int setW = btnSetPaymentQr->MeasureWidth(130);
  SetControlBounds(btnSetPaymentQr, 20, r.Y, setW, 32);
  SetControlBounds(btnRemovePaymentQr, 20 + setW + 8, r.Y, btnRemovePaymentQr->MeasureWidth(130), 32);
  r.Y += 38;
  r.HintRow(lblCustomPaymentsHint);
  r.Check(chkSalesMenuImages);
  r.Check(chkSalesKeypad);
  r.Check(chkPointAccrual);
  r.Check(chkDiagAutoUpload);
  const int sendW = btnSendDiagLog->MeasureWidth(180);
  const int folderW = btnOpenLogFolder->MeasureWidth(160);
  SetControlBounds(btnSendDiagLog, 20, r.Y, sendW, 44);
  // Both buttons share a row only if they fit. With widths of 180 and 160 that takes 180 + 8 + 160
  // = 348; on a narrower panel the folder button drops to a row of its own.
  if (sendW + 8 + folderW <= width) {
    SetControlBounds(btnOpenLogFolder, 20 + sendW + 8, r.Y, folderW, 44);
  } else {
    r.Y += 52;
    SetControlBounds(btnOpenLogFolder, 20, r.Y, folderW, 44);
  }
  // Moves past the last button row in both cases; the wrapped case has already added its own 52
  // above.
  r.Y += 52;
  r.Field(lblDisplayMode, cboDisplayMode);
  r.HintRow(lblDisplayModeHint);
  r.Field(lblStartScreen, cboStartScreen);
  r.HintRow(lblStartScreenHint);
  // The hint belongs to the field, so both are skipped together and no gap is left.
  if (!IsHiddenOnPurpose(lblScreenMode)) {
    r.Field(lblScreenMode, cboScreenMode);
    r.HintRow(lblScreenModeHint);
  }
  r.Field(lblTheme, cboTheme);
  r.HintRow(lblThemeHint);
  r.Field(lblMenuButtonColor, cboMenuButtonColor);
  r.HintRow(lblMenuButtonColorHint);
  r.EditField(lblPointRate, edtPointRate);
  r.HintRow(lblPointRateHint);
  r.EditField(lblServiceCharge, edtServiceCharge);
  r.HintRow(lblServiceChargeHint);
  r.Check(chkReceiptTaxBranch);
  r.Check(chkGuestCountPrompt);
  r.Check(chkGuestCountRequired);
  r.Field(lblCustomerDisplay, cboCustomerDisplay);
  r.HintRow(lblCustomerDisplayHint);
  // Placed by hand because this button is 40 high, while Button uses 44.
  SetControlBounds(btnOpenAdFolder, 20, r.Y, btnOpenAdFolder->MeasureWidth(220), 40);
  r.Y += 48;
  r.HintRow(lblAdFolderHint);
  if (!IsHiddenOnPurpose(lblTotalRounding)) r.Field(lblTotalRounding, cboTotalRounding);
  const int saveW = btnSaveStoreSettings->MeasureWidth(160);
  SetControlBounds(btnSaveStoreSettings, 20, r.Y, saveW, 44);
  // Shares the row with the save button, so when the import button is hidden no empty row remains.
  SetControlBounds(btnLegacyImport, 20 + saveW + 8, r.Y, btnLegacyImport->MeasureWidth(220), 44);
  r.Y += 52;
  // The last row already added a gap of 8, so 28 units stay free below the buttons.
  return r.Y + 20;
}

// Works like LayoutStorePanel, but its middle part depends on which tax controls are hidden.
// Visibility therefore has to be settled before the call.
int TfraSettingsStoreSection::LayoutTaxPanel(int width) {
  TRowPlacer r(width, 20);
  const int titleH = MeasureLabelHeight(lblTaxTitle, 28, width);
  SetControlBounds(lblTaxTitle, 20, 20, width, titleH);
  r.Y = 20 + titleH + 4;
  r.Line(lblTaxModeHint, 36, 44);
  if (!IsHiddenOnPurpose(cboDefaultTaxTreatment)) r.Field(lblDefaultTaxTreatment, cboDefaultTaxTreatment);
  // The first match wins: a VAT edit that is not hidden rules out the item and group lists, even
  // if its caption is hidden and no row is placed. If all three are hidden, the check boxes follow
  // directly.
  if (!IsHiddenOnPurpose(edtVatRate)) {
    if (!IsHiddenOnPurpose(lblVatRate)) r.Field(lblVatRate, edtVatRate);
  } else if (!IsHiddenOnPurpose(pnlTaxItems)) {
    r.Line(lblTaxItems, 20, 24);
    // The columns hang on the right edge and the label takes the rest. At width 600 the label
    // header covers 20 to 480 and the rate header 488 to 560, with 60 left up to the edge at 620.
    SetControlBounds(lblTaxItemLabelHeader, 20, r.Y, width - 140, 18);
    SetControlBounds(lblTaxItemRateHeader, width - 112, r.Y, 72, 18);
    r.Y += 22;
    // Sets the position and the new width but keeps the present height. LayoutTaxItemRows runs
    // next, and the height is read again after it, so a height changed by that call moves the
    // button and everything below.
    SetControlBounds(pnlTaxItems, 20, r.Y, width, pnlTaxItems->height());
    LayoutTaxItemRows();
    r.Y += pnlTaxItems->height() + 8;
    SetControlBounds(btnAddTaxItem, 20, r.Y, 148, 36);
    r.Y += 44;
  } else if (!IsHiddenOnPurpose(pnlTaxGroups)) {
    r.Line(lblTaxGroups, 20, 24);
    SetControlBounds(lblTaxGroupCodeHeader, 20, r.Y, 90, 18);
    // At width 600 the headers cover 20 to 110, 118 to 384, 392 to 452 and 460 to 560, each 8
    // apart. The label column alone absorbs a change of width.
    SetControlBounds(lblTaxGroupLabelHeader, 118, r.Y, width - 334, 18);
    SetControlBounds(lblTaxGroupRateHeader, width - 208, r.Y, 60, 18);
    SetControlBounds(lblTaxGroupTypeHeader, width - 140, r.Y, 100, 18);
    r.Y += 22;
    SetControlBounds(pnlTaxGroups, 20, r.Y, width, pnlTaxGroups->height());
    LayoutTaxGroupRows();
    r.Y += pnlTaxGroups->height() + 8;
    SetControlBounds(btnAddTaxGroup, 20, r.Y, 168, 36);
    r.Y += 44;
  }
  r.Check(chkReceiptShowSupply);
  r.Check(chkReceiptShowTaxDetail);
  r.Field(lblTaxMode, cboTaxMode);
  SetControlBounds(btnSaveTaxSettings, 20, r.Y, btnSaveTaxSettings->MeasureWidth(160), 44);
  r.Y += 52;
  return r.Y + 20;
}

// Runs the whole layout pass, and is called after a resize, a language change or a load.
void TfraSettingsStoreSection::LayoutSection() {
  // Resizing controls during a pass can lead back here through resizeEvent; such a nested call
  // returns at once. A call made before the scroll area exists also does nothing.
  if (FLayingOut || !scrollContent) return;
  FLayingOut = true;
  TAppAlignSpacing::Reset(pnlRoot);
  // The viewport width leaves out a visible scroll bar, so rows do not run beneath it. A viewport
  // of 640 gives rows of 600.
  const int R = scrollContent->viewport()->width();
  const int W = R - 40;
  // Only the width is settled here. The height stays as it was until both panels have reported
  // theirs.
  pnlRoot->resize(R, pnlRoot->height());
  const int titleH = MeasureLabelHeight(lblSectionTitle, 28, W);
  TAppPanelContentLayout::PlaceTopRow(lblSectionTitle, pnlRoot, 12, titleH);
  const int y0 = 12 + titleH + 12;
  // The rows are placed before the panel gets its bounds, since its height is known only from the
  // return value. The tax panel's top depends on it in turn: with a title height of 28 and a store
  // height of 1000, taxTop is 52 + 1000 + 12 = 1064.
  const int storeH = LayoutStorePanel(W);
  SetControlBounds(pnlStoreSettings, 0, y0, R, storeH);
  const int taxTop = y0 + storeH + 12;
  const int taxH = LayoutTaxPanel(W);
  SetControlBounds(pnlTaxSettings, 0, taxTop, R, taxH);
  // The root is at least as tall as the viewport, so short content still fills it; taller content
  // makes the area scroll, with 12 units left below the tax panel.
  pnlRoot->resize(R, std::max(scrollContent->viewport()->height(), taxTop + taxH + 12));
  // This is the only place the flag is cleared. A return added between here and the line that sets
  // it would block all later layouts.
  FLayingOut = false;
}

// Creates the page for the given owner and hands back a plain pointer. The callback is stored only
// after the constructor has finished, so nothing that runs during construction can rely on it.
TfraSettingsStoreSection* NewStoreSection(QWidget* owner, std::function<void(QObject* sender)> onOpenReceiptText) {
  auto* section = new TfraSettingsStoreSection(owner);
  section->OnOpenReceiptTextSettings = std::move(onOpenReceiptText);
  return section;
}

}  // namespace varnel
