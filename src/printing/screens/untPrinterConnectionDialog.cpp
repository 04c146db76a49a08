/*
 * Builds a form with three side-by-side cards and turns the user's entries into a connection
 * record of a type and two text values. The constructor creates the controls, Prepare fills the
 * lists and shows the stored connection, and Execute runs the form and copies the result out. The
 * three radio buttons are the shared state: UpdateCardLooks draws the cards from them and
 * ChosenConnection reads them to decide which card's fields count. Saving goes through checks and
 * the save handler first, and an exception from either keeps the form open.
 */
#include "printing/screens/untPrinterConnectionDialog.h"

#include <QPalette>

#include <memory>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "printing/PrinterSettingsService.h"
#include "printing/PrinterTestPage.h"
#include "ui/AppPanel.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// These numbers do double duty: BuildUi multiplies them to place each card, and TestPrint switches
// on them. Renumbering therefore moves cards as well.
constexpr int kCom = 0;
constexpr int kTcp = 1;
constexpr int kWindows = 2;

constexpr TColor kActiveBorder = 0x3B82F6;
constexpr TColor kIdleBorder = 0xCBD5E1;
constexpr TColor kActiveLabel = 0x1F2937;
constexpr TColor kIdleLabel = 0x6B7280;
constexpr TColor kDisabledField = 0xE8EEF5;

void StyleButton(TAppBaseButton* b, bool primary) {
  SetButtonColors(b,
                  primary ? kClassicPrimaryButton : TButtonColors{0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x6B7280});
  b->SetCornerRadius(8);
}

// Sets both text roles because this one helper serves plain labels and radio buttons, and a style
// may take either role for a caption.
void SetTextColour(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  pal.setColor(QPalette::ButtonText, ToQColor(c));
  w->setPalette(pal);
}

// Line edits take their fill from Base, while a combo box that is not editable may be drawn with
// Button, so both get the same colour.
void SetFieldEnabled(QWidget* field, bool enabled) {
  field->setEnabled(enabled);
  QPalette pal = field->palette();
  const QColor fill = ToQColor(enabled ? 0xFFFFFF : kDisabledField);
  pal.setColor(QPalette::Base, fill);
  pal.setColor(QPalette::Button, fill);
  field->setPalette(pal);
}

// Selects the text, appending it first when the list lacks it.
void SelectOrAppend(QComboBox* box, const std::string& text) {
  // findText compares whole text and case by default, so a stored "com3" is appended next to a
  // listed "COM3" instead of selecting it.
  int index = box->findText(ToQ(text));
  if (index < 0) {
    box->addItem(ToQ(text));
    index = box->count() - 1;
  }
  box->setCurrentIndex(index);
}

// Selects the text, or the first item when the list lacks it.
void SelectOrFirst(QComboBox* box, const std::string& text) {
  const int index = box->findText(ToQ(text));
  // An empty list gets index -1, which means no selection, and currentText then gives an empty
  // string.
  box->setCurrentIndex(index >= 0 ? index : (box->count() > 0 ? 0 : -1));
}

}  // namespace

TfrmPrinterConnectionDialog::TfrmPrinterConnectionDialog(QWidget* owner) : TAppForm(owner) { BuildUi(); }

// This text is both the placeholder entry in the printer list and the value Save compares against
// to refuse it, so both uses must take it from here.
std::string TfrmPrinterConnectionDialog::NoPrintersText() {
  return UiText("사용 가능한 프린터가 없습니다", "No available printers found");
}

// The caller's record is read to fill the form and written only after the form ends with mrOk. The
// status mark may be set after Prepare because nothing but the test print reads it. A blank
// caption leaves the title set by BuildUi.
bool TfrmPrinterConnectionDialog::Execute(QWidget* owner, TPrinterConnectionConfig& connection,
                                          const std::string& caption, TPrinterConnectionSaveHandler saveHandler,
                                          bool cannotReportStatus) {
  std::unique_ptr<TfrmPrinterConnectionDialog> form(new TfrmPrinterConnectionDialog(owner));
  form->Prepare(connection, std::move(saveHandler));
  form->SetCannotReportStatus(cannotReportStatus);
  if (!IsBlank(caption)) form->SetCaption(ToQ(TrimText(caption)));
  if (ShowInPopupHost(form.get()) != mrOk) return false;
  connection = form->Result();
  return true;
}

// The lists are loaded before ShowConnection, which selects entries in them. Each loader clears
// its list first, so calling this again does not double the entries.
void TfrmPrinterConnectionDialog::Prepare(const TPrinterConnectionConfig& connection,
                                          TPrinterConnectionSaveHandler saveHandler) {
  FSaveHandler = std::move(saveHandler);
  LoadComPorts();
  LoadBaudRates();
  LoadWindowsPrinters();
  ShowConnection(connection);
}

void TfrmPrinterConnectionDialog::BuildUi() {
  setObjectName("frmPrinterConnectionDialog");
  SetCaption(ToQ(UiText("프린터 연결 설정", "Printer Connection Settings")));
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(0xFFFFFF);
  setFont(MakeUiFont(10, false));
  SetClientSize(800, 340);

  auto* body = new TAppPanel(this);
  body->SetColor(0xFFFFFF);
  body->SetParentBackground(false);
  body->setGeometry(16, 16, 768, 256);
  auto newCard = [&](int index, const char* name) {
    auto* card = new TAppRoundPanel(body);
    card->setObjectName(name);
    card->SetColor(0xFFFFFF);
    card->SetCornerRadius(16);
    // Cards are 248 wide with 12 between them: they start at 0, 260 and 520, and the last one ends
    // at 768, the width of the body panel.
    card->setGeometry(index * (248 + 12), 0, 248, 256);
    return card;
  };
  auto newRadio = [&](QWidget* parent, const char* name, const char* korean, const char* english) {
    auto* r = new QRadioButton(ToQ(UiText(korean, english)), parent);
    r->setObjectName(name);
    r->setAutoExclusive(false);  // the cards uncheck each other
    r->setFont(MakeUiFont(11, true));
    r->setGeometry(16, 14, 216, 28);
    // The clicked signal comes from a user's click and not from setChecked, so rbConnectionClick
    // can change the radios without calling itself. Code that sets them directly has to call
    // UpdateCardLooks afterwards.
    QObject::connect(r, &QRadioButton::clicked, this, [this, r] { rbConnectionClick(r); });
    return r;
  };
  auto newLabel = [&](QWidget* parent, const char* name, const std::string& text, int top) {
    auto* l = new QLabel(ToQ(text), parent);
    l->setObjectName(name);
    l->setGeometry(16, top, 216, 20);
    return l;
  };
  auto newCombo = [&](QWidget* parent, const char* name, int top) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(false);
    c->setGeometry(16, top, 216, 32);
    return c;
  };
  auto newEdit = [&](QWidget* parent, const char* name, int top) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(16, top, 216, 32);
    return e;
  };
  auto newButton = [&](QWidget* parent, const char* name, const std::string& text, bool primary) {
    auto* b = new TAppBaseButton(parent);
    b->setObjectName(name);
    b->SetCaption(ToQ(text));
    b->setFont(MakeUiFont(10, primary));
    StyleButton(b, primary);
    return b;
  };
  const std::string testText = UiText("인쇄 테스트", "Test Print");

  pnlComSettings = newCard(kCom, "pnlComSettings");
  rbCom = newRadio(pnlComSettings, "rbCom", "COM (시리얼) 사용", "Use COM (Serial)");
  // Starts with one card chosen, so the looks and ChosenConnection agree even before Prepare has
  // run.
  rbCom->setChecked(true);
  lblComPort = newLabel(pnlComSettings, "lblComPort", UiText("COM 포트", "COM Port"), 56);
  cbComPort = newCombo(pnlComSettings, "cbComPort", 78);
  lblBaudRate = newLabel(pnlComSettings, "lblBaudRate", UiText("통신 속도", "Baud Rate"), 120);
  cbBaudRate = newCombo(pnlComSettings, "cbBaudRate", 142);
  btnTestPrintCom = newButton(pnlComSettings, "btnTestPrintCom", testText, false);
  btnTestPrintCom->setGeometry(16, 200, 216, 40);
  btnTestPrintCom->OnClick = [this](TAppBaseButton*) { btnTestPrintComClick(); };

  pnlTcpSettings = newCard(kTcp, "pnlTcpSettings");
  rbTcp = newRadio(pnlTcpSettings, "rbTcp", "TCP/IP 사용", "Use TCP/IP");
  lblIpAddress = newLabel(pnlTcpSettings, "lblIpAddress", UiText("IP 주소", "IP Address"), 56);
  edtIpAddress = newEdit(pnlTcpSettings, "edtIpAddress", 78);
  lblTcpPort = newLabel(pnlTcpSettings, "lblTcpPort", UiText("포트번호", "Port Number"), 120);
  edtTcpPort = newEdit(pnlTcpSettings, "edtTcpPort", 142);
  btnTestPrintTcp = newButton(pnlTcpSettings, "btnTestPrintTcp", testText, false);
  btnTestPrintTcp->setGeometry(16, 200, 216, 40);
  btnTestPrintTcp->OnClick = [this](TAppBaseButton*) { btnTestPrintTcpClick(); };

  pnlWindowsSettings = newCard(kWindows, "pnlWindowsSettings");
  rbWindowsPrinter = newRadio(pnlWindowsSettings, "rbWindowsPrinter", "시스템 프린터 사용", "Use a system printer");
  lblWindowsPrinter = newLabel(pnlWindowsSettings, "lblWindowsPrinter", UiText("프린터", "Printer"), 56);
  cbWindowsPrinter = newCombo(pnlWindowsSettings, "cbWindowsPrinter", 78);
  btnTestPrintWindows = newButton(pnlWindowsSettings, "btnTestPrintWindows", testText, false);
  btnTestPrintWindows->setGeometry(16, 200, 216, 40);
  btnTestPrintWindows->OnClick = [this](TAppBaseButton*) { btnTestPrintWindowsClick(); };

  auto* footer = new TAppPanel(this);
  footer->SetColor(0xFFFFFF);
  footer->SetParentBackground(false);
  footer->setGeometry(16, 284, 768, 44);
  btnCancel = newButton(footer, "btnCancel", UiText("취소", "Cancel"), false);
  // Cancel starts at 768 - 130 - 12 - 130 = 496 and ends at 626, which leaves 12 before Save at
  // 638.
  btnCancel->setGeometry(768 - 130 - 12 - 130, 2, 130, 40);
  btnCancel->OnClick = [this](TAppBaseButton*) { btnCancelClick(); };
  btnOk = newButton(footer, "btnOk", UiText("저장", "Save"), true);
  btnOk->setGeometry(768 - 130, 2, 130, 40);
  btnOk->OnClick = [this](TAppBaseButton*) { btnOkClick(); };
  // Has to come last, since it touches the radios, labels and fields of all three cards.
  UpdateCardLooks();
}

void TfrmPrinterConnectionDialog::LoadComPorts() {
  cbComPort->clear();
  for (const auto& port : TPrinterTestPage::ListSerialPorts()) cbComPort->addItem(ToQ(port));
}

void TfrmPrinterConnectionDialog::LoadBaudRates() {
  cbBaudRate->clear();
  for (const char* rate : {"9600", "19200", "38400", "57600", "115200"}) cbBaudRate->addItem(rate);
}

// A failure to list printers is logged and treated as an empty list, so the dialog still opens and
// the serial and network cards stay usable.
void TfrmPrinterConnectionDialog::LoadWindowsPrinters() {
  cbWindowsPrinter->clear();
  std::vector<std::string> printers;
  try {
    printers = TPrinterTestPage::ListInstalledPrinters();
  } catch (const std::exception& e) {
    LogLine(std::string("PrinterConnectionDialog: printer list failed: ") + e.what());
  }
  for (const auto& name : printers) cbWindowsPrinter->addItem(ToQ(name));
  // The placeholder is an ordinary list entry and can be selected, which is why Save tests for it.
  if (cbWindowsPrinter->count() == 0) cbWindowsPrinter->addItem(ToQ(NoPrintersText()));
}

// All three cards first get starting values, then the stored connection overwrites those of its
// own card. Switching to another card thus shows usable defaults rather than blanks. The type is
// compared without case or outer spaces, so " TCP " picks the network card, and an empty or
// unknown type falls to the serial card.
void TfrmPrinterConnectionDialog::ShowConnection(const TPrinterConnectionConfig& connection) {
  SelectOrFirst(cbComPort, "COM1");
  SelectOrFirst(cbBaudRate, "9600");
  edtIpAddress->setText("192.168.0.100");
  edtTcpPort->setText("9100");
  if (cbWindowsPrinter->count() > 0) cbWindowsPrinter->setCurrentIndex(0);
  rbCom->setChecked(false);
  rbTcp->setChecked(false);
  rbWindowsPrinter->setChecked(false);

  const std::string type = TrimText(connection.ConnectionType);
  if (SameTextAscii(type, "tcp")) {
    rbTcp->setChecked(true);
    edtIpAddress->setText(ToQ(connection.ConnectionValue1));
    edtTcpPort->setText(ToQ(connection.ConnectionValue2));
  } else if (SameTextAscii(type, "win")) {
    rbWindowsPrinter->setChecked(true);
    // A stored printer that is not in the list now is added and selected, so opening and saving
    // the dialog does not silently switch to another printer.
    if (!connection.ConnectionValue1.empty()) SelectOrAppend(cbWindowsPrinter, connection.ConnectionValue1);
  } else {
    rbCom->setChecked(true);
    // The same holds for a serial port that is absent at the moment: a stored "COM7" is appended
    // to the list and stays chosen.
    if (!connection.ConnectionValue1.empty()) SelectOrAppend(cbComPort, connection.ConnectionValue1);
    if (!connection.ConnectionValue2.empty()) SelectOrAppend(cbBaudRate, connection.ConnectionValue2);
  }
  UpdateCardLooks();
}

// Redraws every card from its radio's state, so it can be called after any change. The fields of
// unchosen cards are disabled, but the test buttons are not in this table and stay as they are.
void TfrmPrinterConnectionDialog::UpdateCardLooks() {
  struct {
    TAppRoundPanel* Card;
    QRadioButton* Radio;
    std::vector<QLabel*> Labels;
    std::vector<QWidget*> Fields;
  } cards[] = {
      {pnlComSettings, rbCom, {lblComPort, lblBaudRate}, {cbComPort, cbBaudRate}},
      {pnlTcpSettings, rbTcp, {lblIpAddress, lblTcpPort}, {edtIpAddress, edtTcpPort}},
      {pnlWindowsSettings, rbWindowsPrinter, {lblWindowsPrinter}, {cbWindowsPrinter}},
  };
  for (auto& c : cards) {
    const bool active = c.Radio->isChecked();
    c.Card->SetBorderColor(active ? kActiveBorder : kIdleBorder);
    c.Card->SetBorderWidth(active ? 2 : 1);
    SetTextColour(c.Radio, active ? kActiveLabel : kIdleLabel);
    for (QLabel* l : c.Labels) SetTextColour(l, active ? kActiveLabel : kIdleLabel);
    for (QWidget* f : c.Fields) SetFieldEnabled(f, active);
  }
}

// Automatic exclusion is off, so by the time this runs the click has already toggled the radio,
// and a click on a checked one has cleared it.
void TfrmPrinterConnectionDialog::rbConnectionClick(QRadioButton* sender) {
  // A second tap on the chosen card's radio keeps it chosen: with none
  // checked, Save would quietly take the serial card.
  if (!sender->isChecked()) sender->setChecked(true);
  for (QRadioButton* r : {rbCom, rbTcp, rbWindowsPrinter})
    if (r != sender) r->setChecked(false);
  UpdateCardLooks();
}

// Returns the texts as typed; Save does the trimming. The second value is the port number or baud
// rate and stays empty for an installed printer. With no radio checked the serial card is used.
TPrinterConnectionConfig TfrmPrinterConnectionDialog::ChosenConnection() const {
  if (rbWindowsPrinter->isChecked()) return {"win", FromQ(cbWindowsPrinter->currentText()), ""};
  if (rbTcp->isChecked()) return {"tcp", FromQ(edtIpAddress->text()), FromQ(edtTcpPort->text())};
  return {"com", FromQ(cbComPort->currentText()), FromQ(cbBaudRate->currentText())};
}

// Works on the card whose button was pressed, whichever radio is chosen, and reads the fields
// directly. SendTestPage fills the message, which is shown whatever the outcome.
void TfrmPrinterConnectionDialog::TestPrint(int card) {
  std::string message;
  switch (card) {
    case kCom:
      TPrinterTestPage::SendTestPage(TPrinterTestTransport::Com, FromQ(cbComPort->currentText()),
                                     FromQ(cbBaudRate->currentText()), message, FCannotReportStatus);
      break;
    case kTcp:
      TPrinterTestPage::SendTestPage(TPrinterTestTransport::Tcp, FromQ(edtIpAddress->text()),
                                     FromQ(edtTcpPort->text()), message, FCannotReportStatus);
      break;
    // An installed printer has no second value, and the status mark is not passed on for it.
    default:
      TPrinterTestPage::SendTestPage(TPrinterTestTransport::Windows, FromQ(cbWindowsPrinter->currentText()), "",
                                     message);
      break;
  }
  AppShowMessage(message);
}

void TfrmPrinterConnectionDialog::btnTestPrintComClick() { TestPrint(kCom); }
void TfrmPrinterConnectionDialog::btnTestPrintTcpClick() { TestPrint(kTcp); }
void TfrmPrinterConnectionDialog::btnTestPrintWindowsClick() { TestPrint(kWindows); }

// Every step that can throw comes before FResult and the modal result are set, so a refused save
// leaves both untouched and the form open.
void TfrmPrinterConnectionDialog::Save() {
  TPrinterConnectionConfig chosen = ChosenConnection();
  chosen.ConnectionValue1 = TrimText(chosen.ConnectionValue1);
  chosen.ConnectionValue2 = TrimText(chosen.ConnectionValue2);
  if (chosen.ConnectionType == "win" && chosen.ConnectionValue1 == NoPrintersText())
    throw std::runtime_error(UiText("사용할 프린터를 선택해 주세요.", "Select a printer."));
  TPrinterSettingsService::ValidateConnectionTarget(chosen);
  // Calling an empty std::function would throw std::bad_function_call, so this gives the user a
  // readable text instead.
  if (!FSaveHandler)
    throw std::runtime_error(UiText("프린터 저장 처리기가 연결되지 않았습니다.", "Printer save handler is not assigned."));
  // The handler runs before the result is taken, so Execute reports true only for a connection the
  // handler accepted.
  FSaveHandler(chosen);
  FResult = chosen;
  SetModalResult(mrOk);
}

void TfrmPrinterConnectionDialog::btnOkClick() {
  // Stays disabled while the handler or the warning box is running, so a second press cannot start
  // another save. It is enabled again on both paths, because the catch does not rethrow.
  btnOk->setEnabled(false);
  try {
    Save();
  } catch (const std::exception& e) {
    // The dialog stays open with its input; the user reads why.
    LogLine(std::string("PrinterConnectionDialog: save refused: ") + e.what());
    AppMessageDlg(UserErrorText(e), mtWarning, mbOK, 0);
  }
  btnOk->setEnabled(true);
}

void TfrmPrinterConnectionDialog::btnCancelClick() { SetModalResult(mrCancel); }

}  // namespace varnel
