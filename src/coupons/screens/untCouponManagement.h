#pragma once
// The manager's Coupons screen: the store's coupon types as cards on the
// left (edit, issue, add), the coupons issued for the selected type on the
// right with a code search, a status filter, check marks, Print and Void.
// Everything goes through the coupon issue service; changes are refused on
// a sub terminal.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QAbstractScrollArea>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coupons/CouponRepository.h"
#include "coupons/CouponTypes.h"
#include "coupons/screens/untCouponDefinitionDialog.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"
#include "ui/PagedRowsModel.h"

namespace varnel {

class TCouponIssueService;

// The state a coupon shows ("Unused", "Expired", ...) in the UI language.
std::string CouponStatusText(const TIssuedCoupon& coupon, const std::string& now);
// The discount of a type or coupon as the screen writes it, no suffix.
std::string CouponDiscountText(TDiscountKind kind, int32_t percent, int64_t amount, int64_t maximum, int minorUnit);

class TfrmCouponManagement : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfrmCouponManagement(QWidget* owner);
  ~TfrmCouponManagement() override;

  // Takes the store again, resets the page and reloads (each time shown).
  void OpenScreen();
  // After a coupon sync: reloads while the screen is visible.
  void ReloadIfShowing();
  void ReloadDefinitions();
  void LoadIssued();
  void LayoutScreen();
  void SelectType(int index);

  // The actions (their buttons call these).
  void AddTypeClick();
  void EditTypeClick(int index);
  void IssueClick(int index);
  void VoidClick();
  void PrintClick();
  void ShowMoreClick();
  void SelectAllClick();
  void SelectNoneClick();
  void SelectUnusedClick();
  void ToggleCheck(int row);

  std::function<void()> OnBack;

  // The types read so far, in list order; more are read as the list scrolls.
  const std::vector<TCouponDefinition>& Definitions() const { return FDefinitions; }
  // All types of the store, read or not.
  int TypeCount() const { return FTypeCount; }
  // How many type cards exist: those in the list's window.
  int BuiltTypeCards() const { return static_cast<int>(FCards.size()); }
  const std::vector<TIssuedCoupon>& Issued() const { return FIssued; }
  int SelectedType() const { return FSelected; }
  int PageSize() const { return FPageSize; }
  bool Checked(int row) const { return FChecks.at(static_cast<size_t>(row)); }
  // How many times the issued coupons were queried.
  int IssuedLoads() const { return FIssuedLoads; }
  // The card of a type and its buttons; null while the type is out of sight.
  TAppRoundPanel* TypeCard(int index) const;
  TAppTileButton* EditButton(int index) const;
  TAppTileButton* IssueButton(int index) const;

  TAppPanel* pnlBody = nullptr;
  TAppRoundPanel* pnlTypesCard = nullptr;
  TAppPanel* pnlTypesHeader = nullptr;
  QLabel* lblTypesTitle = nullptr;
  TAppTileButton* btnAddType = nullptr;
  QAbstractScrollArea* sbxTypes = nullptr;
  QLabel* lblTypesEmpty = nullptr;
  TAppRoundPanel* pnlIssuedCard = nullptr;
  TAppPanel* pnlIssuedHeader = nullptr;
  QLabel* lblIssuedTitle = nullptr;
  QLineEdit* edtCodeSearch = nullptr;
  QComboBox* cboStatus = nullptr;
  TAppTileButton* btnRefresh = nullptr;
  TAppTileButton* btnPrint = nullptr;
  TAppTileButton* btnVoid = nullptr;
  TAppPanel* pnlSelectBar = nullptr;
  TAppTileButton* btnSelectAll = nullptr;
  TAppTileButton* btnSelectNone = nullptr;
  TAppTileButton* btnSelectUnused = nullptr;
  QLabel* lblSelection = nullptr;
  QListView* lstIssued = nullptr;
  QLabel* lblIssuedEmpty = nullptr;
  TAppTileButton* btnShowMore = nullptr;
  QTimer* tmrSearch = nullptr;
  TAppTileButton* btnBack = nullptr;
  QLabel* lblScreenTitle = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TRowDelegate;
  // The coupon type dialog's save: the service stores it, a refusal is the
  // program's sentence (its cause logged under action).
  TfrmCouponDefinitionDialog::TSave SaveTypeStep(const char* action);
  void BuildUi();
  void ApplyTexts();
  void RebuildTypeCards();
  void PlaceTypeCards();
  TAppRoundPanel* BuildTypeCard(int index);
  // Reads types until at least rows of them are there or the list ends.
  void LoadTypesUntil(int rows);
  // The indexes of the cards the list's window shows.
  void VisibleTypes(int& first, int& last) const;
  void RebuildIssuedList();
  void UpdateActionButtons();
  void UpdateShowMore();
  void SearchChanged();
  void SearchTimerTick();
  bool IsMainTerminal() const;
  bool EnsureMainTerminal();
  bool IsPrintable(const TIssuedCoupon& coupon, const std::string& now) const;
  int CardWidth() const;

  std::unique_ptr<TCouponIssueService> FService;
  std::string FStoreId;
  std::vector<TCouponDefinition> FDefinitions;
  TCouponDefinitionCursor FTypesCursor;
  int FTypeCount = 0;
  bool FPlacingCards = false;
  int FSelected = -1;
  std::vector<TIssuedCoupon> FIssued;
  std::vector<bool> FChecks;
  int FPageSize = 100;
  bool FReady = false;
  int FIssuedLoads = 0;
  uint64_t FSearchDueTick = 0;
  TAppPanel* FRoot = nullptr;
  TAppPanel* FBar = nullptr;
  TAppPanel* FTypesDivider = nullptr;
  TAppPanel* FIssuedDivider = nullptr;
  std::map<int, TAppRoundPanel*> FCards;
  TPagedRowsModel* FModel = nullptr;
};

}  // namespace varnel
