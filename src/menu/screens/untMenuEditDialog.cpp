/*
 * Builds, fills, checks and reads back the form on which staff add or edit one menu item. The
 * constructor creates the widgets and loads what depends on the store; Execute then copies a menu
 * into the fields, remembers the loaded values it needs later and runs the dialog. On Save,
 * btnOkClick runs Validate, then ReadEdited, then the OnSave callback, and closes the dialog only
 * when all three succeed. ReadEdited relies on Validate having passed, because it ignores parse
 * results and indexes the category list directly. Picture choices live in four fields (preset key,
 * stored file, pending source, cleared flag) that the click handlers change and that both the
 * preview and the save read.
 */
#include "menu/screens/untMenuEditDialog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "core/AppId.h"
#include "core/MenuItemStyle.h"
#include "core/MessageBoxCompat.h"
#include "core/PlatformSeams.h"
#include "core/StrUtils.h"
#include "coupons/MenuBarcodeService.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "menu/screens/untMenuBarcodeDialog.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "sales/TaxDefinitionRepository.h"
#include "sales/TaxService.h"
#include "ui/AppColorPicker.h"
#include "ui/AppMenuCustomImages.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kDialogWidth = 860;
constexpr int kDialogHeight = 680;
// Width of the picture column, and also both sides of the square picture tile and the basis for
// the preview size.
constexpr int kImageColumn = 120;
// Fills the part of the tile that a picture which is not square leaves uncovered; it matches the
// background in the tile's style sheet.
constexpr TColor kTileColor = 0xF1F2F4;

// The palette is copied, changed in one role and set back, so the widget's other colours stay as
// they were.
void SetLabelColour(QWidget* w, TColor c) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ToQColor(c));
  w->setPalette(p);
}

// A plain child widget does not paint its own background, so without auto-fill the white palette
// entry would have no effect.
void FillWhite(QWidget* w) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, Qt::white);
  w->setPalette(p);
}

// A whole number of 0 or more as typed.
bool TryParseNonNegative(const std::string& text, int32_t& value) {
  // A negative number parses but still fails here, so callers need one test for both bad text and
  // a wrong sign.
  return TryParseMenuInteger(text, value) && value >= 0;
}

// A menu picture's stored name: the menu id, "-" and random hex, so that a
// new picture never replaces the one the stored menu still uses.
std::string UniqueImageBaseName(const std::string& menuId) {
  // The dashes of the new id are dropped and at most 16 characters are kept, so menu id "m1" gives
  // "m1-" followed by up to 16 characters. Each call makes another name, which means two imports
  // for the same menu do not share a file name.
  std::string hex;
  for (char c : TAppId::NewId())
    if (c != '-') hex += c;
  return menuId + "-" + hex.substr(0, 16);
}

}  // namespace

// A click counts when the left button is released inside the label; dragging off before letting go
// cancels it. The modifier keys are passed on because the colour swatches treat Ctrl+click
// differently. OnClick may be unset.
void TMenuClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick(event->modifiers());
}

// The order of steps matters. The basic widgets must exist before the categories are added, the
// tax definitions must be loaded before ApplyLanguageStrings lists them in the tax group box, and
// that method also writes to the option widgets, so it follows BuildOptionSection. The form is
// usable only after Execute has loaded a menu into it.
TfrmMenuEditDialog::TfrmMenuEditDialog(QWidget* owner, const std::string& storeProfileId,
                                       const std::vector<TMenuCategoryInfo>& categories)
    : TMenuDialogForm(owner, "frmMenuEditDialog", kDialogWidth, kDialogHeight),
      FStoreProfileId(storeProfileId),
      FCategories(categories),
      FCatalog(std::make_unique<TMenuCatalogService>()) {
  pnlBasicInfo = new QWidget(this);
  pnlBasicInfo->setObjectName("pnlBasicInfo");
  FillWhite(pnlBasicInfo);
  pnlOptionConfig = new QWidget(this);
  pnlOptionConfig->setObjectName("pnlOptionConfig");
  FillWhite(pnlOptionConfig);
  pnlBottomActions = new QWidget(this);
  pnlBottomActions->setObjectName("pnlBottomActions");
  // OK and Cancel come from the base form; they move to the bottom panel so that LayoutBasicInfo
  // can place them relative to it.
  FCancel->setParent(pnlBottomActions);
  FOk->setParent(pnlBottomActions);
  ApplyMenuPrimaryStyle(FOk);
  ApplyMenuNormalStyle(FCancel);

  BuildBasicInfo();
  for (const TMenuCategoryInfo& c : FCategories) cboCategory->addItem(ToQ(c.Name));
  FCatalog->ListOptionGroups(FStoreProfileId, FAllGroups);
  BuildOptionSection();

  // Without a store profile no tax settings are read, FItemExclusive keeps its initial value and
  // the definition list is not loaded.
  if (!TrimText(FStoreProfileId).empty()) {
    TTaxService tax;
    TStoreTaxSettings settings;
    tax.GetStoreTaxSettings(FStoreProfileId, settings);
    // This flag decides which of two tax inputs the menu uses: a tax group when tax is set per
    // item, otherwise a taxable or exempt treatment. ReadEdited writes back just the matching
    // field.
    FItemExclusive = settings.TaxMode == TStoreTaxMode::tmItemExclusive;
    if (FItemExclusive) TTaxDefinitionRepository().ListActiveForStore(FStoreProfileId, std::string(), FTaxDefinitions);
  }
  // Both tax inputs are laid out at the same position, so exactly one pair may be visible.
  lblTaxTreatment->setVisible(!FItemExclusive);
  cboTaxTreatment->setVisible(!FItemExclusive);
  lblTaxGroup->setVisible(FItemExclusive);
  cboTaxGroup->setVisible(FItemExclusive);

  ApplyLanguageStrings();
  LayoutBasicInfo();
  RefreshImagePreview();
  RefreshColorSwatches();
  SetActiveControl(edtName);
}

// Creates the widgets of the upper panel without positions or captions; LayoutBasicInfo and
// ApplyLanguageStrings supply those. Each widget has the panel as its Qt parent, which deletes it,
// so the member pointers own nothing.
void TfrmMenuEditDialog::BuildBasicInfo() {
  QWidget* p = pnlBasicInfo;
  auto label = [p](const char* name) {
    auto* l = new QLabel(p);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    SetLabelColour(l, 0x1F2937);
    return l;
  };
  auto edit = [p](const char* name, const char* text) {
    auto* e = new QLineEdit(p);
    e->setObjectName(name);
    e->setText(QString::fromUtf8(text));
    return e;
  };
  auto combo = [p](const char* name) {
    auto* c = new QComboBox(p);
    c->setObjectName(name);
    return c;
  };
  auto check = [p](const char* name) {
    auto* c = new QCheckBox(p);
    c->setObjectName(name);
    return c;
  };
  lblName = label("lblName");
  edtName = edit("edtName", "");
  lblCategory = label("lblCategory");
  cboCategory = combo("cboCategory");
  lblPrice = label("lblPrice");
  edtPrice = edit("edtPrice", "0");
  chkSoldOut = check("chkSoldOut");
  chkShowOnSales = check("chkShowOnSales");
  // A new form starts with the item shown; the stored field has the opposite sense (IsHidden), so
  // Execute and ReadEdited both negate it.
  chkShowOnSales->setChecked(true);
  chkOpenPrice = check("chkOpenPrice");
  chkTrackRemaining = check("chkTrackRemaining");
  connect(chkTrackRemaining, &QCheckBox::toggled, this, [this] { chkTrackRemainingClick(); });
  lblRemaining = label("lblRemaining");
  edtRemaining = edit("edtRemaining", "");
  lblRemainingHint = label("lblRemainingHint");
  lblRemainingHint->setWordWrap(true);
  SetLabelColour(lblRemainingHint, 0x6A717A);
  lblKitchenPrinter = label("lblKitchenPrinter");
  cboKitchenPrinter = combo("cboKitchenPrinter");
  // Connected after cboKitchenPrinter is created, because CategoryChanged reads that box.
  connect(cboCategory, &QComboBox::currentIndexChanged, this, [this](int index) { CategoryChanged(index); });
  lblTaxTreatment = label("lblTaxTreatment");
  cboTaxTreatment = combo("cboTaxTreatment");
  lblTaxGroup = label("lblTaxGroup");
  cboTaxGroup = combo("cboTaxGroup");
  lblImage = label("lblImage");
  pnlImageTile = new TMenuClickLabel(p);
  pnlImageTile->setObjectName("pnlImageTile");
  pnlImageTile->setAlignment(Qt::AlignCenter);
  pnlImageTile->setCursor(Qt::PointingHandCursor);
  pnlImageTile->setStyleSheet("QLabel { background: #F1F2F4; border: 1px solid #D1D5DB; }");
  // The tile and its caption share one handler, so a click on either opens the preset picker.
  pnlImageTile->OnClick = [this](Qt::KeyboardModifiers) { ImageTileClick(); };
  lblImageCaption = new TMenuClickLabel(p);
  lblImageCaption->setObjectName("lblImageCaption");
  lblImageCaption->setAlignment(Qt::AlignCenter);
  lblImageCaption->setCursor(Qt::PointingHandCursor);
  lblImageCaption->OnClick = [this](Qt::KeyboardModifiers) { ImageTileClick(); };
  btnSelectFile = new TAppTileButton(p);
  btnSelectFile->setObjectName("btnSelectFile");
  ApplyMenuNormalStyle(btnSelectFile);
  btnSelectFile->OnClick = [this](TAppBaseButton*) { SelectFileClick(); };
  btnClearImage = new TAppTileButton(p);
  btnClearImage->setObjectName("btnClearImage");
  ApplyMenuNormalStyle(btnClearImage);
  btnClearImage->OnClick = [this](TAppBaseButton*) { ClearImageClick(); };
  // The setting is read once, while the dialog is built. When it is off the button is not created,
  // which is why RefreshBarcodeButton and LayoutBasicInfo test the pointer first.
  if (TOrderPrintSettingsService::GetProductBarcodeSaleEnabled()) {
    btnMenuBarcodes = new TAppTileButton(p);
    btnMenuBarcodes->setObjectName("btnMenuBarcodes");
    ApplyMenuNormalStyle(btnMenuBarcodes);
    btnMenuBarcodes->OnClick = [this](TAppBaseButton*) { btnMenuBarcodesClick(); };
  }
  lblButtonColor = label("lblButtonColor");
  lblFontColor = label("lblFontColor");
  pnlButtonColor = new TMenuClickLabel(p);
  pnlButtonColor->setObjectName("pnlButtonColor");
  pnlButtonColor->setCursor(Qt::PointingHandCursor);
  pnlButtonColor->OnClick = [this](Qt::KeyboardModifiers m) { ColorSwatchClick(true, m); };
  pnlFontColor = new TMenuClickLabel(p);
  pnlFontColor->setObjectName("pnlFontColor");
  pnlFontColor->setCursor(Qt::PointingHandCursor);
  pnlFontColor->OnClick = [this](Qt::KeyboardModifiers m) { ColorSwatchClick(false, m); };
  shpSeparator = new QFrame(p);
  shpSeparator->setObjectName("shpSeparator");
  shpSeparator->setStyleSheet("QFrame { background: #E1E4E8; }");
  lblAutoDiscountTitle = label("lblAutoDiscountTitle");
  lblAutoDiscountTitle->setFont(MakeUiFont(11, true));
  lblAutoDiscountKind = label("lblAutoDiscountKind");
  cboAutoDiscountKind = combo("cboAutoDiscountKind");
  // Three blank entries reserve the positions; ApplyLanguageStrings gives them their text. The
  // position itself is the value: 0 is no discount, 1 a fixed amount, 2 a percentage, and Validate
  // and ReadEdited depend on that order.
  cboAutoDiscountKind->addItems({QString(), QString(), QString()});
  cboAutoDiscountKind->setCurrentIndex(0);
  // Connected after the entries are added: the first one moves the index from -1 to 0, and the
  // handler would then touch discount fields that are created further down.
  connect(cboAutoDiscountKind, &QComboBox::currentIndexChanged, this, [this] { cboAutoDiscountKindChange(); });
  lblAutoDiscountValue = label("lblAutoDiscountValue");
  edtAutoDiscountValue = edit("edtAutoDiscountValue", "0");
  lblAutoDiscountMinQuantity = label("lblAutoDiscountMinQuantity");
  edtAutoDiscountMinQuantity = edit("edtAutoDiscountMinQuantity", "0");
  lblAutoDiscountReason = label("lblAutoDiscountReason");
  edtAutoDiscountReason = edit("edtAutoDiscountReason", "");
}

// Runs in the constructor and again at the start of each Execute, so the captions follow the
// language in use at that moment. It needs every widget of both panels, because it ends in a
// layout pass.
void TfrmMenuEditDialog::ApplyLanguageStrings() {
  lblName->setText(ToQ(UiText("메뉴명", "Menu Name")));
  lblCategory->setText(ToQ(UiText("분류", "Category")));
  lblPrice->setText(ToQ(UiText("가격", "Price")));
  chkSoldOut->setText(ToQ(UiText("품절 (주문 불가)", "Out of Stock")));
  chkShowOnSales->setText(ToQ(UiText("판매 화면에 표시", "Show on sales screen")));
  chkOpenPrice->setText(ToQ(UiText("판매 시 가격 입력", "Enter price when adding to cart")));
  chkTrackRemaining->setText(ToQ(UiText("남은 수량 추적", "Track remaining qty")));
  lblRemaining->setText(ToQ(UiText("남은 수량", "Remaining qty")));
  lblRemainingHint->setText(ToQ(UiText("결제 또는 테이블 최종 정산 시 줄어듭니다. 미결제 주문은 제외됩니다.",
                                       "Decreases on payment or final table settlement. Unpaid orders are excluded.")));
  lblKitchenPrinter->setText(ToQ(UiText("주방 프린터", "Kitchen printer")));
  lblAutoDiscountTitle->setText(ToQ(UiText("자동 할인 설정", "Auto Discount")));
  lblAutoDiscountKind->setText(ToQ(UiText("할인 방식", "Discount Type")));
  lblAutoDiscountMinQuantity->setText(ToQ(UiText("최소 수량", "Min Quantity")));
  lblAutoDiscountReason->setText(ToQ(UiText("할인 사유", "Discount Reason")));
  lblTaxTreatment->setText(ToQ(UiText("과세 구분", "Tax Treatment")));
  lblTaxGroup->setText(ToQ(UiText("세율 그룹", "Tax Group")));
  lblImage->setText(ToQ(UiText("대표 이미지", "Image")));
  lblButtonColor->setText(ToQ(UiText("버튼 색", "Button color")));
  lblFontColor->setText(ToQ(UiText("글자 색", "Text color")));
  btnSelectFile->SetCaption(ToQ(UiText("파일 선택", "Select file")));
  btnClearImage->SetCaption(ToQ(UiText("지우기", "Clear")));
  RefreshBarcodeButton();
  FCancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  FOk->SetCaption(ToQ(UiText("저장", "Save")));
  RefillCombo(cboAutoDiscountKind, {UiText("없음", "None"), UiText("금액 할인", "Fixed Discount"),
                                    UiText("정률 할인 (%)", "Percentage Discount")});
  RefillCombo(cboTaxTreatment,
              {UiText("분류 기본", "Category Default"), UiText("과세", "Taxable"), UiText("면세", "Tax Exempt")});
  // Entry 0 means no tax group, so definition i sits at entry i + 1. Execute adds that 1 and
  // ReadEdited takes it off again.
  std::vector<std::string> groups{UiText("미배정", "Unassigned")};
  for (const TTaxDefinition& d : FTaxDefinitions) groups.push_back(d.DisplayName + " (" + FormatRateBp(d.RateBp) + "%)");
  RefillCombo(cboTaxGroup, groups);
  lblOptionConfigTitle->setText(ToQ(UiText("옵션 구성", "Options")));
  lblOptionGroups->setText(ToQ(UiText("옵션 그룹", "Option Groups")));
  btnAddOptionGroup->SetCaption(ToQ(UiText("그룹", "Group")));
  btnEditOptionGroup->SetCaption(ToQ(UiTextEdit()));
  btnUnlinkOptionGroup->SetCaption(ToQ(UiText("연결 해제", "Disconnect")));
  btnAddOptionItem->SetCaption(ToQ(UiText("항목", "Item")));
  btnEditOptionItem->SetCaption(ToQ(UiTextEdit()));
  btnDeleteOptionItem->SetCaption(ToQ(UiTextDelete()));
  // The menu entries are found by position: "create" must be the first action and "connect" the
  // second, and both must already exist.
  FAddGroupMenu->actions().at(0)->setText(ToQ(UiText("새 그룹 만들기", "Create New Group")));
  FAddGroupMenu->actions().at(1)->setText(ToQ(UiText("기존 그룹 연결", "Connect Existing Group")));
  // The caption of the discount value depends on the chosen kind as well as the language, so this
  // handler writes it.
  cboAutoDiscountKindChange();
}

void TfrmMenuEditDialog::resizeEvent(QResizeEvent* event) {
  TMenuDialogForm::resizeEvent(event);
  LayoutBasicInfo();
}

// Places everything by hand from the current width and height. It runs on resize and whenever a
// tick or a discount kind shows or hides fields. At a width of 860 the picture column starts at
// 716, the left part is 668 wide, each of its two columns is 328 and the second one starts at 364,
// so it ends at 692, leaving 24 before the picture.
void TfrmMenuEditDialog::LayoutBasicInfo() {
  // A resize can arrive before the form is built. The discount reason is the last widget that
  // BuildBasicInfo creates, so it stands for the whole panel.
  if (!edtAutoDiscountReason || !FOk) return;
  const int width = this->width();
  const bool tracking = chkTrackRemaining->isChecked();
  const int content = width - 24;
  const int imageX = content - kImageColumn;
  const int leftWidth = imageX - 24 - 24;
  const int column = (leftWidth - 12) / 2;
  const int x2 = 24 + column + 12;
  lblName->setGeometry(24, 16, leftWidth, 18);
  edtName->setGeometry(24, 36, leftWidth, 28);
  lblCategory->setGeometry(24, 72, column, 18);
  cboCategory->setGeometry(24, 92, column, 28);
  lblPrice->setGeometry(x2, 72, column, 18);
  edtPrice->setGeometry(x2, 92, column, 28);
  lblButtonColor->setGeometry(24, 125, 80, 28);
  pnlButtonColor->setGeometry(108, 125, column - 84, 28);
  lblFontColor->setGeometry(x2, 125, 80, 28);
  pnlFontColor->setGeometry(x2 + 84, 125, column - 84, 28);
  chkSoldOut->setGeometry(24, 165, column, 22);
  chkShowOnSales->setGeometry(x2, 165, column, 22);
  chkOpenPrice->setGeometry(24, 195, column, 22);
  chkTrackRemaining->setGeometry(x2, 195, column, 22);
  lblKitchenPrinter->setGeometry(24, 229, column, 18);
  cboKitchenPrinter->setGeometry(24, 247, column, 26);
  lblTaxTreatment->setGeometry(x2, 229, column, 18);
  cboTaxTreatment->setGeometry(x2, 247, column, 26);
  lblTaxGroup->setGeometry(x2, 229, column, 18);
  cboTaxGroup->setGeometry(x2, 247, column, 26);
  lblRemaining->setVisible(tracking);
  edtRemaining->setVisible(tracking);
  lblRemainingHint->setVisible(tracking);
  lblRemaining->setGeometry(24, 280, 100, 18);
  edtRemaining->setGeometry(128, 276, 120, 26);
  lblRemainingHint->setGeometry(24, 303, leftWidth, 20);
  // The remaining quantity and its hint need the space from 276 to 323, so the discount block
  // starts 46 lower while tracking is on.
  const int separator = tracking ? 326 : 280;
  shpSeparator->setGeometry(24, separator, width - 48, 1);
  lblAutoDiscountTitle->setGeometry(24, separator + 10, 300, 20);
  lblAutoDiscountKind->setGeometry(24, separator + 32, 180, 18);
  lblAutoDiscountValue->setGeometry(216, separator + 32, 120, 18);
  lblAutoDiscountMinQuantity->setGeometry(348, separator + 32, 100, 18);
  lblAutoDiscountReason->setGeometry(460, separator + 32, width - 24 - 460, 18);
  cboAutoDiscountKind->setGeometry(24, separator + 50, 180, 26);
  edtAutoDiscountValue->setGeometry(216, separator + 50, 120, 26);
  edtAutoDiscountMinQuantity->setGeometry(348, separator + 50, 100, 26);
  edtAutoDiscountReason->setGeometry(460, separator + 50, width - 24 - 460, 26);
  lblImage->setGeometry(imageX, 16, kImageColumn, 18);
  pnlImageTile->setGeometry(imageX, 36, kImageColumn, kImageColumn);
  btnSelectFile->setGeometry(imageX, 160, kImageColumn, 28);
  btnClearImage->setGeometry(imageX, 194, kImageColumn, 28);
  if (btnMenuBarcodes) btnMenuBarcodes->setGeometry(imageX, 228, kImageColumn, 28);
  // The caption sits below the last button of the column, and is 20 wider on each side than the
  // picture because its text can be longer than the column.
  lblImageCaption->setGeometry(imageX - 20, btnMenuBarcodes ? 258 : 228, kImageColumn + 40, 18);
  // The taller of the left part and the picture column decides the height. Without tracking that
  // is max(355, 272) + 10 = 365, with tracking max(401, 320) + 10 = 411. The option panel takes
  // what is left above the 48 high button bar: at a height of 680 that is 267 or 221.
  const int panelHeight = std::max(separator + 75, tracking ? 320 : 272) + 10;
  pnlBasicInfo->setGeometry(0, 0, width, panelHeight);
  pnlBottomActions->setGeometry(0, height() - 48, width, 48);
  FCancel->setGeometry(width - 24 - 2 * 120 - 12, 4, 120, 40);
  FOk->setGeometry(width - 24 - 120, 4, 120, 40);
  pnlOptionConfig->setGeometry(0, panelHeight, width, height() - 48 - panelHeight);
  // Must follow the geometry of pnlOptionConfig set just above, since the option widgets are
  // arranged inside that panel.
  LayoutOptionSection();
}

void TfrmMenuEditDialog::RefreshBarcodeButton() {
  if (!btnMenuBarcodes) return;
  btnMenuBarcodes->SetCaption(
      ToQ(FBarcodes.empty() ? UiText("바코드 등록", "Add barcode")
                            : UiTextFormat("바코드 %d개", "Barcodes: %d", {static_cast<int>(FBarcodes.size())})));
}

void TfrmMenuEditDialog::btnMenuBarcodesClick() {
  // The barcode dialog works on a copy, so leaving it without accepting keeps FBarcodes and the
  // count on the button unchanged.
  std::vector<std::string> barcodes = FBarcodes;
  if (!TfrmMenuBarcodeDialog::Execute(this, FStoreProfileId, barcodes, TrimmedText(edtName), FMenuId)) return;
  FBarcodes = barcodes;
  RefreshBarcodeButton();
}

// Called for a user's choice and also directly by ApplyLanguageStrings and Execute. Hidden
// discount fields keep their text, so switching to "None" and back loses nothing; Validate and
// ReadEdited skip them while the kind is 0.
void TfrmMenuEditDialog::cboAutoDiscountKindChange() {
  const int kind = cboAutoDiscountKind->currentIndex();
  lblAutoDiscountValue->setText(ToQ(kind == 2 ? UiText("할인율 (%)", "Discount rate (%)")
                                              : UiText("할인 금액", "Discount amount")));
  const bool on = kind > 0;
  for (QWidget* w : std::initializer_list<QWidget*>{lblAutoDiscountValue, edtAutoDiscountValue,
                                                    lblAutoDiscountMinQuantity, edtAutoDiscountMinQuantity,
                                                    lblAutoDiscountReason, edtAutoDiscountReason}) {
    w->setVisible(on);
    w->setEnabled(on);
  }
  LayoutBasicInfo();
}

void TfrmMenuEditDialog::chkTrackRemainingClick() {
  // Gives a newly ticked item a number to start from. A quantity that is already there is left
  // alone, so unticking and ticking again does not reset it.
  if (chkTrackRemaining->isChecked() && TrimmedText(edtRemaining).empty()) edtRemaining->setText("0");
  LayoutBasicInfo();
}

// Fills the printer box and selects the row for the menu's stored route. Rows 0 and 1 are fixed
// choices and FPrinterCodes[i] belongs to row i + 2; WriteKitchenRoute reverses this, so list and
// box must grow together. With codes A and B listed and a stored route to B, the match is i = 1
// and row 3 is selected.
void TfrmMenuEditDialog::LoadKitchenPrinters(const TMenuCatalogItem& menu) {
  FPrinterCodes.clear();
  cboKitchenPrinter->clear();
  cboKitchenPrinter->addItem(ToQ(UiText("미출력", "Do not print")));
  cboKitchenPrinter->addItem(ToQ(UiText("기존 출력 방식", "Current print method")));
  for (const TPrinterProfile& p : TPrinterProfileRepository::ListKitchenPrinters()) {
    cboKitchenPrinter->addItem(ToQ(p.DisplayName));
    FPrinterCodes.push_back(p.ProfileCode);
  }
  std::string mode = LowerAscii(TrimText(menu.KitchenRouteMode));
  // An empty mode counts as "legacy" and selects row 1; a mode that is neither "legacy" nor
  // "profile" selects row 0.
  if (mode.empty()) mode = "legacy";
  const std::string code = TrimText(menu.KitchenPrinterProfileCode);
  int index = 0;
  if (mode == "legacy") {
    index = 1;
  } else if (mode == "profile") {
    // Marks "not found yet", so that a missing printer can be told apart from row 0.
    index = -1;
    for (size_t i = 0; i < FPrinterCodes.size(); ++i)
      if (SameTextAscii(FPrinterCodes[i], code)) {
        index = static_cast<int>(i) + 2;
        break;
      }
    if (index < 0 && !code.empty()) {
      // A printer that is gone stays chosen, so that saving keeps the route.
      FPrinterCodes.push_back(code);
      cboKitchenPrinter->addItem(ToQ(UiTextFormat("연결 없는 프린터 (%s)", "Unavailable printer (%s)", {code})));
      index = cboKitchenPrinter->count() - 1;
    }
    // A "profile" route without a code has no printer to show and falls back to "Do not print",
    // which is also what a later save stores.
    if (index < 0) index = 0;
  }
  if (index >= cboKitchenPrinter->count()) index = 0;
  cboKitchenPrinter->setCurrentIndex(index);
}

// Moves the printer along with the category for a new menu. FKitchenFromCategory holds the row
// that was last set automatically, and a negative value turns this off. If the box shows another
// row, the staff chose it and the category no longer changes it.
void TfrmMenuEditDialog::CategoryChanged(int index) {
  if (FKitchenFromCategory < 0 || cboKitchenPrinter->currentIndex() != FKitchenFromCategory) return;
  if (index < 0 || index >= static_cast<int>(FCategories.size())) return;
  // Only the two route fields of this temporary item matter, since LoadKitchenPrinters reads
  // nothing else from it.
  TMenuCatalogItem route;
  TMenuCatalogService::NewMenuKitchenRoute(FCategories[static_cast<size_t>(index)], route.KitchenRouteMode,
                                           route.KitchenPrinterProfileCode);
  LoadKitchenPrinters(route);
  // Remembering the new row lets the next change of category move the printer again.
  FKitchenFromCategory = cboKitchenPrinter->currentIndex();
}

// Turns the selected row back into a route. The code is cleared first, so "none" and "legacy"
// never carry a leftover printer, and a row without a usable code is stored as "none" rather than
// as a profile without a printer.
void TfrmMenuEditDialog::WriteKitchenRoute(TMenuCatalogItem& menu) const {
  const int index = cboKitchenPrinter->currentIndex();
  menu.KitchenPrinterProfileCode.clear();
  if (index <= 0) {
    menu.KitchenRouteMode = "none";
  } else if (index == 1) {
    menu.KitchenRouteMode = "legacy";
  } else {
    const size_t i = static_cast<size_t>(index - 2);
    const std::string code = i < FPrinterCodes.size() ? TrimText(FPrinterCodes[i]) : std::string();
    menu.KitchenRouteMode = code.empty() ? "none" : "profile";
    menu.KitchenPrinterProfileCode = code;
  }
}

// An empty colour string means the default. Such a swatch, or one whose text does not parse, is
// painted in the fallback colours passed in below.
void TfrmMenuEditDialog::RefreshColorSwatches() {
  auto paint = [](QLabel* swatch, const std::string& hex, TColor emptyFill, TColor emptyText) {
    TColor fill = emptyFill, text = emptyText;
    TColor c = 0;
    if (!hex.empty() && TryParseHexColor(hex, c)) {
      fill = c;
      // Grey text on light fills, white on dark ones; white itself lies above the limit and gets
      // grey.
      text = ColorLuma(c) >= 140 ? 0x6B7280 : 0xFFFFFF;
    }
    swatch->setStyleSheet(QString("QLabel { background: %1; color: %2; border: 1px solid #D1D5DB; }")
                              .arg(ToQColor(fill).name(), ToQColor(text).name()));
  };
  // The fallback fills must equal the starting colours in ColorSwatchClick, so that the picker
  // opens on the colour the swatch shows.
  paint(pnlButtonColor, FButtonColor, 0xFFFFFF, 0x6B7280);
  paint(pnlFontColor, FFontColor, 0x1F2F37, 0xFFFFFF);
  pnlButtonColor->setToolTip(ToQ(UiText("클릭: 버튼 색 / Ctrl+클릭: 기본값", "Click: button / Ctrl+click: reset")));
  pnlFontColor->setToolTip(ToQ(UiText("클릭: 글자 색 / Ctrl+클릭: 기본값", "Click: font / Ctrl+click: reset")));
}

// Handles both swatches; the reference selects which colour string changes. Ctrl+click empties it,
// which restores the default, and a cancelled picker leaves it as it was.
void TfrmMenuEditDialog::ColorSwatchClick(bool button, Qt::KeyboardModifiers modifiers) {
  std::string& target = button ? FButtonColor : FFontColor;
  if (modifiers & Qt::ControlModifier) {
    target.clear();
  } else {
    TColor current = button ? 0xFFFFFF : 0x1F2F37;
    if (!target.empty()) TryParseHexColor(target, current);
    TColor chosen = current;
    if (ColorPicker().PickColor(this, current, chosen)) target = ColorToHex(chosen);
  }
  RefreshColorSwatches();
}

// A chosen preset replaces any picture file. The pending file is dropped at once; a stored one is
// marked as cleared, because the preview would otherwise still prefer it and ReadEdited would keep
// it.
void TfrmMenuEditDialog::ImageTileClick() {
  TfrmMenuPresetPicker picker(this);
  std::string key;
  if (!picker.Execute(FPresetKey, key)) return;
  FPresetKey = key;
  FPendingSource.clear();
  if (!FStoredCustomFile.empty()) FImageCleared = true;
  RefreshImagePreview();
}

void TfrmMenuEditDialog::SelectFileClick() {
  const std::string filter = UiText("이미지 파일", "Image files") + " (*.png *.jpg *.jpeg *.bmp *.gif);;" +
                             UiText("모든 파일", "All files") + " (*.*)";
  std::string file;
  if (!FileChooser().ChooseOpenFile(UiText("메뉴 이미지 선택", "Select menu image"), std::string(), filter, file))
    return;
  if (!QFileInfo::exists(ToQ(file))) return;
  // Only the path is remembered here. The file is imported in ReadEdited on Save, so a cancelled
  // dialog leaves no copy behind, and the source must still be readable then.
  FPendingSource = file;
  // Needed after an earlier "Clear": while the flag is set, both the preview and the save ignore
  // the pending file.
  FImageCleared = false;
  RefreshImagePreview();
}

// Drops the picture files but keeps FPresetKey, so the preview falls back to the preset if there
// is one.
void TfrmMenuEditDialog::ClearImageClick() {
  FPendingSource.clear();
  FImageCleared = true;
  RefreshImagePreview();
}

// Shows the first picture that can be loaded, in the order pending file, stored custom file,
// preset. A source that fails to load falls through to the next one.
void TfrmMenuEditDialog::RefreshImagePreview() {
  QImage picture;
  bool custom = false;
  if (!FImageCleared && !FPendingSource.empty() && QFileInfo::exists(ToQ(FPendingSource))) {
    QImageReader reader(ToQ(FPendingSource));
    // Goes by the file's content instead of its extension, so a JPEG named .png still loads.
    reader.setDecideFormatFromContent(true);
    picture = reader.read();
    custom = !picture.isNull();
  }
  if (picture.isNull() && !FImageCleared && !FStoredCustomFile.empty()) {
    if (const QImage* stored = TAppMenuCustomImages::GetPicture(FStoredCustomFile)) picture = *stored;
  }
  if (picture.isNull() && !FPresetKey.empty()) {
    if (const QImage* preset = TAppMenuPresetAssets::GetPresetPicture(FPresetKey)) picture = *preset;
  }
  // Leaves 2 on each side of the tile, which keeps the picture inside the border: 120 - 4 = 116.
  const int side = kImageColumn - 4;
  std::string hint, caption;
  if (!picture.isNull() && picture.width() > 0 && picture.height() > 0) {
    QPixmap tile(side, side);
    tile.fill(ToQColor(kTileColor));
    QPainter painter(&tile);
    // The whole picture is fitted in and centred: 400 x 200 becomes 116 x 58 and is drawn at y =
    // 29, with the tile colour above and below it.
    const QImage scaled = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    painter.drawImage((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    // Painting has to finish before the pixmap is handed to the label.
    painter.end();
    pnlImageTile->setPixmap(tile);
    if (custom || (!FImageCleared && !FStoredCustomFile.empty())) {
      hint = UiText("커스텀 파일 · 클릭하여 프리셋 변경", "Custom file · Click to change preset");
      caption = UiText("파일 이미지", "Custom file");
    } else {
      std::string label = TAppMenuPresetAssets::GetPresetLabel(FPresetKey);
      // A preset without a label is named by its key.
      if (label.empty()) label = FPresetKey;
      hint = UiTextFormat("%s · 클릭하여 변경", "%s · Click to change", {label});
      caption = UiText("클릭하여 변경", "Click to change");
    }
  } else {
    pnlImageTile->setPixmap(QPixmap());
    pnlImageTile->setText(ToQ(UiText("메뉴 이미지", "Menu Image")));
    pnlImageTile->setStyleSheet(
        "QLabel { background: #F1F2F4; border: 1px solid #D1D5DB; color: #989FA8; font-weight: bold; "
        "font-size: 12px; }");
    // A key that is set although no picture was found is shown in the hint, so the staff can see
    // which preset is affected.
    if (!FPresetKey.empty()) {
      hint = UiTextFormat("지원되지 않는 이미지 (%s) · 클릭하여 변경", "Unsupported image (%s) · Click to change",
                          {FPresetKey});
      caption = UiText("클릭하여 변경", "Click to change");
    } else {
      hint = UiText("대표 이미지를 선택하세요", "Select a representative image");
      caption = UiText("클릭하여 선택", "Click to select");
    }
  }
  pnlImageTile->setToolTip(ToQ(hint));
  lblImageCaption->setText(ToQ(caption));
}

// Checks the fields from top to bottom and stops at the first bad one, so one message appears at a
// time. Nothing is stored here; ReadEdited parses the same texts again.
bool TfrmMenuEditDialog::Validate() {
  if (!AcceptCatalogName(edtName, "메뉴명을 입력해 주세요.", "Please enter a menu name.")) return false;
  // ReadEdited uses this index on FCategories without a check. Execute leaves it at -1 when the
  // menu's category is not in the list, and such a menu cannot be saved until a category is
  // chosen.
  if (cboCategory->currentIndex() < 0 || cboCategory->currentIndex() >= static_cast<int>(FCategories.size()))
    return Refuse("분류를 선택해 주세요.", "Please select a category.", cboCategory);
  // A catalog price, within its 32-bit bound, though the column holds more.
  int32_t price = 0;
  if (!TryParseMoneyInt(TrimmedText(edtPrice), price))
    return RefuseMoney("가격을 올바르게 입력해 주세요.", "Please enter a valid price.", edtPrice);
  const int kind = cboAutoDiscountKind->currentIndex();
  // Without a discount the hidden fields are not checked, so old text in them cannot block saving.
  if (kind > 0) {
    int32_t amount = 0;
    int32_t value = 0;
    // A fixed discount is read as money, a percentage as a plain whole number; each has its own
    // parser and message.
    if (kind == 1 && !TryParseMoneyInt(TrimmedText(edtAutoDiscountValue), amount))
      return RefuseMoney("자동 할인 값을 0 이상의 숫자로 입력해 주세요.",
                         "Enter the auto-discount value as a number greater than or equal to 0.",
                         edtAutoDiscountValue);
    if (kind == 2 && !TryParseNonNegative(TrimmedText(edtAutoDiscountValue), value))
      return Refuse("자동 할인 값을 0 이상의 숫자로 입력해 주세요.",
                    "Enter the auto-discount value as a number greater than or equal to 0.", edtAutoDiscountValue);
    // Both ends are allowed: 0 and 100 pass, 101 is refused.
    if (kind == 2 && value > 100)
      return Refuse("정률 할인은 0~100 사이로 입력해 주세요.", "Enter a percentage discount between 0 and 100.",
                    edtAutoDiscountValue);
    int32_t minimum = 0;
    if (!TryParseNonNegative(TrimmedText(edtAutoDiscountMinQuantity), minimum))
      return Refuse("자동 할인 최소 수량을 0 이상의 숫자로 입력해 주세요.",
                    "Enter auto-discount minimum quantity as a number greater than or equal to 0.",
                    edtAutoDiscountMinQuantity);
  }
  int32_t remaining = 0;
  // The quantity matters only while it is tracked; otherwise its field is hidden and its text is
  // ignored.
  if (chkTrackRemaining->isChecked() && !TryParseNonNegative(TrimmedText(edtRemaining), remaining))
    return Refuse("남은 수량은 0 이상의 정수여야 합니다.", "Remaining qty must be a non-negative integer.",
                  edtRemaining);
  return true;
}

void TfrmMenuEditDialog::Warn(const std::string& korean, const std::string& english, unsigned icon) {
  AppMessageBox(nullptr, UiText(korean, english), UiTextNotice(), MB_OK | icon);
}

// Loads the menu, runs the dialog and returns true only when Save was accepted; menu and links
// then hold the result. Otherwise links is empty and menu is unchanged, except that its tax group
// may have been filled in. A blank MenuId means a new menu. The state left by an earlier run is
// reset here, so the dialog can be used again.
bool TfrmMenuEditDialog::Execute(TMenuCatalogItem& menu, std::vector<TMenuOptionGroupLinkInfo>& links) {
  links.clear();
  // Turns CategoryChanged off while loading. Selecting the category further down fires its signal,
  // which could otherwise replace the printer route just loaded from the menu.
  FKitchenFromCategory = -1;
  ApplyLanguageStrings();
  // The management list leaves the tax group out; the stored one is kept.
  if (!TrimText(menu.MenuId).empty() && TrimText(menu.TaxDefinitionId).empty())
    menu.TaxDefinitionId = FCatalog->GetMenuTaxDefinitionId(menu.MenuId);
  edtName->setText(ToQ(menu.Name));
  edtPrice->setText(ToQ(FormatMoneyEntry(menu.BasePrice)));
  chkSoldOut->setChecked(menu.IsSoldOut);
  chkShowOnSales->setChecked(!menu.IsHidden);
  chkOpenPrice->setChecked(menu.IsOpenPrice);
  {
    // The tick must not run its handler yet: edtRemaining may still hold the text of an earlier
    // menu and is filled just below.
    const QSignalBlocker block(chkTrackRemaining);
    chkTrackRemaining->setChecked(menu.TrackRemainingQty);
  }
  // The loaded tick, revision and text are kept so that ReadEdited can tell whether the staff
  // changed the remaining quantity.
  FLoadedTrack = menu.TrackRemainingQty;
  FLoadedRevision = menu.RemainingQtyRevision;
  // A known quantity is shown as it is, a tracked item without one starts at 0, and an untracked
  // one stays blank.
  edtRemaining->setText(menu.HasRemainingQty     ? QString::number(menu.RemainingQty)
                        : menu.TrackRemainingQty ? QString("0")
                                                 : QString());
  // Read back from the field instead of from the number, so that the later comparison is between
  // texts trimmed in the same way.
  FLoadedRemainingText = TrimmedText(edtRemaining);
  FBarcodes.clear();
  if (!TrimText(menu.MenuId).empty()) {
    std::vector<TMenuBarcodeInfo> stored;
    TMenuBarcodeService().ListByMenu(TrimText(menu.MenuId), stored);
    for (const TMenuBarcodeInfo& b : stored) FBarcodes.push_back(b.BarcodeValue);
  }
  RefreshBarcodeButton();
  LoadKitchenPrinters(menu);
  // A stored kind above 2 has no entry in the box and is shown as "None".
  cboAutoDiscountKind->setCurrentIndex(static_cast<int>(menu.AutoDiscountKind) <= 2 ? menu.AutoDiscountKind : 0);
  edtAutoDiscountValue->setText(menu.AutoDiscountKind == dkAmount ? ToQ(FormatMoneyEntry(menu.AutoDiscountValue))
                                                                  : QString::number(menu.AutoDiscountValue));
  edtAutoDiscountMinQuantity->setText(QString::number(menu.AutoDiscountMinQuantity));
  edtAutoDiscountReason->setText(ToQ(menu.AutoDiscountReason));
  // Called directly because setting an index that is already current sends no signal, and the
  // fields would keep the look of the previous menu.
  cboAutoDiscountKindChange();
  cboTaxTreatment->setCurrentIndex(!menu.HasTaxTreatment                          ? 0
                                   : menu.TaxTreatment == TTaxTreatment::ttExempt ? 2
                                                                                  : 1);
  if (FItemExclusive) {
    // An id that matches no listed definition stays on "Unassigned", and saving then stores an
    // empty id.
    cboTaxGroup->setCurrentIndex(0);
    for (size_t i = 0; i < FTaxDefinitions.size(); ++i)
      if (SameTextAscii(FTaxDefinitions[i].TaxDefinitionId, menu.TaxDefinitionId)) {
        cboTaxGroup->setCurrentIndex(static_cast<int>(i) + 1);
        break;
      }
  }
  // Cleared first so that a category missing from the list shows as no choice instead of the one
  // left from before.
  cboCategory->setCurrentIndex(-1);
  for (size_t i = 0; i < FCategories.size(); ++i)
    if (SameTextAscii(FCategories[i].CategoryId, menu.CategoryId)) {
      cboCategory->setCurrentIndex(static_cast<int>(i));
      break;
    }
  // A new menu came with its category's printer (or the store's only one):
  // a change of category changes it until the staff picks one.
  if (TrimText(menu.MenuId).empty()) FKitchenFromCategory = cboKitchenPrinter->currentIndex();
  FPresetKey = TrimText(menu.ImagePresetKey);
  FButtonColor = NormalizeHexColor(menu.ButtonColor);
  FFontColor = NormalizeHexColor(menu.FontColor);
  // The name is sanitized once here; preview, save and delete note all use this cleaned form.
  FStoredCustomFile = SanitizeImageFileName(menu.ImageCustomFile);
  FPendingSource.clear();
  FImageCleared = false;
  FMenuId = TrimText(menu.MenuId);
  FPendingDeleteImageFile.clear();
  RefreshImagePreview();
  RefreshColorSwatches();
  FLinks.clear();
  if (!FMenuId.empty()) FCatalog->ListMenuOptionGroups(FMenuId, FLinks);
  // One entry per linked option group, so this list must keep the length of FLinks.
  FRememberedItems.assign(FLinks.size(), -1);
  FillGroupList(FLinks.empty() ? -1 : 0);
  SetCaption(ToQ(FMenuId.empty() ? UiText("메뉴 추가", "Add Menu") : UiText("메뉴 수정", "Edit Menu")));
  LayoutBasicInfo();

  // The full loaded item is kept as the starting point for ReadEdited, so fields that this dialog
  // does not show survive the edit.
  FLoaded = menu;
  FEdited = TMenuCatalogItem();
  if (!RunHosted()) return false;
  menu = FEdited;
  links = FLinks;
  return true;
}

// Builds the item to save from FLoaded and the fields. It returns false only when the picture
// cannot be imported. Otherwise imported names the file created by this call, or is empty, so that
// btnOkClick can delete it if the save is refused.
bool TfrmMenuEditDialog::ReadEdited(TMenuCatalogItem& edited, std::string& imported) {
  imported.clear();
  edited = FLoaded;
  edited.Name = TrimmedText(edtName);
  edited.CategoryId = FCategories[static_cast<size_t>(cboCategory->currentIndex())].CategoryId;
  int64_t price = 0;
  // The result is not tested because Validate has accepted the same text. The same holds for the
  // other parse calls below.
  TryParseMoney(TrimmedText(edtPrice), price);
  edited.BasePrice = price;
  edited.IsSoldOut = chkSoldOut->isChecked();
  edited.IsOpenPrice = chkOpenPrice->isChecked();
  edited.TrackRemainingQty = chkTrackRemaining->isChecked();
  edited.IsHidden = !chkShowOnSales->isChecked();
  const std::string remainingText = TrimmedText(edtRemaining);
  if (edited.TrackRemainingQty) {
    edited.HasRemainingQty = true;
    TryParseMenuInteger(remainingText, edited.RemainingQty);
  } else {
    edited.HasRemainingQty = false;
  }
  edited.RemainingQtyRevision = FLoadedRevision;
  // Compares texts, not numbers: loaded as "5", an untouched field is no edit, while "7" or "05"
  // is one. Changing the tick in either direction also counts.
  edited.RemainingQtyEdited = edited.TrackRemainingQty != FLoadedTrack ||
                              (edited.TrackRemainingQty && remainingText != FLoadedRemainingText);
  WriteKitchenRoute(edited);
  edited.ImagePresetKey = FPresetKey;
  edited.ButtonColor = FButtonColor;
  edited.FontColor = FFontColor;
  // Starts empty on each try, so a file noted during an earlier try is not carried over.
  FPendingDeleteImageFile.clear();
  if (FImageCleared) {
    edited.ImageCustomFile.clear();
    // The old file is only noted here and not deleted, since the save can still be refused.
    FPendingDeleteImageFile = FStoredCustomFile;
  } else if (!FPendingSource.empty()) {
    // A new menu needs its id now, because the file name is built from it. The id goes into edited
    // and not into FLoaded, so a repeated try gets another one; a new menu without a picture file
    // leaves here with a blank id.
    if (TrimText(edited.MenuId).empty()) edited.MenuId = TAppId::NewId();
    const std::string stored =
        TAppMenuCustomImages::ImportImage(UniqueImageBaseName(TrimText(edited.MenuId)), FPendingSource);
    if (stored.empty()) {
      Warn("이미지 파일을 가져오지 못했습니다. 형식·크기(최대 5MB)를 확인하세요.",
           "Could not import the image. Check format and size (max 5MB).", MB_ICONWARNING);
      return false;
    }
    imported = stored;
    edited.ImageCustomFile = stored;
    // The replaced picture is noted for deletion unless it has the same name as the new one, which
    // would remove the file just imported.
    if (!FStoredCustomFile.empty() && !SameTextAscii(FStoredCustomFile, stored))
      FPendingDeleteImageFile = FStoredCustomFile;
  } else {
    edited.ImageCustomFile = FStoredCustomFile;
  }
  const int kind = cboAutoDiscountKind->currentIndex();
  edited.AutoDiscountKind = kind == 1 ? dkAmount : kind == 2 ? dkPercent : dkNone;
  if (kind == 1) {
    TryParseMoney(TrimmedText(edtAutoDiscountValue), edited.AutoDiscountValue);
  } else if (kind == 2) {
    // Percentages are parsed as 32-bit integers, while the value field also has to hold money
    // amounts, so the number passes through this local.
    int32_t percent = 0;
    TryParseMenuInteger(TrimmedText(edtAutoDiscountValue), percent);
    edited.AutoDiscountValue = percent;
  }
  if (kind > 0) {
    TryParseMenuInteger(TrimmedText(edtAutoDiscountMinQuantity), edited.AutoDiscountMinQuantity);
    edited.AutoDiscountReason = TrimmedText(edtAutoDiscountReason);
  } else {
    // "None" wipes the three values, so text left in the hidden fields never reaches the stored
    // menu.
    edited.AutoDiscountValue = 0;
    edited.AutoDiscountMinQuantity = 0;
    edited.AutoDiscountReason.clear();
  }
  // Writes only the tax field that matches the store's mode; the other one keeps the value it was
  // loaded with.
  if (FItemExclusive) {
    const int g = cboTaxGroup->currentIndex();
    edited.TaxDefinitionId = g >= 1 && g <= static_cast<int>(FTaxDefinitions.size())
                                 ? FTaxDefinitions[static_cast<size_t>(g - 1)].TaxDefinitionId
                                 : std::string();
  } else {
    const int t = cboTaxTreatment->currentIndex();
    // Entry 0, the category default, is expressed by this flag alone; the treatment written next
    // to it then has no meaning of its own.
    edited.HasTaxTreatment = t == 1 || t == 2;
    edited.TaxTreatment = t == 2 ? TTaxTreatment::ttExempt : TTaxTreatment::ttTaxable;
  }
  return true;
}

// The save happens while the dialog is still open, so a refusal can be corrected without typing
// anything again. With no OnSave set, the edited item is accepted as it is and the caller has to
// store it.
void TfrmMenuEditDialog::btnOkClick() {
  if (!Validate()) return;
  TMenuCatalogItem edited;
  std::string imported;
  if (!ReadEdited(edited, imported)) return;
  std::string error;
  if (OnSave && !OnSave(edited, FLinks, error)) {
    // Refused: the dialog stays open with everything typed; the picture
    // imported for this try is not kept, the next Save imports it again.
    if (!imported.empty()) TAppMenuCustomImages::DeleteImage(imported);
    // The stored menu still uses its old picture after a refused save, so the note to delete that
    // file must go.
    FPendingDeleteImageFile.clear();
    AppMessageBox(nullptr, error, UiTextNotice(), MB_OK | MB_ICONWARNING);
    return;
  }
  // Set before the dialog ends, because Execute copies FEdited to its caller once RunHosted
  // returns.
  FEdited = edited;
  SetModalResult(mrOk);
}

}  // namespace varnel
