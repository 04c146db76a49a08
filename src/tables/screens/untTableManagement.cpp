/*
 * Shows the table groups as tabs and the chosen group's tables as cards on a paged grid, and lets
 * the user add, edit, delete, drag and resize them. Reloads read the service into FLayouts and
 * FTables, then rebuild tabs and cards; RefreshBoard works out the placements and moves the cards.
 * Edits go to the service first and the screen then reloads, except that a new tab order is
 * adopted directly once saved. FTabs matches FLayouts by index, while FCards and FPlacements match
 * FTables, so these must be refreshed together. Cards pass their mouse events to a small state
 * machine that is either idle, armed, moving or resizing.
 */
#include "tables/screens/untTableManagement.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <stdexcept>

#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "tables/screens/untTableEditDialogs.h"
#include "tables/screens/untTableOrderHelp.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kScreenFace = 0xE8EEF5;

// All five colours have the same type, so only the order tells them apart: face, hover, pressed,
// border, text.
void Style(TAppBaseButton* b, TColor face, TColor hover, TColor pressed, TColor border, TColor text) {
  b->SetBaseColor(face);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
  b->SetBorderColor(border);
  b->SetTextColor(text);
  b->SetCornerRadius(10);
  b->SetShadow(false);
  b->setFont(MakeUiFont(10, true));
  b->setCursor(Qt::PointingHandCursor);
}
void StylePrimary(TAppBaseButton* b) { Style(b, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF); }
void StyleNeutral(TAppBaseButton* b) { Style(b, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xCBD5E1, 0x1F2937); }
void StyleDanger(TAppBaseButton* b) { Style(b, 0xFFFFFF, 0xFEF2F2, 0xFEF2F2, 0xCBD5E1, 0xEF4444); }

// Right and Bottom are exclusive here: Left 10 and Right 110 make a width of 100. QRect's own
// right() would then be 109, which matters wherever the two kinds are mixed.
QRect ToQRect(const TGridRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

TAppPanel* NewPanel(QWidget* parent, TColor face) {
  auto* p = new TAppPanel(parent);
  p->SetColor(face);
  return p;
}

// Plain text format keeps a group name that contains markup characters from being rendered as rich
// text in the header.
QLabel* NewText(QWidget* parent, int pointSize, bool bold, TColor color) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(MakeUiFont(pointSize, bold));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, ToQColor(color));
  l->setPalette(p);
  return l;
}

}  // namespace

// The base class handles the event first, so the button's own state is up to date when the handler
// runs. The other overrides below keep the same order.
void TDraggableCategoryButton::mousePressEvent(QMouseEvent* event) {
  TAppCategoryButton::mousePressEvent(event);
  if (OnMouseDown) OnMouseDown(event);
}
void TDraggableCategoryButton::mouseMoveEvent(QMouseEvent* event) {
  TAppCategoryButton::mouseMoveEvent(event);
  if (OnMouseMove) OnMouseMove(event);
}
void TDraggableCategoryButton::mouseReleaseEvent(QMouseEvent* event) {
  // The drop may rebuild the tabs; the handler runs last.
  TAppCategoryButton::mouseReleaseEvent(event);
  if (OnMouseUp) OnMouseUp(event);
}

void TDraggableTableCard::mousePressEvent(QMouseEvent* event) {
  TAppTableCard::mousePressEvent(event);
  if (OnMouseDown) OnMouseDown(event);
}
void TDraggableTableCard::mouseMoveEvent(QMouseEvent* event) {
  TAppTableCard::mouseMoveEvent(event);
  if (OnMouseMove) OnMouseMove(event);
}
// While the base class handles the release, FMoveActive and FResizing are still set. The OnClick
// handler from RebuildCards tests them to tell a drag from a click, and OnMouseUp clears them
// afterwards.
void TDraggableTableCard::mouseReleaseEvent(QMouseEvent* event) {
  TAppTableCard::mouseReleaseEvent(event);
  if (OnMouseUp) OnMouseUp(event);
}
void TDraggableTableCard::mouseDoubleClickEvent(QMouseEvent* event) {
  TAppTableCard::mouseDoubleClickEvent(event);
  if (OnDoubleClick) OnDoubleClick(event);
}

// Creates the widgets, then sets texts and geometry, but loads no data; the groups appear after
// ReloadData. The last two calls touch nearly every widget made here, so a new one has to be
// created before them.
TfrmTableManagement::TfrmTableManagement(QWidget* owner)
    : TAppPanel(owner), FService(std::make_unique<TTableManagementService>()) {
  setObjectName("frmTableManagement");
  SetColor(kScreenFace);
  // CreateDialogBar fills in the title, back button and bar. OnBack is looked up at the click, so
  // the host can set it after construction.
  CreateDialogBar(this, this, ToQ(UiTextTableManagementTitle()), FTitle, FBackButton, FBar, [this] {
    if (OnBack) OnBack();
  });
  FHelp = new TAppTileButton(FBar);
  FHelp->setObjectName("btnHelp");
  StyleNeutral(FHelp);
  FHelp->setFont(MakeUiFont(14, true));
  FHelp->setFixedWidth(36);
  FHelp->OnClick = [this](TAppBaseButton*) { TfrmTableOrderHelp::Execute(this, 1); };

  pnlGroupBar = NewPanel(this, 0xFFFFFF);
  pnlGroupBar->setObjectName("pnlGroupBar");
  lblLayouts = NewText(pnlGroupBar, 14, true, 0x1F2937);
  btnAddLayout = new TAppTileButton(pnlGroupBar);
  btnAddLayout->setObjectName("btnAddLayout");
  btnEditLayout = new TAppTileButton(pnlGroupBar);
  btnEditLayout->setObjectName("btnEditLayout");
  btnDeleteLayout = new TAppTileButton(pnlGroupBar);
  btnDeleteLayout->setObjectName("btnDeleteLayout");
  StylePrimary(btnAddLayout);
  StyleNeutral(btnEditLayout);
  StyleDanger(btnDeleteLayout);
  btnAddLayout->OnClick = [this](TAppBaseButton*) { btnAddLayoutClick(); };
  btnEditLayout->OnClick = [this](TAppBaseButton*) { btnEditLayoutClick(); };
  btnDeleteLayout->OnClick = [this](TAppBaseButton*) { btnDeleteLayoutClick(); };
  FDivider = new QWidget(pnlGroupBar);
  FDivider->setAutoFillBackground(true);
  QPalette dp = FDivider->palette();
  dp.setColor(QPalette::Window, ToQColor(0xCBD5E1));
  FDivider->setPalette(dp);
  sbxLayoutButtons = new QWidget(pnlGroupBar);
  sbxLayoutButtons->setObjectName("sbxLayoutButtons");
  FTabStrip = new QWidget(sbxLayoutButtons);
  for (QWidget* w : {sbxLayoutButtons, FTabStrip}) {
    w->setAutoFillBackground(true);
    QPalette wp = w->palette();
    wp.setColor(QPalette::Window, Qt::white);
    w->setPalette(wp);
  }
  FPrev = new TAppTileButton(pnlGroupBar);
  FNext = new TAppTileButton(pnlGroupBar);
  for (TAppTileButton* arrow : {FPrev, FNext}) {
    StyleNeutral(arrow);
    arrow->SetBorderColor(0xFFFFFF);
    arrow->SetCornerRadius(18);
    arrow->hide();
  }
  FPrev->SetCaption(QStringLiteral("<"));
  FNext->SetCaption(QStringLiteral(">"));
  // An arrow moves the strip by 160 pixels; ScrollTabs cuts the step short at either end.
  FPrev->OnClick = [this](TAppBaseButton*) { ScrollTabs(-160); };
  FNext->OnClick = [this](TAppBaseButton*) { ScrollTabs(160); };

  pnlTableBoard = NewPanel(this, 0xE2E8F0);
  pnlTableBoardHeader = NewPanel(pnlTableBoard, 0xFFFFFF);
  lblTables = NewText(pnlTableBoardHeader, 14, true, 0x1F2937);
  lblTableHint = NewText(pnlTableBoardHeader, 9, false, 0x6B7280);
  btnAddTable = new TAppTileButton(pnlTableBoardHeader);
  btnAddTable->setObjectName("btnAddTable");
  btnEditTable = new TAppTileButton(pnlTableBoardHeader);
  btnEditTable->setObjectName("btnEditTable");
  btnDeleteTable = new TAppTileButton(pnlTableBoardHeader);
  btnDeleteTable->setObjectName("btnDeleteTable");
  FAutoArrange = new TAppTileButton(pnlTableBoardHeader);
  FAutoArrange->setObjectName("btnAutoArrange");
  StylePrimary(btnAddTable);
  StyleNeutral(btnEditTable);
  StyleDanger(btnDeleteTable);
  StyleNeutral(FAutoArrange);
  btnAddTable->OnClick = [this](TAppBaseButton*) { btnAddTableClick(); };
  btnEditTable->OnClick = [this](TAppBaseButton*) { btnEditTableClick(); };
  btnDeleteTable->OnClick = [this](TAppBaseButton*) { btnDeleteTableClick(); };
  FAutoArrange->OnClick = [this](TAppBaseButton*) { AutoArrange(); };

  sbxTableBoard = new QScrollArea(pnlTableBoard);
  sbxTableBoard->setObjectName("sbxTableBoard");
  sbxTableBoard->setFrameShape(QFrame::NoFrame);
  sbxTableBoard->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area must not resize the canvas, because RefreshBoard sets its size from the number
  // of grid pages.
  sbxTableBoard->setWidgetResizable(false);
  FCanvas = new QWidget;
  FCanvas->setObjectName("boardCanvas");
  // The canvas is a plain QWidget, so eventFilter does its painting and mouse handling. Without
  // this filter neither the empty cells nor clicks on them would work.
  FCanvas->installEventFilter(this);
  sbxTableBoard->setWidget(FCanvas);
  // The viewport is watched as well, since a vertical scroll bar coming or going changes its width
  // without any resize of the form.
  sbxTableBoard->viewport()->installEventFilter(this);
  FEmptyLabel = NewText(FCanvas, 11, false, 0x6B7280);
  FEmptyLabel->setAlignment(Qt::AlignCenter);
  FEmptyLabel->setWordWrap(true);
  // Lets clicks on the message pass through to the canvas beneath it.
  FEmptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

  ApplyLanguageStrings();
  FormResize();
}

// Ends a drag or resize still in progress. The child widgets these calls touch still exist here,
// because Qt deletes them only after this body has run.
TfrmTableManagement::~TfrmTableManagement() {
  EndMoveDrag();
  CancelResize();
}

// May run again at any time to change language. The header is rebuilt too, as its text is
// formatted, and the tabs are laid out again.
void TfrmTableManagement::ApplyLanguageStrings() {
  setWindowTitle(ToQ(UiTextTableManagementTitle()));
  FTitle->setText(ToQ(UiTextTableManagementTitle()));
  FHelp->SetCaption(QStringLiteral("?"));
  FHelp->setToolTip(ToQ(UiTextHelp()));
  lblLayouts->setText(ToQ(UiText("테이블 그룹", "Table Groups")));
  lblTableHint->setText(ToQ(UiText("끌어서 옮기기 · 모서리를 끌어 크기 · 빈 칸을 고른 뒤 [추가]",
                                   "Drag to move · drag corner to resize · select an empty cell, then [Add]")));
  FAutoArrange->SetCaption(ToQ(UiText("자동 정렬", "Auto Arrange")));
  for (TAppTileButton* b : {btnAddLayout, btnAddTable}) b->SetCaption(ToQ(UiTextAdd()));
  for (TAppTileButton* b : {btnEditLayout, btnEditTable}) b->SetCaption(ToQ(UiTextEdit()));
  for (TAppTileButton* b : {btnDeleteLayout, btnDeleteTable}) b->SetCaption(ToQ(UiTextDelete()));
  FPrev->setToolTip(ToQ(UiText("이전 테이블 그룹", "Previous table groups")));
  FNext->setToolTip(ToQ(UiText("다음 테이블 그룹", "Next table groups")));
  FEmptyLabel->setText(ToQ(UiText("등록된 테이블이 없습니다. 상단의 추가 버튼으로 테이블을 등록하세요.",
                                  "No tables have been added. Use the Add button above to create one.")));
  for (auto* tab : FTabs) tab->setToolTip(ToQ(UiTextDragToReorderGroups()));
  UpdateHeader();
  LayoutTabs();
}

void TfrmTableManagement::ReloadData() { ReloadLayouts(); }

// Gives an empty string when no group is selected, which ReloadLayouts and ReloadTables can pass
// on without a special case.
std::string TfrmTableManagement::SelectedLayoutId() const {
  return FSelectedLayout >= 0 ? FLayouts[static_cast<size_t>(FSelectedLayout)].LayoutId : std::string();
}

// Without a group the service normalises 0 x 0, so callers get a grid size in either case.
TTableGridSize TfrmTableManagement::CurrentGrid() const {
  if (FSelectedLayout < 0) return TTableGridLayout::NormalizeGridSize(0, 0);
  const auto& l = FLayouts[static_cast<size_t>(FSelectedLayout)];
  return TTableGridLayout::NormalizeGridSize(l.GridColumns, l.GridRows);
}

// Keeps the selection by id and not by index, since a reload can change order and count. An id
// that is no longer there falls back to the first group, and no groups at all give -1.
void TfrmTableManagement::ReloadLayouts(const std::string& keepLayoutId) {
  // Must be read before FLayouts is replaced, because SelectedLayoutId looks up the current index
  // in it.
  const std::string keep = keepLayoutId.empty() ? SelectedLayoutId() : keepLayoutId;
  FLayouts = FService->ListLayouts();
  FSelectedLayout = FLayouts.empty() ? -1 : 0;
  for (size_t i = 0; i < FLayouts.size(); ++i)
    if (SameTextAscii(FLayouts[i].LayoutId, keep)) FSelectedLayout = static_cast<int>(i);
  RebuildTabs();
  // With no group left there is nothing to ask the service for, so the board is emptied here
  // directly.
  if (FSelectedLayout < 0) {
    FTables.clear();
    FSelectedTable = -1;
    RebuildCards();
    UpdateButtonStates();
    return;
  }
  ReloadTables();
}

// Reloads the selected group's tables and drops the chosen empty cell, which may be occupied by
// now. The wanted table is the one passed in, else the one selected; if it is gone, the first
// table is selected.
void TfrmTableManagement::ReloadTables(const std::string& keepTableId) {
  FHasEmptyCell = false;
  if (FSelectedLayout < 0) {
    FTables.clear();
    FSelectedTable = -1;
  } else {
    // The old index is checked against the old list, and the id is copied out before that list is
    // replaced.
    const std::string keep =
        !keepTableId.empty() ? keepTableId
        : FSelectedTable >= 0 && FSelectedTable < static_cast<int>(FTables.size())
            ? FTables[static_cast<size_t>(FSelectedTable)].TableId
            : std::string();
    FTables = FService->ListTables(SelectedLayoutId());
    FSelectedTable = FTables.empty() ? -1 : 0;
    for (size_t i = 0; i < FTables.size(); ++i)
      if (FTables[i].TableId == keep) FSelectedTable = static_cast<int>(i);
  }
  RebuildCards();
  UpdateButtonStates();
}

void TfrmTableManagement::SelectLayout(int index) {
  FSelectedLayout = index;
  // Clearing the index keeps ReloadTables from searching for a table of the previous group, so the
  // new group opens with its first table selected.
  FSelectedTable = -1;
  RebuildTabs();
  ReloadTables();
}

// A table and an empty cell are not selected together: choosing a table drops the cell, and
// BoardMouseDown does the reverse.
void TfrmTableManagement::SelectTable(int index) {
  FSelectedTable = index;
  FHasEmptyCell = false;
  RebuildCards();
  UpdateButtonStates();
}

// Tabs are pooled: missing ones are created, surplus ones hidden and none deleted. A tab's
// handlers can therefore capture its fixed index, and a rebuild started from a tab's own mouse
// event does not destroy that tab.
void TfrmTableManagement::RebuildTabs() {
  while (FTabs.size() < FLayouts.size()) {
    auto* tab = new TDraggableCategoryButton(FTabStrip);
    const int index = static_cast<int>(FTabs.size());
    tab->setObjectName(QStringLiteral("tabLayout%1").arg(index));
    tab->setCursor(Qt::PointingHandCursor);
    tab->setFont(MakeUiFont(11, true));
    SetClassicTabColors(tab);
    tab->SetCornerRadius(10);
    tab->SetShadow(false);
    tab->SetActiveShadow(false);
    tab->OnMouseDown = [this, index](QMouseEvent* e) { TabMouseDown(index, e); };
    tab->OnMouseMove = [this, index](QMouseEvent* e) { TabMouseMove(index, e); };
    tab->OnMouseUp = [this, index](QMouseEvent* e) { TabMouseUp(index, e); };
    FTabs.push_back(tab);
  }
  for (size_t i = 0; i < FTabs.size(); ++i) {
    auto* tab = FTabs[i];
    if (i >= FLayouts.size()) {
      tab->hide();
      continue;
    }
    tab->SetCaption(ToQ(FLayouts[i].Name));
    tab->SetActive(static_cast<int>(i) == FSelectedLayout);
    tab->setToolTip(ToQ(UiTextDragToReorderGroups()));
    tab->show();
  }
  LayoutTabs();
  // Scroll just far enough to show the selected tab whole.
  if (FSelectedLayout >= 0) {
    // QRect::right() is the last pixel inside, hence the + 1. A tab at 300 with width 100 in a
    // strip 250 wide and not scrolled gives 400 > 250, so the strip scrolls by 150 and the tab
    // ends flush right.
    const QRect r = FTabs[static_cast<size_t>(FSelectedLayout)]->geometry();
    const int stripWidth = sbxLayoutButtons->width();
    if (r.left() < FTabScroll) ScrollTabs(r.left() - FTabScroll);
    else if (r.right() + 1 > FTabScroll + stripWidth) ScrollTabs(r.right() + 1 - FTabScroll - stripWidth);
  }
}

// Places the tabs side by side, then decides whether the arrows are needed. The width excludes the
// gap after the last tab: two tabs of 100 leave x at 216 and a content width of 208.
void TfrmTableManagement::LayoutTabs() {
  int x = 0;
  FTabContentWidth = 0;
  for (size_t i = 0; i < FTabs.size() && i < FLayouts.size(); ++i) {
    auto* tab = FTabs[i];
    tab->FitWidth(88, 22);
    tab->setGeometry(x, 4, tab->width(), 40);
    x += tab->width() + 8;
    FTabContentWidth = x - 8;
  }
  const int panelWidth = pnlGroupBar->width();
  const bool fits = FTabContentWidth <= panelWidth - 32;
  if (fits) {
    sbxLayoutButtons->setGeometry(16, 62, std::max(0, panelWidth - 32), 48);
    FTabScroll = 0;
  } else {
    // With arrows the strip starts at 60 and is 120 narrower than the panel. That leaves 8 pixels
    // to the left arrow, which ends at 52, and 8 to the right one, which starts at panel width -
    // 52.
    sbxLayoutButtons->setGeometry(60, 62, std::max(0, panelWidth - 32 - 88), 48);
  }
  // Scrolling is done by shifting the whole strip left inside its clipping parent. Each arrow
  // shows only while there is something further on its side.
  FTabStrip->setGeometry(-FTabScroll, 0, std::max(FTabContentWidth, sbxLayoutButtons->width()), 48);
  const int maxScroll = std::max(0, FTabContentWidth - sbxLayoutButtons->width());
  FPrev->setGeometry(16, 68, 36, 36);
  FNext->setGeometry(panelWidth - 52, 68, 36, 36);
  FPrev->setVisible(!fits && FTabScroll > 0);
  FNext->setVisible(!fits && FTabScroll < maxScroll);
}

void TfrmTableManagement::ScrollTabs(int delta) {
  // The lower bound of 0 also keeps the limits in order for std::clamp, whose behaviour is
  // undefined when the upper limit is below the lower.
  const int maxScroll = std::max(0, FTabContentWidth - sbxLayoutButtons->width());
  FTabScroll = std::clamp(FTabScroll + delta, 0, maxScroll);
  LayoutTabs();
}

// A press only remembers the tab and the point. Whether it becomes a click or a drag is settled by
// the movement before the release.
void TfrmTableManagement::TabMouseDown(int index, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  FTabDragIndex = index;
  FTabDragActive = false;
  FTabPress = event->position().toPoint();
}

void TfrmTableManagement::TabMouseMove(int index, QMouseEvent* event) {
  if (FTabDragIndex != index || FTabDragActive) return;
  const QPoint d = event->position().toPoint() - FTabPress;
  const int threshold = QApplication::startDragDistance();
  // Either axis is enough. With a start distance of 10, a move of 12 across and 3 down starts the
  // drag, and it stays one even if the pointer returns.
  if (std::abs(d.x()) >= threshold || std::abs(d.y()) >= threshold) FTabDragActive = true;
}

void TfrmTableManagement::TabMouseUp(int index, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || FTabDragIndex != index) return;
  const bool dragged = FTabDragActive;
  // The drag state is cleared before any action, because selecting or moving a group rebuilds the
  // tabs and may open a message box.
  FTabDragIndex = -1;
  FTabDragActive = false;
  if (!dragged) {
    SelectLayout(index);
    return;
  }
  // The implicit grab sends the release to the pressed tab: find the tab under it.
  const QPoint at = FTabs[static_cast<size_t>(index)]->mapTo(FTabStrip, event->position().toPoint());
  // Only visible tabs other than the dragged one count as targets. A drop on the tab itself or
  // beside the tabs changes nothing.
  for (size_t i = 0; i < FLayouts.size(); ++i)
    if (static_cast<int>(i) != index && FTabs[i]->isVisible() && FTabs[i]->geometry().contains(at)) {
      MoveLayout(index, static_cast<int>(i));
      return;
    }
}

// Takes the group out and puts it back so that it ends at index to in either direction. From A B C
// D, moving 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C. The sort orders are then
// renumbered 10, 20, 30, 40.
void TfrmTableManagement::MoveLayout(int from, int to) {
  const int count = static_cast<int>(FLayouts.size());
  if (from < 0 || to < 0 || from >= count || to >= count || from == to) return;
  const std::string selected = SelectedLayoutId();
  // The work is done on a copy, so FLayouts still matches the tabs if the save throws.
  std::vector<TTableLayoutInfo> reordered = FLayouts;
  const TTableLayoutInfo moved = reordered[static_cast<size_t>(from)];
  reordered.erase(reordered.begin() + from);
  reordered.insert(reordered.begin() + to, moved);
  for (size_t i = 0; i < reordered.size(); ++i) reordered[i].SortOrder = static_cast<int32_t>((i + 1) * 10);
  try {
    FService->SaveLayoutOrder(reordered);
  } catch (const std::exception& e) {
    LogLine(FormatSafe("TableManagement.MoveLayout failed from=%d to=%d selected=%s: %s",
                       {from, to, selected, std::string(e.what())}));
    // The reload comes before the message, so the tabs show the stored order while the warning is
    // open.
    ReloadLayouts(selected);
    Warn(UserErrorText(e));
    return;
  }
  // The tables are not reloaded, as the selected group stays the same. Only its index may have
  // moved, so it is found again by id.
  FLayouts = reordered;
  for (size_t i = 0; i < FLayouts.size(); ++i)
    if (FLayouts[i].LayoutId == selected) FSelectedLayout = static_cast<int>(i);
  RebuildTabs();
  UpdateButtonStates();
}

// Cards are pooled like the tabs, but they carry their index in Tag, which is set anew on each
// rebuild. The handlers read the tag when an event arrives and so address the current FTables
// entry.
void TfrmTableManagement::RebuildCards() {
  while (FCards.size() < FTables.size()) {
    auto* card = new TDraggableTableCard(FCanvas);
    card->setObjectName(QStringLiteral("cardTable%1").arg(FCards.size()));
    card->setCursor(Qt::PointingHandCursor);
    card->OnClick = [this](TAppTableCard* c) {
      // Skipped during a move or resize, where a rebuild would disturb the gesture, and for a card
      // that is already selected.
      if (!FMoveActive && !FResizing && c->Tag() != FSelectedTable) SelectTable(static_cast<int>(c->Tag()));
    };
    card->OnMouseDown = [this, card](QMouseEvent* e) { CardMouseDown(card, e); };
    card->OnMouseMove = [this, card](QMouseEvent* e) { CardMouseMove(card, e); };
    card->OnMouseUp = [this, card](QMouseEvent* e) { CardMouseUp(card, e); };
    card->OnDoubleClick = [this, card](QMouseEvent*) {
      // The double-clicked table is selected first, since the edit handler works on the selection.
      SelectTable(static_cast<int>(card->Tag()));
      btnEditTableClick();
    };
    FCards.push_back(card);
  }
  const QString hint = ToQ(UiText(
      "테이블을 끌어 원하는 칸에 놓으세요. 선택한 카드의 오른쪽 아래 모서리를 끌어 크기를 바꿉니다. 빈 칸을 누르고 "
      "[추가]를 누르면 그 자리에 테이블이 생깁니다.",
      "Drag a table to the cell you want. Drag the bottom-right corner of the selected card to resize. To add a "
      "table on an empty cell, select the cell and press [Add]."));
  for (size_t i = 0; i < FCards.size(); ++i) {
    auto* card = FCards[i];
    if (i >= FTables.size()) {
      card->hide();
      continue;
    }
    card->SetTag(static_cast<intptr_t>(i));
    card->SetTableId(FTables[i].TableId);
    card->SetTableName(FTables[i].TableName);
    card->SetHideStatus(true);
    card->SetSelected(static_cast<int>(i) == FSelectedTable);
    card->SetShowResizeGrip(true);
    card->setToolTip(hint);
    card->show();
  }
  // The cards get their positions here, after their tags and texts are set. The header follows
  // because it shows the table count.
  RefreshBoard();
  UpdateHeader();
}

// Derives everything geometric from FTables and the viewport width: placements, page count, card
// positions and canvas size. It reads nothing from the service, so it can run on every resize.
void TfrmTableManagement::RefreshBoard() {
  const int width = sbxTableBoard->viewport()->width();
  // A viewport this narrow is left alone, and FPlacements then keeps its earlier content. That is
  // why other methods check an index against its size before using it.
  if (width <= 40) return;
  FBoard.Grid = CurrentGrid();
  FBoard.Width = width;
  std::vector<TTableGridCell> cells;
  cells.reserve(FTables.size());
  for (const auto& t : FTables) cells.push_back(TableCellOf(t));
  // The grid functions take the highest index and not the count: three tables pass 2, none pass
  // -1.
  TTableGridLayout::BuildPlacements(FBoard.Grid, cells, static_cast<int32_t>(cells.size()) - 1, FPlacements);
  if (FSelectedLayout < 0) {
    FBoard.PageCount = 0;
  } else {
    FBoard.PageCount = TTableGridLayout::PageCount(FPlacements, static_cast<int32_t>(FPlacements.size()) - 1);
    // Looks for room for one more 1 x 1 table. If page 0 is the only page and is full, the free
    // cell lies on page 1, so the page count becomes 2 and the user has an empty page to drop on.
    const TTableGridCell free = TTableGridLayout::FindFirstFreeCell(
        FBoard.Grid, FPlacements, static_cast<int32_t>(FPlacements.size()) - 1, 1, 1);
    if (free.Col >= 0 && free.Page >= FBoard.PageCount) FBoard.PageCount = free.Page + 1;
  }
  for (size_t i = 0; i < FTables.size() && i < FPlacements.size(); ++i) {
    // The card being resized keeps the geometry that UpdateResizePreview gave it; placing it here
    // would snap it back to its stored size.
    if (FResizing && static_cast<int>(i) == FResizeIndex) continue;
    FCards[i]->setGeometry(ToQRect(FBoard.CellRect(TTableGridLayout::PlacementToCell(FPlacements[i]))));
  }
  // The canvas is at least as tall as the viewport, so it covers the whole visible area. Without a
  // group it is exactly that tall and nothing scrolls.
  const int height = std::max(sbxTableBoard->viewport()->height(), FBoard.ContentHeight());
  FCanvas->setGeometry(0, 0, width, FSelectedLayout < 0 ? sbxTableBoard->viewport()->height() : height);
  FCanvas->update();
  // The message is for the case without a group. A group that has no tables shows its free cells
  // with plus signs instead.
  const bool showEmpty = FSelectedLayout < 0 && FTables.empty();
  FEmptyLabel->setVisible(showEmpty);
  if (showEmpty)
    FEmptyLabel->setGeometry(20, std::max(20, (sbxTableBoard->viewport()->height() - 44) / 2), width - 40, 44);
}

void TfrmTableManagement::UpdateHeader() {
  // The count is taken from FTables, so this has to run after the tables are loaded; a group named
  // A with three tables reads "A · 3 tables".
  if (FSelectedLayout >= 0)
    lblTables->setText(ToQ(FormatSafe(UiText("%s · %d개 테이블", "%s · %d tables"),
                                      {FLayouts[static_cast<size_t>(FSelectedLayout)].Name,
                                       static_cast<int>(FTables.size())})));
  else
    lblTables->setText(ToQ(UiText("테이블", "Tables")));
}

void TfrmTableManagement::UpdateButtonStates() {
  const bool group = FSelectedLayout >= 0;
  const bool table = FSelectedTable >= 0;
  bool placed = false;
  // Auto arrange is offered once a table has a stored cell. If none has, clearing the placements
  // would change nothing.
  for (const auto& t : FTables) placed = placed || (t.GridCol >= 0 && t.GridRow >= 0);
  btnEditLayout->setEnabled(group);
  btnDeleteLayout->setEnabled(group);
  btnAddTable->setEnabled(group);
  // The add button has a filled blue face, so its disabled state is also shown by changing face
  // and border colours.
  btnAddTable->SetBaseColor(group ? 0x3B82F6 : 0xFAFAFA);
  btnAddTable->SetBorderColor(group ? 0x3B82F6 : 0xCBD5E1);
  btnEditTable->setEnabled(table);
  btnDeleteTable->setEnabled(table);
  FAutoArrange->setEnabled(placed);
}

void TfrmTableManagement::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  FormResize();
}

// Recomputes all positions from the current size, with std::max keeping widths and heights from
// going negative in a small window. Buttons are placed from the right edge: 102 wide at steps of
// 110, they leave gaps of 8 and end 16 before the edge.
void TfrmTableManagement::FormResize() {
  LayoutDialogBar(FBar, FBackButton, FTitle, {FHelp});
  const int top = DialogBarContentTop(FBar);
  const int w = std::max(0, width() - 48);
  pnlGroupBar->setGeometry(24, top, w, 126);
  lblLayouts->setGeometry(16, 15, std::max(80, w - 338 - 16 - 16), 22);
  btnAddLayout->setGeometry(w - 338, 10, 102, 35);
  btnEditLayout->setGeometry(w - 228, 10, 102, 35);
  btnDeleteLayout->setGeometry(w - 118, 10, 102, 35);
  FDivider->setGeometry(16, 54, std::max(0, w - 32), 1);
  LayoutTabs();
  const int boardTop = top + 138;
  pnlTableBoard->setGeometry(24, boardTop, w, std::max(0, height() - 24 - boardTop));
  const int hw = std::max(0, w - 32);
  pnlTableBoardHeader->setGeometry(16, 10, hw, 64);
  lblTables->setGeometry(24, 10, std::max(80, hw - 478 - 32), 24);
  lblTableHint->setGeometry(24, 34, std::max(80, hw - 478 - 32), 18);
  // This button is 132 wide and ends at hw - 346, again 8 before the add button.
  FAutoArrange->setGeometry(hw - 478, 10, 132, 35);
  btnAddTable->setGeometry(hw - 338, 10, 102, 35);
  btnEditTable->setGeometry(hw - 228, 10, 102, 35);
  btnDeleteTable->setGeometry(hw - 118, 10, 102, 35);
  sbxTableBoard->setGeometry(16, 10 + 67, hw, std::max(0, pnlTableBoard->height() - 77 - 16));
  // Comes last, because it reads the viewport width that the geometry just set produces.
  RefreshBoard();
}

// Returning true ends the event here, so the canvas does not handle it a second time. A viewport
// resize only triggers a refresh and then goes on to normal handling.
bool TfrmTableManagement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FCanvas) {
    if (event->type() == QEvent::Paint) {
      PaintBoard(FCanvas);
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      BoardMouseDown(static_cast<QMouseEvent*>(event));
      return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      // Qt delivers a first press before the double click, so BoardMouseDown has already chosen
      // the free cell under the pointer when this runs.
      if (FHasEmptyCell) btnAddTableClick();
      return true;
    }
  } else if (watched == sbxTableBoard->viewport() && event->type() == QEvent::Resize) {
    RefreshBoard();
  }
  return TAppPanel::eventFilter(watched, event);
}

// Selects a free cell as the place for the next added table. Clicks outside any cell or on an
// occupied one leave the selection as it is.
void TfrmTableManagement::BoardMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || FSelectedLayout < 0) return;
  const QPoint at = event->position().toPoint();
  TTableGridCell cell;
  if (!FBoard.HitTestCell(at.x(), at.y(), cell)) return;
  if (!TTableGridLayout::IsCellFree(FPlacements, static_cast<int32_t>(FPlacements.size()) - 1, cell, -1)) return;
  FEmptyCell = cell;
  FHasEmptyCell = true;
  // Dropping the table selection also disables the edit and delete buttons, which
  // UpdateButtonStates works out from it.
  FSelectedTable = -1;
  RebuildCards();
  FHasEmptyCell = true;
  UpdateButtonStates();
}

// Draws the page labels and the free cells. The cards are child widgets of the canvas, so they
// appear on top of this.
void TfrmTableManagement::PaintBoard(QWidget* canvas) {
  QPainter p(canvas);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(canvas->rect(), Qt::white);
  QFont label = MakeUiFont(9, true);
  QFont plus = MakeUiFont(16, false);
  label.setFamily("Segoe UI");
  plus.setFamily("Segoe UI");
  const int32_t high = static_cast<int32_t>(FPlacements.size()) - 1;
  for (int32_t page = 0; page < FBoard.PageCount; ++page) {
    if (FBoard.PageCount > 1) {
      p.setFont(label);
      p.setPen(ToQColor(0x6B7280));
      // drawText takes the baseline, so the font's ascent is added to put the top of the label 8
      // pixels into its page. Labels appear only when there is more than one page.
      p.drawText(20, (FBoard.PageHeight() + 28) * page + 8 + QFontMetrics(label).ascent(),
                 ToQ(FormatSafe(UiText("%d쪽", "Page %d"), {page + 1})));
    }
    for (int32_t row = 0; row < FBoard.Grid.Rows; ++row)
      for (int32_t col = 0; col < FBoard.Grid.Columns; ++col) {
        const TTableGridCell cell{page, col, row, 1, 1};
        // Occupied cells are skipped, including those covered by a table that spans several cells.
        // The chosen free cell gets a solid blue frame of 2 pixels, the others a dashed grey one.
        if (!TTableGridLayout::IsCellFree(FPlacements, high, cell, -1)) continue;
        const bool selected = FHasEmptyCell && FEmptyCell.Page == page && FEmptyCell.Col == col &&
                              FEmptyCell.Row == row;
        const QRect r = ToQRect(FBoard.CellRect(cell));
        QPen pen(ToQColor(selected ? 0x3B82F6 : 0xCBD5E1), selected ? 2 : 1, selected ? Qt::SolidLine : Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, 16, 16);
        p.setFont(plus);
        p.setPen(ToQColor(selected ? 0x3B82F6 : 0x6B7280));
        p.drawText(r, Qt::AlignCenter, QStringLiteral("+"));
      }
  }
  // Drawn after the cells, so the resize outline lies over their dashed frames.
  if (FResizing && FResizeIndex >= 0) {
    p.setPen(QPen(ToQColor(0x3B82F6), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(ToQRect(FBoard.CellRect(FPreview)), 16, 16);
  }
}

void TfrmTableManagement::Warn(const std::string& text) {
  AppMessageBox(nullptr, text, UiTextNotice(), MB_OK | MB_ICONWARNING);
}

bool TfrmTableManagement::Ask(const std::string& text, const std::string& caption) {
  // Closing the box or answering no both give false, so callers go ahead only on an explicit yes.
  return AppMessageBox(nullptr, text, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Runs an action that may throw and turns a failure into a log entry and a message. The log text
// is built only after the failure, from variables the callers capture by reference, so it shows
// for example the name typed before the save failed. An action that returns early, as on a
// cancelled dialog, counts as success.
bool TfrmTableManagement::Guarded(const std::function<void()>& action,
                                  const std::function<std::string()>& logLine) {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    LogLine(logLine() + ": " + e.what());
    Warn(UserErrorText(e));
    return false;
  }
}

void TfrmTableManagement::btnAddLayoutClick() {
  // Declared outside the action so that the log function can still read it. It has no id yet,
  // which makes the dialog open as an add.
  TTableLayoutInfo layout;
  Guarded(
      [&] {
        layout.SortOrder = FService->GetNextLayoutSortOrder();
        TfrmTableLayoutEditDialog dialog(this);
        if (!dialog.Execute(layout)) return;
        const TTableLayoutInfo saved = FService->SaveLayout(layout);
        // The saved record carries the id, and passing it on selects the new group.
        ReloadLayouts(saved.LayoutId);
      },
      [&] { return FormatSafe("TableManagement.AddLayout failed name=%s", {layout.Name}); });
}

void TfrmTableManagement::btnEditLayoutClick() {
  if (FSelectedLayout < 0) {
    Warn(UiTextSelectTableGroupToEdit());
    return;
  }
  // The dialog edits a copy; a cancel or a failed save leaves the entry in FLayouts as it was.
  TTableLayoutInfo layout = FLayouts[static_cast<size_t>(FSelectedLayout)];
  Guarded(
      [&] {
        TfrmTableLayoutEditDialog dialog(this);
        if (!dialog.Execute(layout)) return;
        FService->SaveLayout(layout);
        ReloadLayouts(layout.LayoutId);
      },
      [&] { return FormatSafe("TableManagement.EditLayout failed id=%s name=%s", {layout.LayoutId, layout.Name}); });
}

void TfrmTableManagement::btnDeleteLayoutClick() {
  if (FSelectedLayout < 0) {
    Warn(UiTextSelectTableGroupToDelete());
    return;
  }
  const TTableLayoutInfo layout = FLayouts[static_cast<size_t>(FSelectedLayout)];
  if (!Ask(UiTextDeleteTableGroupPrompt(layout.Name), UiTextDeleteTableGroup())) return;
  Guarded(
      [&] {
        FService->DeleteLayout(layout.LayoutId);
        // With the index cleared, the reload does not look for the deleted id and selects the
        // first remaining group. If the delete throws, this line is not reached and the selection
        // stays.
        FSelectedLayout = -1;
        ReloadLayouts();
      },
      [&] {
        return FormatSafe("TableManagement.DeleteLayout failed id=%s name=%s", {layout.LayoutId, layout.Name});
      });
}

void TfrmTableManagement::btnAddTableClick() {
  if (FSelectedLayout < 0) {
    Warn(UiTextSelectGroupForNewTable());
    return;
  }
  // The chosen cell is copied before the dialog opens, so the new table goes where the user
  // clicked even if the board's selection changes meanwhile.
  const bool slot = FHasEmptyCell;
  const TTableGridCell cell = FEmptyCell;
  TTableInfo table;
  table.LayoutId = SelectedLayoutId();
  Guarded(
      [&] {
        table.TableName = FService->SuggestTableName(table.LayoutId);
        table.SortOrder = FService->GetNextTableSortOrder(table.LayoutId);
        // The grid size travels in the record, because the dialog builds its size boxes only when
        // it finds one there.
        const TTableGridSize grid = CurrentGrid();
        table.LayoutGridColumns = grid.Columns;
        table.LayoutGridRows = grid.Rows;
        TfrmTableEditDialog dialog(this);
        dialog.NameRefusal = [this](const std::string& name) { return FService->TableNameRefusal(name, {}); };
        if (!dialog.Execute(table)) return;
        // With a chosen cell the table goes to that cell; otherwise the call passes no position at
        // all.
        const TTableInfo added =
            slot ? FService->AddTableAtCell(table.LayoutId, table.TableName, table.GridColSpan, table.GridRowSpan,
                                            cell, table.SortOrder)
                 : FService->AddTable(table.LayoutId, table.TableName, table.GridColSpan, table.GridRowSpan,
                                      table.SortOrder);
        ReloadTables(added.TableId);
      },
      [&] {
        return FormatSafe("TableManagement.AddTable failed layout=%s name=%s slot=%s",
                          {table.LayoutId, table.TableName, std::string(slot ? "True" : "False")});
      });
}

void TfrmTableManagement::btnEditTableClick() {
  if (FSelectedTable < 0) {
    Warn(UiTextSelectTableToEdit());
    return;
  }
  TTableInfo table = FTables[static_cast<size_t>(FSelectedTable)];
  Guarded(
      [&] {
        const TTableGridSize grid = CurrentGrid();
        table.LayoutGridColumns = grid.Columns;
        table.LayoutGridRows = grid.Rows;
        TfrmTableEditDialog dialog(this);
        const std::string tableId = table.TableId;
        // The table's own id goes along with the name, unlike on an add, where there is no id to
        // pass yet.
        dialog.NameRefusal = [this, tableId](const std::string& name) {
          return FService->TableNameRefusal(name, tableId);
        };
        if (!dialog.Execute(table)) return;
        FService->SaveTable(table);
        ReloadTables(table.TableId);
      },
      [&] { return FormatSafe("TableManagement.EditTable failed id=%s name=%s", {table.TableId, table.TableName}); });
}

void TfrmTableManagement::btnDeleteTableClick() {
  if (FSelectedTable < 0) {
    Warn(UiTextSelectTableToDelete());
    return;
  }
  // A copy, because the reload replaces FTables while the name and id may still be needed for the
  // log.
  const TTableInfo table = FTables[static_cast<size_t>(FSelectedTable)];
  if (!Ask(UiTextDeleteTablePrompt(table.TableName), UiTextDeleteTable())) return;
  Guarded(
      [&] {
        FService->DeleteTable(table.TableId);
        FSelectedTable = -1;
        ReloadTables();
      },
      [&] {
        return FormatSafe("TableManagement.DeleteTable failed id=%s name=%s layout=%s",
                          {table.TableId, table.TableName, table.LayoutId});
      });
}

void TfrmTableManagement::AutoArrange() {
  if (FSelectedLayout < 0) return;
  if (!Ask(UiText("이 그룹의 테이블을 순서대로 다시 채웁니다. 비워 둔 칸은 없어집니다. 계속하시겠습니까?",
                  "The tables of this group are placed in order again and the empty cells are removed. Continue?"),
           UiText("자동 정렬", "Auto Arrange")))
    return;
  const std::string layoutId = SelectedLayoutId();
  Guarded(
      [&] {
        // Only the stored positions are cleared. The reload then reads tables without a cell, and
        // BuildPlacements in RefreshBoard fills the grid with them again.
        FService->ClearLayoutPlacements(layoutId);
        ReloadTables();
      },
      [&] { return FormatSafe("TableManagement.AutoArrange failed layout=%s", {layoutId}); });
}

// ---- dragging and resizing ----

void TfrmTableManagement::CardMouseDown(TDraggableTableCard* card, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int index = static_cast<int>(card->Tag());
  if (index < 0 || index >= static_cast<int>(FTables.size())) return;
  const QPoint at = event->position().toPoint();
  // The corner grip starts a resize; a press anywhere else on the card arms a move. Either way the
  // previous gesture is ended first, so the two states do not overlap.
  if (card->IsInResizeGrip(at.x(), at.y())) {
    EndMoveDrag();
    CancelResize();
    // Selecting comes before the resize state is set, because it rebuilds the cards and recomputes
    // FPlacements. The index is checked against the fresh placements right after.
    SelectTable(index);
    if (index >= static_cast<int>(FPlacements.size())) return;
    FResizing = true;
    FResizeIndex = index;
    FPreview = TTableGridLayout::PlacementToCell(FPlacements[static_cast<size_t>(index)]);
    // The starting spans are kept so that CommitTableResize can tell a real change from a release
    // at the old size.
    FStartColSpan = FPreview.ColSpan;
    FStartRowSpan = FPreview.RowSpan;
    card->setCursor(Qt::SizeFDiagCursor);
    return;
  }
  CancelResize();
  EndMoveDrag();
  if (index != FSelectedTable) SelectTable(index);
  // Armed means pressed but not yet moved far enough. FPress is relative to the card and later
  // serves as the grab point of the drag picture.
  FMoveArmed = true;
  FMoveActive = false;
  FMoveIndex = index;
  FPress = at;
}

void TfrmTableManagement::CardMouseMove(TDraggableTableCard* card, QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int index = static_cast<int>(card->Tag());
  if (!FResizing) {
    if (FMoveArmed && !FMoveActive && index == FMoveIndex) {
      const int threshold = QApplication::startDragDistance();
      // Both axes must stay below the threshold for the press to remain a click; passing it on one
      // of them starts the move.
      if (std::abs(at.x() - FPress.x()) < threshold && std::abs(at.y() - FPress.y()) < threshold) return;
      FMoveActive = true;
      FMoveArmed = false;
      ShowDragGhost(card);
    }
    if (FMoveActive && index == FMoveIndex) {
      int left = 0, top = 0;
      // The event position is relative to the card, so the card's own position is added to get
      // canvas coordinates. The card stays in place during a move, and only the picture follows
      // the pointer.
      FDrag.Move(FBoard, FPlacements, index, card->x() + at.x(), card->y() + at.y(), left, top);
      if (FGhost && FGhost->isVisible()) {
        FGhost->move(left, top);
        FGhost->raise();
      }
    }
    return;
  }
  if (index == FResizeIndex) UpdateResizePreview(QPoint(card->x() + at.x(), card->y() + at.y()));
}

// The state decides what the release means: finish a resize, finish a move, or just disarm after a
// plain click.
void TfrmTableManagement::CardMouseUp(TDraggableTableCard* card, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (FResizing) {
    CommitTableResize();
  } else if (FMoveActive) {
    CommitTableMove(card, event->position().toPoint());
  } else if (FMoveArmed) {
    EndMoveDrag();
  }
}

void TfrmTableManagement::ShowDragGhost(TDraggableTableCard* card) {
  // The grab point and size are handed over before the size test, so a drag works even when the
  // card is too small for a picture.
  FDrag.Show(FPress.x(), FPress.y(), card->width(), card->height());
  if (card->width() <= 7 || card->height() <= 7) return;
  // Created at the first drag and kept for later ones. It ignores the mouse, so it does not get in
  // the way of the pointer above the board.
  if (!FGhost) {
    FGhost = new QLabel(FCanvas);
    FGhost->setObjectName("dragGhost");
    FGhost->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QImage cardImage(card->size(), QImage::Format_ARGB32);
  cardImage.fill(ToQColor(0xE2E8F0));
  // DrawChildren leaves out the window background, so areas the card does not paint keep the fill
  // colour set above.
  card->render(&cardImage, QPoint(), QRegion(), QWidget::DrawChildren);
  {
    // The inner block ends the painter before the image is read below; the same goes for the
    // second one.
    QPainter tint(&cardImage);
    tint.fillRect(cardImage.rect(), QColor(0x3B, 0x82, 0xF6, 100));
    tint.setPen(QPen(QColor(0x25, 0x63, 0xEB, 230), 2));
    tint.drawRect(cardImage.rect().adjusted(1, 1, -1, -1));
  }
  FGhostImage = QImage(card->size(), QImage::Format_ARGB32);
  FGhostImage.fill(ToQColor(0xE2E8F0));
  {
    QPainter back(&FGhostImage);
    // The tinted picture is mixed at about 61 percent into an opaque fill, which gives a faded
    // look without a see-through pixmap.
    back.setOpacity(155.0 / 255.0);
    back.drawImage(0, 0, cardImage);
  }
  static_cast<QLabel*>(FGhost)->setPixmap(QPixmap::fromImage(FGhostImage));
  FGhost->setGeometry(card->geometry());
  FGhost->show();
  FGhost->raise();
  FGhost->update();
}

void TfrmTableManagement::HideDragGhost() {
  if (FGhost) FGhost->hide();
  FGhostImage = QImage();
}

// Can be called when no drag is running: the flags are then already clear, and hiding the picture
// again changes nothing.
void TfrmTableManagement::EndMoveDrag() {
  if ((FMoveArmed || FMoveActive) && FMoveIndex >= 0 && FMoveIndex < static_cast<int>(FCards.size()))
    FCards[static_cast<size_t>(FMoveIndex)]->setCursor(Qt::PointingHandCursor);
  FMoveArmed = false;
  FMoveActive = false;
  FMoveIndex = -1;
  HideDragGhost();
}

void TfrmTableManagement::CommitTableMove(TDraggableTableCard* card, QPoint at) {
  const int index = static_cast<int>(card->Tag());
  // The target is worked out first, while the index and placements still belong to this drag. The
  // state is cleared next, before the service call and any message box.
  const TTableSnapTarget target = FDrag.Commit(FBoard, FPlacements, index, card->x() + at.x(), card->y() + at.y());
  card->setCursor(Qt::PointingHandCursor);
  FMoveArmed = false;
  FMoveActive = false;
  FMoveIndex = -1;
  HideDragGhost();
  if (index < 0 || index >= static_cast<int>(FTables.size()) || FSelectedLayout < 0 || !target.HasTarget) return;
  if (index < static_cast<int>(FPlacements.size())) {
    const auto& p = FPlacements[static_cast<size_t>(index)];
    const TTableInfo& stored = FTables[static_cast<size_t>(index)];
    // A drop on the table's current cell is ignored only if that cell is also the stored one. A
    // table that was placed automatically has no stored column, so dropping it where it already
    // appears does save the position.
    const bool storedHere = stored.GridCol >= 0 && stored.GridPage == p.Page && stored.GridCol == p.Col &&
                            stored.GridRow == p.Row;
    if (storedHere && p.Page == target.Cell.Page && p.Col == target.Cell.Col && p.Row == target.Cell.Row) {
      RefreshBoard();
      return;
    }
  }
  const std::string layoutId = SelectedLayoutId();
  const std::string tableId = FTables[static_cast<size_t>(index)].TableId;
  try {
    FService->MoveTable(layoutId, tableId, target.Cell);
    ReloadTables(tableId);
  } catch (const std::exception& e) {
    LogLine(FormatSafe("TableManagement.CommitTableMove failed layout=%s table=%s cell=%d,%d,%d hit=%s: %s",
                       {layoutId, tableId, target.Cell.Page, target.Cell.Col, target.Cell.Row, target.Kind,
                        std::string(e.what())}));
    // The board is reloaded before the warning, so the card is already back at its stored place
    // when the message opens.
    ReloadTables(tableId);
    Warn(UserErrorText(e));
  }
}

void TfrmTableManagement::UpdateResizePreview(QPoint boardPoint) {
  if (!FResizing || FResizeIndex < 0 || FResizeIndex >= static_cast<int>(FPlacements.size())) return;
  const TTableGridCell next = TTableBoardDrag::ResizePreview(FBoard, FPlacements, FResizeIndex, boardPoint.x(),
                                                             boardPoint.y(), FStartColSpan, FStartRowSpan);
  // The pointer moves by pixels but the size by whole cells, so most moves change nothing and end
  // here. A change is shown on the card and canvas only and is saved on release.
  if (next.ColSpan == FPreview.ColSpan && next.RowSpan == FPreview.RowSpan) return;
  FPreview = next;
  FCards[static_cast<size_t>(FResizeIndex)]->setGeometry(ToQRect(FBoard.CellRect(FPreview)));
  FCanvas->update();
}

void TfrmTableManagement::CommitTableResize() {
  if (!FResizing || FResizeIndex < 0 || FResizeIndex >= static_cast<int>(FTables.size()) || FSelectedLayout < 0) {
    CancelResize();
    return;
  }
  FCards[static_cast<size_t>(FResizeIndex)]->setCursor(Qt::PointingHandCursor);
  // Cleared before RefreshBoard or a reload runs, because RefreshBoard skips the card that is
  // being resized and it would keep its preview size.
  FResizing = false;
  const int index = FResizeIndex;
  FResizeIndex = -1;
  // A release at the starting size writes nothing to the service and only puts the card back in
  // its cell.
  if (FPreview.ColSpan == FStartColSpan && FPreview.RowSpan == FStartRowSpan) {
    RefreshBoard();
    return;
  }
  const std::string layoutId = SelectedLayoutId();
  const std::string tableId = FTables[static_cast<size_t>(index)].TableId;
  try {
    FService->ResizeTable(layoutId, tableId, FPreview.ColSpan, FPreview.RowSpan);
    ReloadTables(tableId);
  } catch (const std::exception& e) {
    LogLine(FormatSafe("TableManagement.CommitTableResize failed layout=%s table=%s span=%dx%d: %s",
                       {layoutId, tableId, FPreview.ColSpan, FPreview.RowSpan, std::string(e.what())}));
    ReloadTables(tableId);
    Warn(UserErrorText(e));
  }
}

void TfrmTableManagement::CancelResize() {
  if (FResizing && FResizeIndex >= 0 && FResizeIndex < static_cast<int>(FCards.size()))
    FCards[static_cast<size_t>(FResizeIndex)]->setCursor(Qt::PointingHandCursor);
  // Remembered because the flags must be cleared before RefreshBoard, which then returns the card
  // to its stored size. Without a running resize the call does no redraw.
  const bool was = FResizing;
  FResizing = false;
  FResizeIndex = -1;
  if (was) {
    FCanvas->update();
    RefreshBoard();
  }
}

}  // namespace varnel
