/*
 * Shows a store's coupon types as cards on the left and the coupons issued for the selected type
 * on the right. ReloadDefinitions reads the types and picks the selection, PlaceTypeCards draws
 * the cards in view, and LoadIssued runs the filtered query and refreshes ticks, buttons and
 * layout. FDefinitions grows as the list scrolls, FSelected is an index into it, and FChecks runs
 * parallel to FIssued. The actions check for the main terminal before asking for the admin
 * password; adding, editing, issuing and voiding then reload what they changed.
 */
#include "coupons/screens/untCouponManagement.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/issue/CouponIssueService.h"
#include "coupons/screens/untCouponDefinitionDialog.h"
#include "coupons/screens/untCouponIssueDialog.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// A refused or failed action: the program's sentence with the warning look.
void ShowFailure(const std::string& text) { AppMessageDlg(text, mtWarning, mbOK, 0); }

constexpr TColor kPage = 0xE8EEF5;
constexpr TColor kDark = 0x1F2937;
constexpr TColor kMuted = 0x6B7280;
constexpr TColor kBorder = 0xCBD5E1;
constexpr TColor kPrimary = 0x3B82F6;
constexpr TColor kSelectionFill = 0xEFF6FF;
constexpr TColor kSelectionBorder = 0x3B82F6;
constexpr int kFirstPage = 100;
constexpr int kPageStep = 100;
// Each Show more raises the query limit by kPageStep, so the sizes run 100, 200, 300, 400, 500. At
// 500 the button goes away, and a longer history has to be narrowed by code or status.
constexpr int kLastPage = 500;
constexpr int kSearchDelayMs = 250;
constexpr int kRowHeight = 44;
// Dynamic property holding a card's index in FDefinitions. BuildTypeCard sets it on the card, its
// accent strip and its labels; eventFilter reads it to tell which type was pressed.
constexpr const char* kTypeIndex = "couponTypeIndex";
// Type cards: 168 high, 176 apart, the first 12 from the top.
constexpr int kCardTop = 12;
// Leaves a gap of 8 under each card. PlaceTypeCards has the height 168 as a plain number, so
// change both together; VisibleTypes and the scroll range count in this step too.
constexpr int kCardStep = 176;
// Types read at a time once the list scrolls past those read.
constexpr int kTypePage = 100;

void Colors(TAppBaseButton* b, TColor base, TColor hover, TColor pressed, TColor border, TColor text) {
  b->SetBaseColor(base);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
  b->SetBorderColor(border);
  b->SetTextColor(text);
}
void PrimaryColors(TAppTileButton* b) {
  Colors(b, kPrimary, 0x2578E9, 0x1261D2, kPrimary, 0xFFFFFF);
  b->SetDisabledTextColor(0xFFFFFF);
}
void LightColors(TAppBaseButton* b) { Colors(b, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, kBorder, kDark); }
void DangerColors(TAppTileButton* b) {
  Colors(b, 0xEF4444, 0xDC2626, 0xB91C1C, 0xEF4444, 0xFFFFFF);
  b->SetDisabledTextColor(0xFFFFFF);
}

void TextColour(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  w->setPalette(pal);
}

QLabel* NewLabel(QWidget* parent, const char* name, int points, bool bold, TColor color) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  DisableLabelAccelChar(l);
  l->setFont(MakeUiFont(points, bold));
  TextColour(l, color);
  return l;
}

TAppTileButton* NewButton(QWidget* parent, const char* name, int radius, int points, bool bold) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->SetCornerRadius(radius);
  b->setFont(MakeUiFont(points, bold));
  return b;
}

TAppPanel* NewPanel(QWidget* parent, const char* name, TColor color) {
  auto* p = new TAppPanel(parent);
  p->setObjectName(name);
  p->SetColor(color);
  p->SetParentBackground(false);
  return p;
}

struct TStatusColors {
  TColor Back, Text;
};

// Looked up by the text shown, so both the type badge and the rows use it.
TStatusColors StatusColors(const std::string& text) {
  // Both sides go through UiText, so the match holds in whichever language is in use. A status
  // text changed in CouponStatusText or BuildTypeCard but not here falls through to the default
  // colours on the last line.
  auto is = [&text](const char* ko, const char* en) { return text == UiText(ko, en); };
  if (is("활성", "Active") || is("미사용", "Unused")) return {0xE8F4EB, 0x2F6B55};
  if (is("사용됨", "Redeemed")) return {0xEFF6FF, 0x3B84F6};
  if (is("폐기", "Voided")) return {0xFEF2F2, 0xEF4444};
  if (is("비활성", "Inactive") || is("만료", "Expired")) return {0xFAFAFA, 0x6B7280};
  return {0xFAFAFA, 0x1F2937};
}

int StoreDecimals() { return TStoreContextService::GetCurrencyDisplayDecimals(); }

}  // namespace

// Expiry is worked out from now rather than read from the status, and just for a coupon that is
// neither redeemed nor voided. A redeemed coupon past its date therefore still reads Redeemed,
// while an unused one turns to Expired without a write.
std::string CouponStatusText(const TIssuedCoupon& coupon, const std::string& now) {
  switch (coupon.status) {
    case csRedeemed:
      return UiText("사용됨", "Redeemed");
    case csVoided:
      return UiText("폐기", "Voided");
    case csIssued:
    default:
      return IsCouponExpired(coupon, now) ? UiText("만료", "Expired") : UiText("미사용", "Unused");
  }
}

// A percent coupon of 10 with a maximum above 0 reads 10% followed by the cap; with a maximum of 0
// it reads 10% alone. The minor unit comes from the caller's record, but the number of decimals
// comes from the current store setting.
std::string CouponDiscountText(TDiscountKind kind, int32_t percent, int64_t amount, int64_t maximum, int minorUnit) {
  if (CouponDiscountKind(kind) == dkPercent) {
    if (maximum > 0)
      return UiTextFormat("%d%% · 최대 %s", "%d%% · max %s",
                          {percent, FormatMinorUnits(minorUnit, StoreDecimals(), maximum)});
    return std::to_string(percent) + "%";
  }
  return FormatMinorUnits(minorUnit, StoreDecimals(), amount);
}

// Paints one issued coupon per row: check box, code, discount, dates and
// the status on the right.
class TfrmCouponManagement::TRowDelegate : public QStyledItemDelegate {
 public:
  // The screen is the delegate's QObject parent, which frees it, and also the source of its rows:
  // paint reads FIssued and FChecks directly instead of asking the model.
  explicit TRowDelegate(TfrmCouponManagement* screen) : QStyledItemDelegate(screen), FScreen(screen) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), kRowHeight);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    // Guards the indexing below: LoadIssued clears and refills FIssued before the model is
    // restarted, so a row number may lie outside it.
    if (row < 0 || row >= static_cast<int>(FScreen->FIssued.size())) return;
    const TIssuedCoupon& c = FScreen->FIssued[static_cast<size_t>(row)];
    const bool checked = FScreen->FChecks[static_cast<size_t>(row)];
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->fillRect(r, ToQColor(checked ? kSelectionFill : 0xFFFFFF));
    p->setPen(ToQColor(kBorder));
    p->drawLine(r.left() + 8, r.bottom(), r.right() - 8, r.bottom());
    const QRect box(r.left() + 12, r.top() + 12, 20, 20);
    if (checked) {
      p->setPen(ToQColor(kPrimary));
      p->setBrush(ToQColor(kPrimary));
      p->drawRect(box.adjusted(0, 0, -1, -1));
      QPen tick(Qt::white, 2);
      p->setPen(tick);
      p->drawPolyline(QPolygon({QPoint(box.left() + 4, box.top() + 10), QPoint(box.left() + 9, box.bottom() - 5),
                                QPoint(box.right() - 4, box.top() + 4)}));
    } else {
      p->setPen(ToQColor(kBorder));
      p->setBrush(Qt::white);
      p->drawRect(box.adjusted(0, 0, -1, -1));
    }
    const std::string now = TAppClock::NowIso();
    const QString status = ToQ(CouponStatusText(c, now));
    const QFont statusFont = MakeUiFont(9, true);
    p->setFont(statusFont);
    const int statusWidth = QFontMetrics(statusFont).horizontalAdvance(status);
    // The status is measured and placed first, 12 from the right edge, and the rest must fit to
    // its left. In a row from 0 to 599 with a status 40 wide it starts at 547 and the other parts
    // end at 539. The max keeps it clear of the check box in a very narrow row.
    const int statusX = std::max(r.left() + 48, r.right() - 12 - statusWidth);
    p->setPen(ToQColor(StatusColors(FromQ(status)).Text));
    p->drawText(QRect(statusX, r.top() + 14, statusWidth + 2, 18), Qt::AlignLeft | Qt::AlignTop, status);

    const int limit = statusX - 8;
    int x = r.left() + 48;
    // Draws one piece of text and moves x on. The advance uses the full text width, so a piece
    // that had to be elided pushes x past the limit and the later pieces are skipped. minAdvance
    // lines up the columns for short texts: a code 50 wide still moves x by 88, one 100 wide by
    // 112.
    auto part = [&](const QString& text, const QFont& font, TColor colour, int minAdvance) {
      if (x >= limit) return;
      p->setFont(font);
      p->setPen(ToQColor(colour));
      const QFontMetrics fm(font);
      const QString shown = fm.elidedText(text, Qt::ElideRight, limit - x);
      p->drawText(QRect(x, r.top(), limit - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                  shown);
      x += std::max(fm.horizontalAdvance(text) + 12, minAdvance);
    };
    part(ToQ(c.coupon_code), MakeUiFont(11, true), kDark, 88);
    part(ToQ(CouponDiscountText(c.discount_kind, c.discount_percent, c.discount_amount_minor,
                                c.max_discount_amount_minor, c.currency_minor_unit)),
         MakeUiFont(11, true), kPrimary, 56);
    part(ToQ(TAppClock::FormatTimestampText(c.issued_at, "yyyy-mm-dd hh:nn")), MakeUiFont(9, false), kMuted, 110);
    part(ToQ(TAppClock::FormatTimestampText(c.expires_at, "yyyy-mm-dd")), MakeUiFont(9, false), kMuted, 0);
    p->restore();
  }

 private:
  TfrmCouponManagement* FScreen;
};

// FReady is set last: the search box, the status box, the resize handler and the viewport filter
// test it, so a signal or event raised while the controls are being built does nothing. No coupon
// data is read here; OpenScreen does that.
TfrmCouponManagement::TfrmCouponManagement(QWidget* owner) : TAppPanel(owner) {
  setObjectName("frmCouponManagement");
  FService = std::make_unique<TCouponIssueService>();
  FStoreId = TStoreContextService::GetStoreId();
  FPageSize = kFirstPage;
  FSelected = -1;
  BuildUi();
  ApplyTexts();
  FReady = true;
}

// Stops a pending search before the members go: the timer is a child object, freed by the base
// class after FService has already been destroyed.
TfrmCouponManagement::~TfrmCouponManagement() { tmrSearch->stop(); }

void TfrmCouponManagement::BuildUi() {
  SetColor(kPage);
  SetParentBackground(false);
  setFont(MakeUiFont(10, false));
  CreateDialogBar(this, this, QString(), lblScreenTitle, btnBack, FBar, [this] {
    if (OnBack) OnBack();
  });
  btnBack->setObjectName("btnBack");
  lblScreenTitle->setObjectName("lblTitle");

  pnlBody = NewPanel(this, "pnlBody", kPage);
  auto card = [this](const char* name) {
    auto* c = new TAppRoundPanel(pnlBody);
    c->setObjectName(name);
    c->SetColor(0xFFFFFF);
    c->SetBorderColor(kBorder);
    c->SetBorderWidth(1);
    c->SetCornerRadius(14);
    return c;
  };
  pnlTypesCard = card("pnlTypesCard");
  pnlTypesHeader = NewPanel(pnlTypesCard, "pnlTypesHeader", 0xFFFFFF);
  lblTypesTitle = NewLabel(pnlTypesHeader, "lblTypesTitle", 12, true, kDark);
  btnAddType = NewButton(pnlTypesHeader, "btnAddType", 16, 11, true);
  PrimaryColors(btnAddType);
  btnAddType->OnClick = [this](TAppBaseButton*) { AddTypeClick(); };
  FTypesDivider = NewPanel(pnlTypesCard, "pnlTypesDivider", kBorder);
  // A store may hold tens of thousands of types: the scroll area holds a
  // card only for the types in its window and builds the others as it
  // scrolls, so the list costs what it shows.
  sbxTypes = new QAbstractScrollArea(pnlTypesCard);
  sbxTypes->setObjectName("sbxTypes");
  sbxTypes->setFrameShape(QFrame::NoFrame);
  sbxTypes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sbxTypes->verticalScrollBar()->setSingleStep(20);
  sbxTypes->viewport()->setAutoFillBackground(true);
  QPalette vp = sbxTypes->viewport()->palette();
  vp.setColor(QPalette::Window, ToQColor(kPage));
  sbxTypes->viewport()->setPalette(vp);
  // The page shows around and between the cards.
  sbxTypes->viewport()->setBackgroundRole(QPalette::Window);
  sbxTypes->viewport()->installEventFilter(this);
  // The cards are placed by hand from the bar's value, so moving the bar scrolls nothing until
  // PlaceTypeCards has run.
  connect(sbxTypes->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceTypeCards(); });
  lblTypesEmpty = NewLabel(sbxTypes->viewport(), "lblTypesEmpty", 10, false, kMuted);
  lblTypesEmpty->setWordWrap(true);

  pnlIssuedCard = card("pnlIssuedCard");
  pnlIssuedHeader = NewPanel(pnlIssuedCard, "pnlIssuedHeader", 0xFFFFFF);
  lblIssuedTitle = NewLabel(pnlIssuedHeader, "lblIssuedTitle", 12, true, kDark);
  edtCodeSearch = new QLineEdit(pnlIssuedHeader);
  edtCodeSearch->setObjectName("edtCodeSearch");
  edtCodeSearch->setFont(MakeUiFont(10, false));
  connect(edtCodeSearch, &QLineEdit::textChanged, this, [this] { SearchChanged(); });
  cboStatus = new QComboBox(pnlIssuedHeader);
  cboStatus->setObjectName("cboStatus");
  cboStatus->setFont(MakeUiFont(10, false));
  // Empty entries for ApplyTexts to fill by position. The same positions index the status table in
  // LoadIssued.
  for (int i = 0; i < 5; ++i) cboStatus->addItem(QString());
  connect(cboStatus, &QComboBox::currentIndexChanged, this, [this] {
    if (!FReady) return;
    FPageSize = kFirstPage;
    LoadIssued();
  });
  btnRefresh = NewButton(pnlIssuedHeader, "btnRefresh", 8, 10, false);
  LightColors(btnRefresh);
  btnRefresh->OnClick = [this](TAppBaseButton*) {
    // Refresh goes back to the first page size but keeps the search text and the chosen status.
    FPageSize = kFirstPage;
    ReloadDefinitions();
  };
  btnPrint = NewButton(pnlIssuedHeader, "btnPrint", 8, 10, false);
  LightColors(btnPrint);
  btnPrint->setEnabled(false);
  btnPrint->OnClick = [this](TAppBaseButton*) { PrintClick(); };
  btnVoid = NewButton(pnlIssuedHeader, "btnVoid", 8, 10, false);
  DangerColors(btnVoid);
  btnVoid->setEnabled(false);
  btnVoid->OnClick = [this](TAppBaseButton*) { VoidClick(); };
  FIssuedDivider = NewPanel(pnlIssuedCard, "pnlIssuedDivider", kBorder);
  pnlSelectBar = NewPanel(pnlIssuedCard, "pnlSelectBar", 0xFFFFFF);
  btnSelectAll = NewButton(pnlSelectBar, "btnSelectAll", 10, 10, false);
  btnSelectNone = NewButton(pnlSelectBar, "btnSelectNone", 10, 10, false);
  btnSelectUnused = NewButton(pnlSelectBar, "btnSelectUnused", 10, 10, false);
  for (TAppTileButton* b : {btnSelectAll, btnSelectNone, btnSelectUnused}) LightColors(b);
  btnSelectAll->OnClick = [this](TAppBaseButton*) { SelectAllClick(); };
  btnSelectNone->OnClick = [this](TAppBaseButton*) { SelectNoneClick(); };
  btnSelectUnused->OnClick = [this](TAppBaseButton*) { SelectUnusedClick(); };
  lblSelection = NewLabel(pnlSelectBar, "lblSelection", 10, false, kMuted);

  lstIssued = new QListView(pnlIssuedCard);
  lstIssued->setObjectName("lstIssued");
  lstIssued->setFrameShape(QFrame::NoFrame);
  // Lets the view measure one row for all, which holds because TRowDelegate gives every row the
  // height kRowHeight.
  lstIssued->setUniformItemSizes(true);
  // The view's own selection is off because the ticks live in FChecks and are set through
  // eventFilter.
  lstIssued->setSelectionMode(QAbstractItemView::NoSelection);
  lstIssued->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lstIssued->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstIssued->setCursor(Qt::PointingHandCursor);
  // White under the rows too: the card stays whole however few rows it has.
  QPalette lp = lstIssued->palette();
  lp.setColor(QPalette::Base, Qt::white);
  lstIssued->setPalette(lp);
  // The coupons of a page are read already; the list draws only the rows in sight.
  FModel = new TPagedRowsModel(
      this, {1, kFirstPage, 0, 0}, [this](int n) { return std::min(n, static_cast<int>(FIssued.size()) - FModel->LoadedRows()); },
      [this](int row, int, int role) -> QVariant {
        if (role == Qt::DisplayRole) return ToQ(FIssued[static_cast<size_t>(row)].coupon_code);
        if (role == Qt::UserRole) return row;
        return QVariant();
      });
  lstIssued->setModel(FModel);
  lstIssued->setItemDelegate(new TRowDelegate(this));
  lstIssued->viewport()->installEventFilter(this);
  lblIssuedEmpty = NewLabel(pnlIssuedCard, "lblIssuedEmpty", 10, false, kMuted);
  lblIssuedEmpty->setWordWrap(true);
  lblIssuedEmpty->setAlignment(Qt::AlignCenter);
  lblIssuedEmpty->hide();
  btnShowMore = NewButton(pnlIssuedCard, "btnShowMore", 8, 10, false);
  LightColors(btnShowMore);
  btnShowMore->hide();
  btnShowMore->OnClick = [this](TAppBaseButton*) { ShowMoreClick(); };

  // Polls the program's clock so that the quiet period follows it (and a
  // test clock) rather than the timer's own time.
  tmrSearch = new QTimer(this);
  tmrSearch->setObjectName("tmrSearch");
  tmrSearch->setInterval(10);
  connect(tmrSearch, &QTimer::timeout, this, [this] { SearchTimerTick(); });
}

// Sets the fixed captions in the current language without rebuilding controls. The texts on the
// type cards are not touched: they are set in BuildTypeCard and need RebuildTypeCards. The issued
// title goes back to the form without a type name until LoadIssued puts the name in again.
void TfrmCouponManagement::ApplyTexts() {
  lblScreenTitle->setText(ToQ(UiText("쿠폰", "Coupons")));
  lblTypesTitle->setText(ToQ(UiText("쿠폰 종류", "Coupon types")));
  btnAddType->SetCaption(ToQ(UiText("쿠폰 추가", "Add type")));
  SetAddIcon(btnAddType, 0, false, 6);
  lblTypesEmpty->setText(ToQ(UiText("쿠폰 종류를 먼저 만드세요.\n「쿠폰 추가」로 새 종류를 만듭니다.",
                                    "Create a coupon type first.\nUse Add type to create one.")));
  edtCodeSearch->setPlaceholderText(ToQ(UiText("발급 코드 검색", "Search issue code")));
  const TUiTextPair statuses[5] = {{"전체", "All"}, {"미사용", "Unused"}, {"사용됨", "Redeemed"},
                                   {"폐기", "Voided"}, {"만료", "Expired"}};
  for (int i = 0; i < 5; ++i) cboStatus->setItemText(i, ToQ(UiText(statuses[i])));
  btnRefresh->SetCaption(ToQ(UiText("새로고침", "Refresh")));
  btnPrint->SetCaption(ToQ(UiText("인쇄", "Print")));
  btnVoid->SetCaption(ToQ(UiText("폐기", "Void")));
  btnSelectAll->SetCaption(ToQ(UiText("전체", "All")));
  btnSelectNone->SetCaption(ToQ(UiText("해제", "None")));
  btnSelectUnused->SetCaption(ToQ(UiText("미사용만", "Unused")));
  btnShowMore->SetCaption(ToQ(UiText("더 보기", "Show more")));
  lblIssuedTitle->setText(ToQ(UiText("선택된 쿠폰의 발급내역", "Issued coupons for selection")));
  UpdateActionButtons();
}

// Any role other than Sub counts as main.
bool TfrmCouponManagement::IsMainTerminal() const {
  return TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
}

// The edit, issue, print and void buttons are disabled on a sub terminal but Add is not, so the
// click handlers ask here as well. The role may also have changed since a card was built.
bool TfrmCouponManagement::EnsureMainTerminal() {
  if (IsMainTerminal()) return true;
  AppShowMessage(UiText("쿠폰은 메인 포스에서만 관리할 수 있습니다.", "Coupons can only be managed on the main POS."));
  return false;
}

// Voiding asks for less than this: the status csIssued is enough there, so an expired coupon can
// be voided but not printed.
bool TfrmCouponManagement::IsPrintable(const TIssuedCoupon& c, const std::string& now) const {
  return c.status == csIssued && !IsCouponExpired(c, now);
}

// The store may have changed since the constructor ran, so its id is read afresh before anything
// is queried.
void TfrmCouponManagement::OpenScreen() {
  FStoreId = TStoreContextService::GetStoreId();
  FPageSize = kFirstPage;
  ReloadDefinitions();
  LayoutScreen();
}

// A hidden screen is skipped, as OpenScreen reads everything again. Unlike OpenScreen this keeps
// the page size, so a list extended to 300 rows is queried with 300 again.
void TfrmCouponManagement::ReloadIfShowing() {
  if (isVisible()) ReloadDefinitions();
}

// Reads the type list from the start and keeps the selection by id, since positions shift when
// types come and go. The id has to be taken before FDefinitions is cleared. If that type is gone
// or belongs to another store, the first type is selected, or none (-1) when the list is empty.
void TfrmCouponManagement::ReloadDefinitions() {
  const std::string remembered =
      FSelected >= 0 && FSelected < static_cast<int>(FDefinitions.size()) ? FDefinitions[FSelected].definition_id : "";
  // All types in the repository's order, read as far as the list shows them.
  FDefinitions.clear();
  FTypesCursor = TCouponDefinitionCursor();
  FTypeCount = FService->CountDefinitions(FStoreId);
  int first = 0, last = 0;
  // The scroll bar still has its old position here, so a list that was scrolled down is read as
  // far as the types in view.
  VisibleTypes(first, last);
  LoadTypesUntil(last + 1);
  auto find = [this, &remembered](size_t from) {
    for (size_t i = from; i < FDefinitions.size(); ++i)
      if (SameTextAscii(FDefinitions[i].definition_id, remembered)) return static_cast<int>(i);
    return -1;
  };
  FSelected = FDefinitions.empty() ? -1 : 0;
  int found = remembered.empty() ? -1 : find(0);
  TCouponDefinition kept;
  if (found < 0 && !remembered.empty() && FService->GetDefinition(remembered, kept) &&
      kept.store_profile_id == FStoreId) {
    // The selection was further down the list: read on to it.
    while (found < 0 && !FTypesCursor.AtEnd) {
      // Remembered so that find looks through the newly read rows alone. The GetDefinition test
      // above keeps a removed type from pulling the whole list into memory, and AtEnd ends the
      // loop if the type is never met.
      const size_t before = FDefinitions.size();
      LoadTypesUntil(static_cast<int>(before) + kTypePage);
      found = find(before);
    }
  }
  if (found >= 0) FSelected = found;
  RebuildTypeCards();
  LoadIssued();
}

// Makes FDefinitions hold at least the given number of types, or as many as there are. With
// nothing read and rows at 5 it asks for 5; with 5 read and rows at 8 it asks for 100 instead of
// 3. The cursor goes on from the last read and new types are appended, so clearing FDefinitions
// must go with resetting FTypesCursor.
void TfrmCouponManagement::LoadTypesUntil(int rows) {
  const int loaded = static_cast<int>(FDefinitions.size());
  if (loaded >= rows || FTypesCursor.AtEnd) return;
  // The first read takes what the list shows; later ones a page at least,
  // so that a long scroll reads few pages.
  const int missing = rows - loaded;
  FService->ListDefinitionPage(FStoreId, FTypesCursor, loaded == 0 ? missing : std::max(missing, kTypePage),
                               FDefinitions);
  const int now = static_cast<int>(FDefinitions.size());
  // Types saved or pulled since the count move the end.
  FTypeCount = FTypesCursor.AtEnd ? now : std::max(FTypeCount, now);
}

// Gives the first and last index whose slot touches the viewport. Scrolled to 400 with a height of
// 600, first is 388 / 176 = 2 and last is 988 / 176 = 5, given at least six types. With no types
// last is -1, so a loop from first to last does not run.
void TfrmCouponManagement::VisibleTypes(int& first, int& last) const {
  const int top = sbxTypes->verticalScrollBar()->value();
  const int height = std::max(1, sbxTypes->viewport()->height());
  first = std::max(0, (top - kCardTop) / kCardStep);
  last = std::min(FTypeCount - 1, std::max(0, top + height - kCardTop) / kCardStep);
}

// Leaves 12 on the left and 16 on the right: a viewport of 400 gives 372. Below 208 the width
// stops shrinking at 180.
int TfrmCouponManagement::CardWidth() const {
  const int client = sbxTypes->viewport()->width();
  return client < 208 ? 180 : client - 28;
}

// Null for a type scrolled out of view, since such a type has no card; EditButton and IssueButton
// pass the null on.
TAppRoundPanel* TfrmCouponManagement::TypeCard(int index) const {
  const auto it = FCards.find(index);
  return it == FCards.end() ? nullptr : it->second;
}

TAppTileButton* TfrmCouponManagement::EditButton(int index) const {
  TAppRoundPanel* card = TypeCard(index);
  return card ? card->findChild<TAppTileButton*>("btnEdit") : nullptr;
}

TAppTileButton* TfrmCouponManagement::IssueButton(int index) const {
  TAppRoundPanel* card = TypeCard(index);
  return card ? card->findChild<TAppTileButton*>("btnIssue") : nullptr;
}

// Needed whenever something a card shows or captures has changed, such as the selection, a name or
// the positions: PlaceTypeCards reuses a card it already has and moves it without refreshing its
// contents.
void TfrmCouponManagement::RebuildTypeCards() {
  // A card pressed now is freed once its press is done.
  for (const auto& [index, card] : FCards) {
    card->hide();
    card->deleteLater();
  }
  FCards.clear();
  PlaceTypeCards();
}

// Builds one card with the texts and selection colours of this moment; PlaceTypeCards gives it its
// geometry. The click handlers capture the index, which stays valid because scrolling appends to
// FDefinitions and a reload rebuilds the cards. PlaceTypeCards, EditButton and IssueButton find
// the parts by object name, so a rename must be made there too.
TAppRoundPanel* TfrmCouponManagement::BuildTypeCard(int index) {
  const TCouponDefinition& d = FDefinitions[static_cast<size_t>(index)];
  const bool main = IsMainTerminal();
  const bool selected = index == FSelected;
  auto* card = new TAppRoundPanel(sbxTypes->viewport());
  card->setObjectName(QString("pnlType%1").arg(index));
  card->SetCornerRadius(12);
  card->SetBorderWidth(1);
  card->SetColor(selected ? kSelectionFill : 0xFFFFFF);
  card->SetBorderColor(selected ? kSelectionBorder : kBorder);
  card->setProperty(kTypeIndex, index);
  card->installEventFilter(this);
  auto* accent = NewPanel(card, "pnlAccent", selected ? kPrimary : kBorder);
  accent->setProperty(kTypeIndex, index);
  accent->installEventFilter(this);
  QLabel* name = NewLabel(card, "lblName", 11, true, kDark);
  name->setText(ToQ(d.name));
  const std::string state = d.is_active ? UiText("활성", "Active") : UiText("비활성", "Inactive");
  const TStatusColors colours = StatusColors(state);
  QLabel* badge = NewLabel(card, "badgeStatus", 9, true, colours.Text);
  badge->setText(ToQ(state));
  badge->setAlignment(Qt::AlignCenter);
  badge->setAutoFillBackground(true);
  QPalette bp = badge->palette();
  bp.setColor(QPalette::Window, ToQColor(colours.Back));
  badge->setPalette(bp);
  TAppTileButton* edit = NewButton(card, "btnEdit", 8, 10, false);
  LightColors(edit);
  edit->SetCaption(ToQ(UiText("수정", "Edit")));
  edit->setEnabled(main);
  edit->OnClick = [this, index](TAppBaseButton*) { EditTypeClick(index); };
  QLabel* amount = NewLabel(card, "lblAmount", 16, true, kPrimary);
  amount->setText(ToQ(CouponDiscountText(d.discount_kind, d.discount_percent, d.discount_amount_minor,
                                         d.max_discount_amount_minor, d.currency_minor_unit)));
  QLabel* meta = NewLabel(card, "lblMeta", 9, false, kMuted);
  meta->setText(ToQ(UiTextFormat("최소주문 %s · 유효일 %d일", "Min order %s · Valid %d days",
                                 {FormatMinorUnits(d.currency_minor_unit, StoreDecimals(), d.min_order_amount_minor),
                                  d.valid_days})));
  TAppTileButton* issue = NewButton(card, "btnIssue", 8, 10, true);
  PrimaryColors(issue);
  issue->SetCaption(ToQ(UiText("쿠폰 발급", "Issue coupon")));
  SetAddIcon(issue, 0, false, 6);
  issue->setEnabled(main && d.is_active);
  issue->OnClick = [this, index](TAppBaseButton*) { IssueClick(index); };
  // The labels cover parts of the card and receive the presses there themselves, so each needs the
  // tag and the filter, like the accent strip. The two buttons get neither, as they have click
  // handlers of their own.
  for (QLabel* l : {name, badge, amount, meta}) {
    l->setProperty(kTypeIndex, index);
    l->installEventFilter(this);
  }
  // A child added to a parent that is already on screen stays hidden until it is shown explicitly.
  card->show();
  return card;
}

// Brings the cards in line with the scroll position: sets the range, reads missing types, drops
// cards out of view, then builds and places the rest. The range counts FTypeCount types, read or
// not, so 10 types in a height of 600 give 12 + 1760 - 600 = 1172. Setting the range can change
// the bar's value and so call back in here, which FPlacingCards stops.
void TfrmCouponManagement::PlaceTypeCards() {
  if (FPlacingCards) return;
  FPlacingCards = true;
  QScrollBar* bar = sbxTypes->verticalScrollBar();
  const int viewHeight = sbxTypes->viewport()->height();
  auto range = [&] {
    bar->setPageStep(std::max(1, viewHeight));
    bar->setRange(0, std::max(0, kCardTop + kCardStep * FTypeCount - viewHeight));
  };
  range();
  int first = 0, last = -1;
  VisibleTypes(first, last);
  LoadTypesUntil(last + 1);
  // The end may have moved while reading.
  range();
  VisibleTypes(first, last);
  // FTypeCount can be larger than the number of types read, and BuildTypeCard needs a record in
  // FDefinitions.
  last = std::min(last, static_cast<int>(FDefinitions.size()) - 1);
  for (auto it = FCards.begin(); it != FCards.end();) {
    if (it->first >= first && it->first <= last) {
      ++it;
      continue;
    }
    // Hidden at once, because the deferred delete waits for the event loop and the card would stay
    // in sight until then.
    it->second->hide();
    it->second->deleteLater();
    it = FCards.erase(it);
  }
  const int cw = CardWidth();
  const int top = bar->value();
  for (int i = first; i <= last; ++i) {
    // For a new index the map adds a null entry, and the reference stores the card built on the
    // next line straight into it.
    TAppRoundPanel*& card = FCards[i];
    if (!card) card = BuildTypeCard(i);
    card->setGeometry(12, kCardTop + kCardStep * i - top, cw, 168);
    card->findChild<TAppPanel*>("pnlAccent")->setGeometry(0, 8, 4, 152);
    card->findChild<QLabel*>("lblName")->setGeometry(16, 12, std::max(0, cw - 154), 22);
    card->findChild<QLabel*>("badgeStatus")->setGeometry(cw - 140, 10, 54, 26);
    card->findChild<TAppTileButton*>("btnEdit")->setGeometry(cw - 76, 8, 64, 30);
    card->findChild<QLabel*>("lblAmount")->setGeometry(16, 44, cw - 32, 28);
    card->findChild<QLabel*>("lblMeta")->setGeometry(16, 76, cw - 32, 20);
    card->findChild<TAppTileButton*>("btnIssue")->setGeometry(16, 118, cw - 32, 40);
  }
  lblTypesEmpty->setVisible(FDefinitions.empty());
  lblTypesEmpty->setGeometry(20, 28, std::max(40, sbxTypes->viewport()->width() - 40), 80);
  FPlacingCards = false;
}

// Goes back to the first page size, so a long list opened for one type does not carry over to the
// next. Pressing the type already selected reloads its coupons.
void TfrmCouponManagement::SelectType(int index) {
  if (index < 0 || index >= static_cast<int>(FDefinitions.size())) return;
  FSelected = index;
  FPageSize = kFirstPage;
  RebuildTypeCards();
  LoadIssued();
}

// Replaces FIssued with the selected type's coupons under the current filters. RebuildIssuedList
// has to follow the query because it sizes FChecks to match, which also clears the ticks.
// UpdateShowMore must come before LayoutScreen, which sets the list's height by whether the button
// is hidden.
void TfrmCouponManagement::LoadIssued() {
  ++FIssuedLoads;
  FIssued.clear();
  if (FSelected >= 0 && FSelected < static_cast<int>(FDefinitions.size())) {
    // Same order as the entries ApplyTexts puts in cboStatus: position 2 is Redeemed there and
    // redeemed here. A new status needs both tables and each count of 5.
    static const char* const kStatuses[5] = {"", "issued", "redeemed", "voided", "expired"};
    TIssuedCouponFilter filter;
    filter.store_profile_id = FStoreId;
    filter.definition_id = FDefinitions[static_cast<size_t>(FSelected)].definition_id;
    const int item = cboStatus->currentIndex();
    filter.status = item >= 0 && item < 5 ? kStatuses[item] : "";
    filter.code_query = TrimText(FromQ(edtCodeSearch->text()));
    filter.limit = FPageSize;
    FService->ListIssued(filter, FIssued);
  }
  RebuildIssuedList();
  if (FSelected >= 0)
    lblIssuedTitle->setText(ToQ(UiTextFormat("선택된 쿠폰의 발급내역 (%s)", "Issued coupons (%s)",
                                             {FDefinitions[static_cast<size_t>(FSelected)].name})));
  else
    lblIssuedTitle->setText(ToQ(UiText("선택된 쿠폰의 발급내역", "Issued coupons for selection")));
  UpdateActionButtons();
  UpdateShowMore();
  LayoutScreen();
}

void TfrmCouponManagement::RebuildIssuedList() {
  const uint64_t start = GetTickCount64();
  // Holds back painting until ticks, model and visibility agree with one another.
  lstIssued->setUpdatesEnabled(false);
  FChecks.assign(FIssued.size(), false);
  // The model's fetch callback hands out what is left of FIssued: with 250 read and 200 loaded, a
  // request for 100 yields 50. The value passed here is at least 1, even for an empty list.
  FModel->Restart(std::max(1, static_cast<int>(FIssued.size())));
  if (FSelected < 0) {
    lblIssuedEmpty->setText(ToQ(UiText("쿠폰을 선택해 주세요.", "Select a coupon type.")));
    lblIssuedEmpty->show();
    lstIssued->hide();
  } else if (!FIssued.empty()) {
    lblIssuedEmpty->hide();
    lstIssued->show();
  } else {
    lblIssuedEmpty->setText(ToQ(UiText("발급 내역이 없습니다. 왼쪽에서 「쿠폰 발급」을 누르세요.",
                                       "No issues yet. Use Issue coupon on the left.")));
    lblIssuedEmpty->show();
    lstIssued->hide();
  }
  lstIssued->setUpdatesEnabled(true);
  LogElapsed("Coupon.RebuildIssuedList n=" + std::to_string(FIssued.size()), start);
  UpdateActionButtons();
}

// Void needs one ticked coupon with status csIssued, and print needs one that has also not
// expired, so ticking a single expired coupon enables void alone. Other ticked rows do not block a
// button, because VoidClick and PrintClick pick out the fitting ones again.
void TfrmCouponManagement::UpdateActionButtons() {
  const bool main = IsMainTerminal();
  const std::string now = TAppClock::NowIso();
  bool voidable = false, printable = false;
  int checked = 0;
  for (size_t i = 0; i < FIssued.size() && i < FChecks.size(); ++i) {
    if (!FChecks[i]) continue;
    ++checked;
    voidable = voidable || FIssued[i].status == csIssued;
    printable = printable || IsPrintable(FIssued[i], now);
  }
  btnVoid->setEnabled(main && voidable);
  btnPrint->setEnabled(main && printable);
  lblSelection->setText(ToQ(UiTextFormat("선택 %d / %d", "Selected %d / %d",
                                         {checked, static_cast<int>(FIssued.size())})));
}

// A full page is taken as a sign of more: 100 rows at a page size of 100 show the button, 99 do
// not. If there are exactly 100 coupons it shows as well, and the next load with 200 hides it.
void TfrmCouponManagement::UpdateShowMore() {
  btnShowMore->setVisible(FSelected >= 0 && static_cast<int>(FIssued.size()) >= FPageSize && FPageSize < kLastPage);
}

// Queries again from the top with a higher limit instead of appending, so ticks made so far are
// cleared by the load.
void TfrmCouponManagement::ShowMoreClick() {
  FPageSize = std::min(kLastPage, FPageSize + kPageStep);
  LoadIssued();
}

// Each change of the text moves the due time to 250 ms from now, so keys at 0, 100 and 200 ms lead
// to one query at about 450 ms.
void TfrmCouponManagement::SearchChanged() {
  if (!FReady) return;
  FSearchDueTick = GetTickCount64() + kSearchDelayMs;
  tmrSearch->start();
}

void TfrmCouponManagement::SearchTimerTick() {
  if (GetTickCount64() < FSearchDueTick) return;
  // Stopped before loading, or the next tick would find the due time still past and query again.
  tmrSearch->stop();
  FPageSize = kFirstPage;
  LoadIssued();
}

void TfrmCouponManagement::ToggleCheck(int row) {
  if (row < 0 || row >= static_cast<int>(FChecks.size())) return;
  FChecks[static_cast<size_t>(row)] = !FChecks[static_cast<size_t>(row)];
  // The view knows nothing of FChecks, so it has to be told to repaint.
  lstIssued->viewport()->update();
  UpdateActionButtons();
}

void TfrmCouponManagement::SelectAllClick() {
  std::fill(FChecks.begin(), FChecks.end(), true);
  lstIssued->viewport()->update();
  UpdateActionButtons();
}

void TfrmCouponManagement::SelectNoneClick() {
  std::fill(FChecks.begin(), FChecks.end(), false);
  lstIssued->viewport()->update();
  UpdateActionButtons();
}

void TfrmCouponManagement::SelectUnusedClick() {
  const std::string now = TAppClock::NowIso();
  // Replaces the ticks rather than adding to them: a redeemed, voided or expired row that was
  // ticked loses its tick.
  for (size_t i = 0; i < FChecks.size(); ++i) FChecks[i] = IsPrintable(FIssued[i], now);
  lstIssued->viewport()->update();
  UpdateActionButtons();
}

// Turns left presses into ticks on the issued list and into a selection on the type cards, and
// returns true for those so that they go no further. Everything else passes on to the base class.
bool TfrmCouponManagement::eventFilter(QObject* watched, QEvent* event) {
  // The window of the type list got its size (a first show, its scroll bar).
  if (event->type() == QEvent::Resize && FReady && watched == sbxTypes->viewport()) PlaceTypeCards();
  if (event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton) {
      if (watched == lstIssued->viewport()) {
        const QModelIndex index = lstIssued->indexAt(me->position().toPoint());
        if (index.isValid()) ToggleCheck(index.row());
        // Also reached for a press below the last row, which ticks nothing.
        return true;
      }
      const QVariant tag = watched->property(kTypeIndex);
      // An object without the property gives an invalid QVariant, so it is not mistaken for type
      // 0.
      if (tag.isValid()) {
        const int index = tag.toInt();
        // Rebuilding the cards frees the one pressed: select once the press is done.
        QTimer::singleShot(0, this, [this, index] { SelectType(index); });
        return true;
      }
    }
  }
  return TAppPanel::eventFilter(watched, event);
}

// Wraps the save so that the definition dialog can run it while still open: an exception becomes
// false and a sentence for the user, and the typed values are kept. The returned function holds
// the action pointer and not a copy of the text, so pass a string literal or something that
// outlives the dialog.
TfrmCouponDefinitionDialog::TSave TfrmCouponManagement::SaveTypeStep(const char* action) {
  return [this, action](TCouponDefinition& definition, std::string& error) {
    try {
      FService->SaveDefinition(definition);
      return true;
    } catch (const std::exception& e) {
      error = LoggedUserErrorText(action, e);
      return false;
    }
  };
}

void TfrmCouponManagement::AddTypeClick() {
  if (!EnsureMainTerminal()) return;
  if (!RequireAdminPassword(UiText("쿠폰 종류 추가", "Add coupon type"))) return;
  TCouponDefinition d;
  d.is_active = true;
  d.valid_days = 30;
  // False means the user left without saving; a refused save is handled inside the dialog. Past
  // this line the type has been stored.
  if (!TfrmCouponDefinitionDialog::Execute(d, false, SaveTypeStep("Coupon.AddType"))) return;
  ReloadDefinitions();
  AppShowMessage(UiText("쿠폰 종류를 추가했습니다.", "Coupon type added."));
}

void TfrmCouponManagement::EditTypeClick(int index) {
  if (index < 0 || index >= static_cast<int>(FDefinitions.size())) return;
  if (!EnsureMainTerminal()) return;
  if (!RequireAdminPassword(UiText("쿠폰 종류 수정", "Edit coupon type"))) return;
  // A copy, so a cancelled edit leaves the listed record as it was and the dialog does not depend
  // on FDefinitions.
  TCouponDefinition d = FDefinitions[static_cast<size_t>(index)];
  if (!TfrmCouponDefinitionDialog::Execute(d, true, SaveTypeStep("Coupon.EditType"))) return;
  ReloadDefinitions();
  AppShowMessage(UiText("쿠폰 종류를 저장했습니다.", "Coupon type saved.") + "\n" +
                 UiText("이미 발급된 쿠폰에는 적용되지 않습니다.", "Changes do not affect coupons already issued."));
}

void TfrmCouponManagement::IssueClick(int index) {
  if (index < 0 || index >= static_cast<int>(FDefinitions.size())) return;
  if (!EnsureMainTerminal()) return;
  if (!FDefinitions[static_cast<size_t>(index)].is_active) {
    AppShowMessage(UiText("비활성 쿠폰 종류는 발급할 수 없습니다.", "Inactive coupon types cannot be issued."));
    return;
  }
  // Makes FSelected equal to index and shows this type's coupons, so the new ones appear where the
  // closing message points. FSelected is used from here on because a reload finds the selection
  // again by id, while index is a fixed position.
  SelectType(index);
  if (!RequireAdminPassword(UiText("쿠폰 발급", "Issue coupon"))) return;
  // The issue dialog reports a failed batch itself; this catch covers the rest, such as an
  // exception from reloading the list.
  try {
    int issued = 0;
    if (TfrmCouponIssueDialog::Execute(FStoreId, FDefinitions[static_cast<size_t>(FSelected)], FService.get(),
                                       issued)) {
      LoadIssued();
      AppShowMessage(UiTextFormat("%d장을 발급했습니다. 목록에서 인쇄할 수 있습니다.",
                                  "Issued %d coupon(s). You can print from the list.", {issued}));
    }
  } catch (const std::exception& e) {
    LogLine(std::string("Coupon.Issue exception: ") + e.what());
    ShowFailure(UserErrorText(e));
  }
}

void TfrmCouponManagement::VoidClick() {
  if (!EnsureMainTerminal()) return;
  if (!RequireAdminPassword(UiText("쿠폰 폐기", "Void coupon"))) return;
  std::vector<std::string> ids;
  // Ticked rows already redeemed or voided are left out: three unused and one redeemed give three
  // ids. An expired coupon still has the status csIssued and goes along.
  for (size_t i = 0; i < FIssued.size(); ++i)
    if (FChecks[i] && FIssued[i].status == csIssued) ids.push_back(FIssued[i].coupon_id);
  int voided = 0;
  try {
    // All the ticked coupons in one write: a refusal voids none of them.
    voided = FService->VoidCoupons(ids, "manual");
  } catch (const std::exception& e) {
    // Returns without reloading, so the ticks stay for another try.
    ShowFailure(LoggedUserErrorText("Coupon.Void", e));
    return;
  }
  LoadIssued();
  if (voided > 0)
    AppShowMessage(UiTextFormat("%d장을 폐기했습니다.", "Voided %d coupon(s).", {voided}));
  else
    AppShowMessage(UiText("폐기할 미사용 쿠폰이 없습니다.", "No unused coupons selected to void."));
}

void TfrmCouponManagement::PrintClick() {
  if (!EnsureMainTerminal()) return;
  const std::string now = TAppClock::NowIso();
  std::vector<size_t> rows;
  for (size_t i = 0; i < FIssued.size(); ++i)
    if (FChecks[i] && IsPrintable(FIssued[i], now)) rows.push_back(i);
  // Tested before the password, so the user is not asked for it when there is nothing to print.
  if (rows.empty()) {
    AppShowMessage(UiText("인쇄할 미사용 쿠폰이 없습니다.", "No unused coupons selected to print."));
    return;
  }
  if (!RequireAdminPassword(UiText("쿠폰 인쇄", "Print coupon"))) return;
  int printed = 0, failed = 0;
  std::string lastError;
  // Slips go out one by one, and a failure, whether false or an exception, is counted without
  // ending the loop: five rows with one failure report 4 printed and 1 failed. The list is not
  // reloaded, so the ticks stay.
  for (size_t row : rows) {
    std::string error;
    bool ok = false;
    try {
      ok = FService->PrintCouponSlip(FIssued[row], error);
    } catch (const std::exception& e) {
      error = UserErrorText(e);
    }
    if (ok)
      ++printed;
    else
      ++failed;
    lastError = error;
  }
  if (failed > 0) {
    std::string text = UiTextFormat("인쇄 완료 %d장, 실패 %d장.", "Printed %d, failed %d.", {printed, failed});
    if (!lastError.empty()) text += "\n" + lastError;
    ShowFailure(text);
  } else {
    AppShowMessage(UiTextFormat("%d장을 프린터로 보냈습니다.", "Sent %d coupon(s) to the printer.", {printed}));
  }
}

void TfrmCouponManagement::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  if (FReady) LayoutScreen();
}

// Places the controls by hand from the current size. A width of 1280 gives a body of 1252, a left
// card of 1252 * 2 / 5 - 7 = 493 and a right card of 1252 - 493 - 14 = 745. The minimums keep
// sizes usable when the panel is smaller than the layout needs.
void TfrmCouponManagement::LayoutScreen() {
  LayoutDialogBar(FBar, btnBack, lblScreenTitle, {});
  const int bw = std::max(320, width() - 28);
  const int bh = std::max(120, height() - 70);
  pnlBody->setGeometry(14, 56, bw, bh);
  const int lw = std::max(240, bw * 2 / 5 - 7);
  const int rw = std::max(220, bw - lw - 14);
  pnlTypesCard->setGeometry(0, 0, lw, bh);
  pnlIssuedCard->setGeometry(lw + 14, 0, rw, bh);

  const int tc = pnlTypesCard->width();
  pnlTypesHeader->setGeometry(1, 1, tc - 2, 51);
  btnAddType->setGeometry(tc - 130, 8, 118, 36);
  lblTypesTitle->setGeometry(16, 16, std::max(80, btnAddType->x() - 24), 24);
  FTypesDivider->setGeometry(1, 52, tc - 2, 1);
  sbxTypes->setGeometry(1, 53, tc - 2, pnlTypesCard->height() - 54);

  const int ic = pnlIssuedCard->width();
  const int ih = pnlIssuedCard->height();
  pnlIssuedHeader->setGeometry(1, 1, ic - 2, 91);
  lblIssuedTitle->setGeometry(16, 12, std::max(40, ic - 32), 22);
  int right = pnlIssuedHeader->width() - 16;
  // Placed from the right edge inwards, so Void is outermost and Refresh innermost. The search and
  // status boxes then share the space left of Refresh.
  for (TAppTileButton* b : {btnVoid, btnPrint, btnRefresh}) {
    const int w = b->PreferredWidth(84, 20);
    b->setGeometry(right - w, 40, w, 36);
    right -= w + 8;
  }
  int combo = 100;
  // 132 is the left margin of 16, the status box of 100 and two gaps of 8. With Refresh at 400 the
  // search box gets 220. With Refresh at 200 it would get 68, so the status box shrinks to 72 and
  // the search box gets 96.
  int search = std::min(220, btnRefresh->x() - 132);
  if (search < 96) {
    combo = std::max(72, combo - (96 - search));
    search = std::max(72, btnRefresh->x() - 8 - combo - 8 - 16);
  }
  edtCodeSearch->setGeometry(16, 44, search, 32);
  cboStatus->setGeometry(16 + search + 8, 44, combo, 32);

  FIssuedDivider->setGeometry(1, 92, ic - 2, 1);
  pnlSelectBar->setGeometry(1, 93, ic - 2, 40);
  int x = 12;
  const int minimums[3] = {64, 64, 88};
  const TAppTileButton* buttons[3] = {btnSelectAll, btnSelectNone, btnSelectUnused};
  for (int i = 0; i < 3; ++i) {
    auto* b = const_cast<TAppTileButton*>(buttons[i]);
    const int w = b->PreferredWidth(minimums[i], 18);
    b->setGeometry(x, 4, w, 32);
    x += w + 6;
  }
  const int selLeft = btnSelectUnused->x() + btnSelectUnused->width() + 10;
  lblSelection->setGeometry(selLeft, 8, std::max(40, pnlSelectBar->width() - 12 - selLeft), 24);

  // isHidden tells whether the button itself was hidden; isVisible would also be false while the
  // screen is not yet shown. In a card 600 high the list gets 417 with the button, ending 2 above
  // it, and 465 without.
  const bool more = !btnShowMore->isHidden();
  lstIssued->setGeometry(1, 133, ic - 2, ih - (more ? 183 : 135));
  btnShowMore->setGeometry(12, ih - 48, ic - 24, 40);
  lblIssuedEmpty->setGeometry(lstIssued->x() + 28, lstIssued->y() + 40, std::max(40, lstIssued->width() - 56), 60);
  lblIssuedEmpty->raise();
  // Called directly because a viewport that is not visible gets its resize event later, when it is
  // shown.
  PlaceTypeCards();
  lstIssued->viewport()->update();
}

}  // namespace varnel
