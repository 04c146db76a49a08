/*
 * Keeps four fixed help texts as tables of Korean and English line pairs and shows one of them in
 * a scrolling label. A kind number is first reduced to 0 through 3, then picks both the caption
 * and the table, which BuildText joins into one string in the current language. SetHelpKind must
 * run after construction, since the constructor leaves the label without text or size. It sets the
 * text and then has SizeLabel measure it, because the scroll box does not resize its content
 * itself. Execute does all this in order for callers.
 */
#include "tables/screens/untTableOrderHelp.h"

#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <string_view>

#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {
namespace {

constexpr int kArrowDown = 9;  // of the general set
constexpr int kArrowUp = 10;

// One line of a page: a heading starts at the margin, an item is indented.
struct THelpLine {
  // Only controls the indent. A line with Item false may be a heading or a plain paragraph;
  // BuildText tells them apart by the square at the start of the Korean text.
  bool Item;
  const char* Korean;
  const char* English;
};

// The page for kind 0 and for every kind outside 1 to 3. Array order is screen order, and blank
// lines are not entries: BuildText adds them before headings.
constexpr THelpLine kTableOrderHelp[] = {
    {false, "■ 개요", "■ Overview"},
    {false, "테이블 보드에서 매장 테이블 상태를 확인하고, 테이블을 선택해 주문·결제를 진행합니다.",
     "Use the table board to see status and start or resume table orders."},
    {false, "빈 테이블을 누르면 새 주문이, 사용 중인 테이블을 누르면 기존 주문을 이어서 진행합니다.",
     "Tap an empty table to start; tap an occupied table to continue."},
    {false, "■ 테이블 그룹", "■ Table groups"},
    {true, "상단 버튼으로 테이블 그룹(예: 1층, 2층)을 전환합니다.", "Use the top buttons to switch table groups."},
    {true, "사이드 메뉴의 [테이블 관리]에서 그룹·테이블을 추가·수정·삭제할 수 있습니다.",
     "Use [Table Management] in the side menu to manage groups and tables."},
    {false, "■ 테이블 카드 표시", "■ Card indicators"},
    {true, "빈 테이블 — 주문이 없습니다.", "Empty — no active order."},
    {true, "사용 중 — 인원, 금액, 메뉴 요약이 표시됩니다.", "In use — guest count, total, and item summary."},
    {true, "선결제 — 일부 금액이 먼저 결제된 상태입니다.", "Prepaid — part of the bill was paid early."},
    {true, "분할 결제 — 부분 결제가 진행된 상태입니다.", "Split payment — partial payment in progress."},
    {false, "■ 테이블 이동", "■ Move table"},
    {true, "1. [이동]을 누릅니다.", "1. Tap [Move]."},
    {true, "2. 이동할 사용 중인 테이블을 선택합니다.", "2. Select the occupied table to move."},
    {true, "3. 빈 테이블을 선택하고 확인합니다.", "3. Pick an empty destination table and confirm."},
    {false, "■ 테이블 합석", "■ Merge tables"},
    {true, "1. [합석]을 누릅니다.", "1. Tap [Merge]."},
    {true, "2. 첫 번째 사용 중인 테이블을 선택합니다.", "2. Select the first occupied table."},
    {true, "3. 두 번째 사용 중인 테이블을 선택하고 확인합니다.", "3. Select the second occupied table and confirm."},
    {true, "다른 그룹의 테이블도 선택할 수 있습니다.", "You can switch groups to pick tables."},
    {false, "■ 페이지 넘기기", "■ Paging"},
    {true, "한 화면에 최대 15개 테이블이 표시됩니다.", "Up to 15 tables per page."},
    {true, "16개 이상이면 < > 버튼으로 페이지를 넘깁니다.", "Use < > when you have more than 15 tables."},
    {false, "■ 주의", "■ Notes"},
    {true, "테이블 보드는 약 30초마다 자동으로 갱신됩니다.", "The board refreshes about every 30 seconds."},
};

// The page for kind 1. Neighbouring literals inside an entry join into one string without a break,
// so a space needed at the joint has to be inside one of the pieces.
constexpr THelpLine kTableLayoutHelp[] = {
    {false, "■ 개요", "■ Overview"},
    {false, "매장 테이블 그룹과 테이블 목록을 등록·정리하는 화면입니다.",
     "Register and organize table groups and table names for your store."},
    {false,
     "여기서 하는 작업은 테이블 배치·이름 관리이며, 손님 주문을 다른 테이블로 옮기는 기능은 테이블 보드의 [테이블 "
     "이동]을 사용합니다.",
     "This screen manages layout and names. To move an active order to another table, use [Move Table] on the table "
     "board."},
    {false, "■ 테이블 그룹", "■ Table groups"},
    {true, "[그룹 추가] 새 그룹(층/구역)을 만듭니다.", "[Add group] creates a new floor/zone group."},
    {true, "[그룹 수정] 선택한 그룹 이름을 바꿉니다.", "[Edit group] renames the selected group."},
    {true, "[그룹 삭제] 그룹을 삭제합니다. 테이블이 남아 있거나 진행 중 주문이 있으면 삭제할 수 없습니다.",
     "[Delete group] removes the group when it has no tables and no active orders."},
    {true, "드래그 — 그룹 버튼을 끌어 표시 순서를 바꿉니다.", "Drag — reorder group tabs."},
    {false, "■ 테이블", "■ Tables"},
    {true, "[테이블 추가] 선택한 그룹에 테이블을 추가합니다.", "[Add table] adds a table to the selected group."},
    {true, "[테이블 수정] 테이블 이름을 바꿉니다.", "[Edit table] renames the selected table."},
    {true, "[테이블 삭제] 테이블을 삭제합니다. 진행 중 주문이 있으면 삭제할 수 없습니다.",
     "[Delete table] removes the table when no active order exists."},
    {true, "드래그 — 테이블 카드를 끌어 칸으로 옮기거나 다른 테이블과 자리를 바꿉니다.",
     "Drag — move a table to a cell or swap with another table."},
    {true, "모서리 드래그 — 선택한 카드의 오른쪽 아래를 끌어 가로·세로 칸 크기를 바꿉니다.",
     "Corner drag — drag the bottom-right of the selected card to change its grid size."},
};

// The page for kind 2. Step numbers are part of the texts, so inserting a step means renumbering
// the ones after it in both languages.
constexpr THelpLine kCheckoutHelp[] = {
    {false, "■ 기본 흐름", "■ Basic flow"},
    {true, "1. 테이블 보드에서 테이블 선택", "1. Select a table on the board"},
    {true, "2. 메뉴 담기 → 주문 확인", "2. Add items and review the cart"},
    {true, "3. [결제]로 전액 결제, 또는 [더보기]에서 선결제·분할 결제",
     "3. Pay in full, or use More for prepayment or split payment"},
    {false, "■ 결제 방식", "■ Payment options"},
    {true, "[결제] — 잔액 전액 결제 후 테이블 마감", "[Pay] — pay remaining balance and close the table"},
    {true, "선결제 — 일부 금액만 먼저 받습니다.", "Prepay — collect part of the bill early."},
    {true, "분할 결제 — 품목 선택 / N분의 1 / 금액 지정으로 나눠 받습니다.",
     "Split payment — split by items, equal shares, or amount."},
    {true, "쿠폰 — 메인 POS에서 [결제] 전에 [쿠폰]으로 적용합니다. 쿠폰을 적용한 테이블은 한 번에 결제해야 합니다.",
     "Coupon — apply it with Coupon on the main POS before Pay. A table with a coupon must be paid at once."},
    {false, "■ 분할 결제 중 장바구니 수정", "■ Cart edits during split payment"},
    {true, "분할 결제 화면이 열려 있는 동안 메뉴 추가·수량 변경·할인 변경이 제한됩니다.",
     "While split payment is open, cart edits are blocked."},
    {true, "취소 후 카트를 수정하고 다시 결제를 진행하세요.", "Cancel Split payment, edit the cart, then pay again."},
    {false, "■ 테이블 이동·합석", "■ Move and merge tables"},
    {true, "[이동] — 사용 중인 테이블을 빈 테이블로 옮깁니다.", "[Move] — move an occupied table to an empty one."},
    {true, "[합석] — 사용 중인 두 테이블의 주문을 한 테이블로 합칩니다.",
     "[Merge] — combine two occupied tables into one."},
    {true, "선결제·분할 결제 이력도 함께 반영됩니다.", "Prepayment and split payment history are preserved."},
    {true, "판매 화면이나 결제·분할 결제 진행 중에는 이동·합석할 수 없습니다.",
     "Cannot move or merge while sales, payment, or split payment is in progress."},
    {true, "주문 할인이 적용된 테이블은 합석할 수 없습니다.", "Tables with order-level discounts cannot be merged."},
    {false, "■ 테이블 분리", "■ Split a table order"},
    {true, "1. [분리]를 누르고 주문이 있는 테이블을 선택하세요.", "1. Select Split, then select a table with an order."},
    {true, "2. 옮길 상품과 수량을 고르고 [선택 완료]를 누르세요.",
     "2. Select the items and quantities, then select Done."},
    {true, "3. 빈 테이블을 선택하고 분리 내용을 확인하세요.", "3. Select an empty table and confirm the split."},
    {true, "분리는 메인 POS에서만 가능합니다. 결제 이력이 있거나 주문 할인이 적용된 주문은 분리할 수 없습니다.",
     "Use the main POS to split orders. Orders with payment history or an order discount cannot be split."},
};

// The page for kind 3. A new heading needs the square at the start of its Korean text, or it loses
// the blank line above it even when English is shown.
constexpr THelpLine kActiveTableOrdersHelp[] = {
    {false, "■ 개요", "■ Overview"},
    {false, "진행 중인 테이블 주문은 주문 관리의 진행 목록에 테이블 세션으로 표시됩니다.",
     "Active table sessions appear in the working list on Order Management."},
    {false, "■ 할 수 있는 것", "■ What you can do"},
    {true, "[주문서] — 주방 주문서·계산서를 다시 출력합니다.", "[Order sheet] — reprint kitchen slip or bill."},
    {true, "[테이블 이동] — 테이블 보드로 이동해 빈 테이블을 선택합니다.",
     "[Move Table] — open the board and pick an empty destination table."},
    {false, "■ 할 수 없는 것", "■ What you cannot do here"},
    {true, "주문 상태 변경 — 테이블 주문에는 적용되지 않습니다.", "Status changes — not used for table sessions."},
    {true, "주문 취소 — 이 화면에서는 취소할 수 없습니다.", "Cancel order — not available here."},
    {false, "■ 부분 결제", "■ Partial payments"},
    {true, "선결제·분할 결제 건은 완료 목록에 별도 주문으로 표시됩니다.",
     "Prepayment and split payment appear as separate completed orders."},
    {true, "부분 결제 환불은 매출 내역에서 최근 결제건부터 순서대로 처리합니다.",
     "Refund partial payments from Sales History, latest first."},
};

// Taking the array by reference lets the compiler deduce N, so lines can be added to a table
// without keeping a count.
template <size_t N>
std::string BuildText(const THelpLine (&lines)[N]) {
  std::string text;
  for (size_t i = 0; i < N; ++i) {
    const THelpLine& line = lines[i];
    // Tests the Korean text whatever language is shown, so the spacing is the same in both.
    const bool heading = !line.Item && std::string_view(line.Korean).starts_with("■");
    // The separator goes before a line, not after it, so the text neither starts nor ends with a
    // break. A heading, an item and a second heading become "heading\n  item\n\nheading".
    if (i > 0) text += heading ? "\n\n" : "\n";
    if (line.Item) text += "  ";
    // The language is chosen here, each time the text is built; a page already shown keeps its
    // language until SetHelpKind runs again.
    text += UiText(line.Korean, line.English);
  }
  return text;
}

// Creates an icon-only button; the caller still has to place it and set OnClick.
TAppTileButton* NewScrollButton(QWidget* parent, const char* name, int imageIndex) {
  auto* b = NewNamed<TAppTileButton>(parent, name);
  b->SetImages(UiAssets().GetRecoloredIconList(UiAssets().DarkIcons, 0x3B82F6));
  b->SetImageIndex(imageIndex);
  b->SetIconSpacing(0);
  b->SetBaseColor(0xFAFAFA);
  b->SetHoverColor(0xF3F4F6);
  b->SetPressedColor(0xE5E7EB);
  b->SetBorderColor(0xCBD5E1);
  b->SetTextColor(0x1F2937);
  b->SetCornerRadius(10);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Maps any number to a page that exists: 2 stays 2, while -1, 4 and 300 become 0.
int NormalKind(int helpKind) { return helpKind >= 1 && helpKind <= 3 ? helpKind : 0; }

}  // namespace

TfrmTableOrderHelp::TfrmTableOrderHelp(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmTableOrderHelp");
  SetPosition(TFormPosition::MainFormCenter);
  SetClientSize(kClientWidth, kClientHeight);
  SetColor(clWhite);
  setFont(MakeUiFont(10, false));
  FPanel = NewNamedPanel(this, "pnlTableOrderHelp", clWhite);
  FPanel->setGeometry(0, 0, kClientWidth, kClientHeight);
  FScroll = NewNamed<QScrollArea>(FPanel, "sbTableOrderHelp");
  // With a client area of 680 by 560 the box is 640 by 484 and ends at 500, which leaves the strip
  // below it for the two scroll buttons at 512.
  FScroll->setGeometry(20, 16, kClientWidth - 40, kClientHeight - 76);
  FScroll->setFrameShape(QFrame::NoFrame);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar is shown even for a short page, so the width SizeLabel works out does not depend on
  // the text length.
  FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The label keeps the geometry SizeLabel gives it; with resizing on, the scroll area would set
  // the size itself.
  FScroll->setWidgetResizable(false);
  QPalette pal = FScroll->palette();
  pal.setColor(QPalette::Window, Qt::white);
  FScroll->setPalette(pal);
  // The viewport is a widget of its own and paints the area around the label, so it needs the
  // white palette and background fill too.
  FScroll->viewport()->setPalette(pal);
  FScroll->viewport()->setAutoFillBackground(true);
  FText = new QLabel();
  FText->setObjectName("lblTableOrderHelp");
  FText->setWordWrap(true);
  FText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FText->setFont(MakeUiFont(10, false));
  QPalette textPal = FText->palette();
  textPal.setColor(QPalette::WindowText, ToQColor(0x1F2937));
  textPal.setColor(QPalette::Window, Qt::white);
  FText->setPalette(textPal);
  FText->setAutoFillBackground(true);
  DisableLabelAccelChar(FText);
  // The scroll area takes ownership of the label, which is why it was created without a parent.
  FScroll->setWidget(FText);
  FUp = NewScrollButton(FPanel, "btnTableOrderHelpUp", kArrowUp);
  FUp->setGeometry(kClientWidth - 124, kClientHeight - 48, 48, 36);
  FUp->OnClick = [this](TAppBaseButton*) { ScrollUp(); };
  FDown = NewScrollButton(FPanel, "btnTableOrderHelpDown", kArrowDown);
  // Starts at 612 and is 48 wide, so it ends at 660, level with the right edge of the scroll box.
  // The up button ends at 604, which leaves a gap of 8.
  FDown->setGeometry(kClientWidth - 68, kClientHeight - 48, 48, 36);
  FDown->OnClick = [this](TAppBaseButton*) { ScrollDown(); };
}

// Static and callable with a raw kind, so it normalises the number itself; TextFor does the same.
std::string TfrmTableOrderHelp::CaptionFor(int helpKind) {
  switch (NormalKind(helpKind)) {
    case kTableLayout: return UiText("테이블 편집 도움말", "Table Layout Help");
    case kCheckout: return UiText("테이블 주문·결제 도움말", "Table Checkout Help");
    case kActiveTableOrders: return UiText("진행 중 테이블 주문 도움말", "Active Table Session Help");
    default: return UiText("테이블 주문 도움말", "Table Order Help");
  }
}

std::string TfrmTableOrderHelp::TextFor(int helpKind) {
  switch (NormalKind(helpKind)) {
    case kTableLayout: return BuildText(kTableLayoutHelp);
    case kCheckout: return BuildText(kCheckoutHelp);
    case kActiveTableOrders: return BuildText(kActiveTableOrdersHelp);
    default: return BuildText(kTableOrderHelp);
  }
}

void TfrmTableOrderHelp::SetHelpKind(int helpKind) {
  // Normalising has to come before the cast: 257 cast straight to uint8_t would be 1 and open the
  // layout page, whereas here it becomes 0.
  FHelpKind = static_cast<uint8_t>(NormalKind(helpKind));
  SetCaption(ToQ(CaptionFor(FHelpKind)));
  FText->setText(ToQ(TextFor(FHelpKind)));
  // Has to follow setText, because the height is measured from the text now in the label.
  SizeLabel();
}

void TfrmTableOrderHelp::SizeLabel() {
  // The box's client width beside its vertical bar, also before it is shown.
  const int client = FScroll->width() - 2 * FScroll->frameWidth() - FScroll->verticalScrollBar()->sizeHint().width();
  // If the bar wants 16 pixels, the client width is 640 - 0 - 16 = 624 and the label gets 602. The
  // floor of 240 keeps the wrap width usable if the box ever gets very narrow.
  const int width = std::max(240, client - 22);
  const QFont font = FText->font();
  const int height = MeasureWrappedTextHeight(&font, FText->text(), width, 120) + 12;
  FText->setGeometry(0, 0, width, height);
  // A new page starts at its top, wherever the previous one was scrolled to.
  FScroll->verticalScrollBar()->setValue(0);
}

// Moves by kScrollStep and stops at the top: from 100 the target would be -60 and becomes 0.
void TfrmTableOrderHelp::ScrollUp() {
  QScrollBar* bar = FScroll->verticalScrollBar();
  bar->setValue(std::max(0, bar->value() - kScrollStep));
}

void TfrmTableOrderHelp::ScrollDown() {
  QScrollBar* bar = FScroll->verticalScrollBar();
  // Stops at the end of the page: from 400 with a maximum of 500 the target 560 becomes 500.
  bar->setValue(std::max(0, std::min(bar->value() + kScrollStep, bar->maximum())));
}

void TfrmTableOrderHelp::Execute(QWidget* owner, int helpKind) {
  // The unique_ptr deletes the dialog when Execute returns, so nothing may keep a pointer to it.
  // Deleting it also removes it from its owner's children, so the owner does not delete it a
  // second time.
  auto dialog = std::make_unique<TfrmTableOrderHelp>(owner);
  dialog->SetHelpKind(helpKind);
  ShowInPopupHost(dialog.get());
}

}  // namespace varnel
