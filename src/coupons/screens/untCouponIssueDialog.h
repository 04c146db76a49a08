#pragma once
// Asks how many coupons of one type to issue (1 to 10) and issues them in
// one batch. It only issues; slips are printed from the coupon screen.
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <string>

#include "coupons/CouponTypes.h"
#include "ui/AppCardDialog.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TCouponIssueService;

class TfrmCouponIssueDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  TfrmCouponIssueDialog(const std::string& storeProfileId, const TCouponDefinition& definition,
                        TCouponIssueService* service);

  // Modal; true when a batch was issued, with its size in issuedCount. The
  // service is borrowed.
  static bool Execute(const std::string& storeProfileId, const TCouponDefinition& definition,
                      TCouponIssueService* service, int& issuedCount);

  void DigitKey(int digit);
  void ClearKey();
  void DeleteKey();
  void IssueClick();
  int IssuedCount() const { return FIssuedCount; }
  bool Busy() const { return FBusy; }

  QLabel* lblTitle = nullptr;
  QLabel* lblHint = nullptr;
  QLabel* lblSummary = nullptr;
  QLabel* lblQuantity = nullptr;
  QLineEdit* edtQuantity = nullptr;
  QLabel* lblStatus = nullptr;
  std::array<TAppTileButton*, 10> btnDigits{};
  TAppTileButton* btnClear = nullptr;
  TAppTileButton* btnDelete = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnConfirmIssue = nullptr;

 private:
  void SetBusy(bool busy);
  void FocusQuantity(bool selectAll);

  std::string FStoreProfileId;
  TCouponDefinition FDefinition;
  TCouponIssueService* FService;
  bool FReplaceNext = true;
  bool FBusy = false;
  int FIssuedCount = 0;
};

}  // namespace varnel
