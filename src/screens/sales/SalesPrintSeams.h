#pragma once
// Two more seams of the sales screen (tests give the screen their own doubles):
//  - IReceiptPreview: the receipt preview (look first, then print; or show a
//    document on screen with printing on a given printer), by default the
//    receipt preview window.
//  - IGuestQrSlipService: the guest QR order slip of a table, with a STAND-IN
//    until issuing slips lands with guest QR ordering: it offers no slip and
//    refuses with the web-order-off text.
#include <QWidget>

#include <string>

#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"

namespace varnel {

class IReceiptPreview {
 public:
  virtual ~IReceiptPreview() = default;
  // True when the cashier chose to print.
  virtual bool ShowPreview(QWidget* owner, const std::string& previewText, const TPrintBytes& bytes) = 0;
  // Print (one copy on the profile) only when allowed; the note and title when not blank.
  virtual void ShowPreviewForProfile(QWidget* owner, const std::string& previewText, const std::string& note,
                                     const TPrinterProfile& profile, bool printAllowed, const std::string& title,
                                     const TPrintBytes& bytes) = 0;
};

// The receipt preview window.
class TReceiptPreviewWindow : public IReceiptPreview {
 public:
  bool ShowPreview(QWidget* owner, const std::string& previewText, const TPrintBytes& bytes) override;
  void ShowPreviewForProfile(QWidget* owner, const std::string& previewText, const std::string& note,
                             const TPrinterProfile& profile, bool printAllowed, const std::string& title,
                             const TPrintBytes& bytes) override;
};

// The QR order slip of one table.
struct TGuestQrSlip {
  std::string Url;
  std::string ExpiresAt;
  std::string PreviewText;
  TPrintBytes Document;
  bool HasPrinter = false;
  TPrinterProfile Printer;
};

class IGuestQrSlipService {
 public:
  virtual ~IGuestQrSlipService() = default;
  virtual bool CanIssueGuestQr() = 0;
  virtual bool IssueTableQrSlip(const std::string& tableId, const std::string& tableName, std::string& error,
                                TGuestQrSlip& slip) = 0;
  virtual bool PrintTableQrSlip(const TGuestQrSlip& slip, std::string& error) = 0;
};

// STAND-IN: no guest QR ordering yet.
class TNoGuestQrSlipService : public IGuestQrSlipService {
 public:
  bool CanIssueGuestQr() override { return false; }
  bool IssueTableQrSlip(const std::string& tableId, const std::string& tableName, std::string& error,
                        TGuestQrSlip& slip) override;
  bool PrintTableQrSlip(const TGuestQrSlip& slip, std::string& error) override;
};

}  // namespace varnel
