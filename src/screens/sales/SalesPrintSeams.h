#pragma once
// Two more seams of the sales screen (tests give the screen their own doubles):
//  - IReceiptPreview: the receipt preview (look first, then print; or show a
//    document on screen with printing on a given printer), by default the
//    receipt preview window.
//  - IGuestQrSlipService: the guest QR order slip of a table, by default the
//    guest QR service's.
#include <QWidget>

#include <string>

#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"
#include "weborders/orders/GuestQrOrderService.h"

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

class IGuestQrSlipService {
 public:
  virtual ~IGuestQrSlipService() = default;
  virtual bool CanIssueGuestQr() = 0;
  virtual bool IssueTableQrSlip(const std::string& tableId, const std::string& tableName, std::string& error,
                                TGuestQrSlip& slip) = 0;
  virtual bool PrintTableQrSlip(const TGuestQrSlip& slip, std::string& error) = 0;
};

// The guest QR service's slips.
class TGuestQrSlips : public IGuestQrSlipService {
 public:
  bool CanIssueGuestQr() override;
  bool IssueTableQrSlip(const std::string& tableId, const std::string& tableName, std::string& error,
                        TGuestQrSlip& slip) override;
  bool PrintTableQrSlip(const TGuestQrSlip& slip, std::string& error) override;
};

}  // namespace varnel
