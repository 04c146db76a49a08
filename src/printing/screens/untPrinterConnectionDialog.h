#pragma once
// The modal dialog in which the user chooses how a printer is reached: a
// serial port with a baud rate, a network address and port, or an installed
// printer. Each way has its card with a test print that stores nothing; Save
// checks the choice and hands it to the caller's save handler.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <functional>
#include <string>

#include "printing/PrinterTypes.h"
#include "ui/AppBaseButton.h"
#include "ui/AppForm.h"
#include "ui/AppRoundPanel.h"

namespace varnel {

// Stores the chosen connection or raises with the text to show.
using TPrinterConnectionSaveHandler = std::function<void(const TPrinterConnectionConfig&)>;

class TfrmPrinterConnectionDialog : public TAppForm {
  Q_OBJECT
 public:
  explicit TfrmPrinterConnectionDialog(QWidget* owner);

  // True with the accepted connection copied into the caller's record; the
  // record stays as it was otherwise.
  // cannotReportStatus: the printer's mark, which its test prints follow.
  static bool Execute(QWidget* owner, TPrinterConnectionConfig& connection, const std::string& caption,
                      TPrinterConnectionSaveHandler saveHandler, bool cannotReportStatus = false);

  // Builds the lists and shows the connection (also used by tests).
  void Prepare(const TPrinterConnectionConfig& connection, TPrinterConnectionSaveHandler saveHandler);
  const TPrinterConnectionConfig& Result() const { return FResult; }
  // A test print to a TCP or serial printer that cannot report its status only goes out.
  void SetCannotReportStatus(bool cannot) { FCannotReportStatus = cannot; }
  TPrinterConnectionConfig ChosenConnection() const;

  void rbConnectionClick(QRadioButton* sender);
  void btnTestPrintComClick();
  void btnTestPrintTcpClick();
  void btnTestPrintWindowsClick();
  void btnOkClick();
  void btnCancelClick();

  static std::string NoPrintersText();

  TAppRoundPanel* pnlComSettings = nullptr;
  TAppRoundPanel* pnlTcpSettings = nullptr;
  TAppRoundPanel* pnlWindowsSettings = nullptr;
  QRadioButton* rbCom = nullptr;
  QRadioButton* rbTcp = nullptr;
  QRadioButton* rbWindowsPrinter = nullptr;
  QLabel* lblComPort = nullptr;
  QLabel* lblBaudRate = nullptr;
  QLabel* lblIpAddress = nullptr;
  QLabel* lblTcpPort = nullptr;
  QLabel* lblWindowsPrinter = nullptr;
  QComboBox* cbComPort = nullptr;
  QComboBox* cbBaudRate = nullptr;
  QComboBox* cbWindowsPrinter = nullptr;
  QLineEdit* edtIpAddress = nullptr;
  QLineEdit* edtTcpPort = nullptr;
  TAppBaseButton* btnTestPrintCom = nullptr;
  TAppBaseButton* btnTestPrintTcp = nullptr;
  TAppBaseButton* btnTestPrintWindows = nullptr;
  TAppBaseButton* btnCancel = nullptr;
  TAppBaseButton* btnOk = nullptr;

 private:
  void BuildUi();
  void LoadComPorts();
  void LoadBaudRates();
  void LoadWindowsPrinters();
  void ShowConnection(const TPrinterConnectionConfig& connection);
  void UpdateCardLooks();
  void TestPrint(int card);
  void Save();

  TPrinterConnectionSaveHandler FSaveHandler;
  TPrinterConnectionConfig FResult;
  bool FCannotReportStatus = false;
};

}  // namespace varnel
