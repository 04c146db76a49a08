/*
 * Shows the store's categories as a strip of tabs, the menus under the chosen tab in a grid and
 * the selected menu's options beside it, and lets the user add, edit and delete categories and
 * menus. LoadCatalog reads both lists from the catalog service; the active tab and the search text
 * then narrow FMenus to FVisibleMenus, and the current grid row decides which options are loaded.
 * The grid model, its delegate and the selection all use row numbers of FVisibleMenus, so a change
 * to that vector must be followed by a model reset. Dialogs store through their OnSave callback
 * while still open, and after a stored change the catalog is read again instead of being patched
 * in memory.
 */
#include "menu/screens/untMenuManagement.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>

#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "coupons/MenuBarcodeService.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "menu/MenuCatalogExportService.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/MenuManagementModel.h"
#include "menu/screens/MenuDialogKit.h"
#include "menu/screens/untCategoryEditDialog.h"
#include "menu/screens/untMenuEditDialog.h"
#include "printing/OrderPrintSettingsService.h"
#include "ui/AppForm.h"
#include "ui/AppMenuCustomImages.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/PaintingKit.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

using TModel = TMenuManagementModel;

// Holds the 45 px header from 10 to 55 and the 48 px tab strip from 61 to 109, which leaves 16 px
// below.
constexpr int kCategoryCardHeight = 125;
constexpr int kMenuPaneWidth = 620;
// The widths add up to 572. In a pane of the full 620 px the stretched last column takes up the
// other 48, less any scroll bar.
constexpr int kColumnWidths[4] = {118, 250, 112, 92};
constexpr int kOptionRow = 38;
// Group rows carry kCountRole and item rows carry kPriceRole, so TOptionListDelegate reads only
// the one that fits its mode.
constexpr int kCountRole = Qt::UserRole + 1;
constexpr int kPriceRole = Qt::UserRole + 2;
constexpr int kMinPricePoints = 8;  // an amount is made this small before it is shortened

QColor Hex(TColor c) { return ToQColor(c); }

const char* BoolText(bool value) { return value ? "True" : "False"; }

// The pill colours of a status text.
void PillColours(const QString& text, QColor& fill, QColor& ink) {
  // The colours are chosen by the displayed text in the current language, so the status wording
  // must match these strings. A text that is neither an error nor "Selling" gets the red pair.
  const bool error = text.contains(ToQ(UiText("오류", "Error"))) || text == ToQ(UiText("동기화 오류", "Sync Error"));
  if (error) {
    fill = Hex(0xFFF1DD);
    ink = Hex(0xC9691F);
  } else if (text == ToQ(UiText("판매중", "Selling"))) {
    fill = Hex(0xDCFCE7);
    ink = Hex(0x16A34A);
  } else {
    fill = Hex(0xFEE2E2);
    ink = Hex(0xDC2626);
  }
}

// Paints the grid cell by cell but takes selection and hover from the screen's row numbers instead
// of the cell's own state, so that all four cells of a row change colour together.
class TMenuGridDelegate : public QStyledItemDelegate {
 public:
  TMenuGridDelegate(TfrmMenuManagement* screen) : QStyledItemDelegate(screen), FScreen(screen) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    const QRect r = option.rect;
    const int row = index.row();
    // The model reports one row even when there are no menus. That row has no entry in
    // FVisibleMenus and is painted as plain white.
    const bool data = row < static_cast<int>(FScreen->VisibleMenus().size());
    const bool selected = data && FScreen->CurrentGridRow() == row;
    QColor back = Qt::white;
    if (data && selected) back = Hex(0xF0F5FF);
    else if (data && FScreen->HoverRow() == row) back = Hex(0xF9F9FB);
    p->fillRect(r, back);
    if (!data) {
      p->restore();
      return;
    }
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Hex(0xE5E7EB));
    // The accent belongs to the row's left edge, so only the first column draws it.
    if (selected && index.column() == 0) p->fillRect(QRect(r.left(), r.top(), 3, r.height()), Hex(0x3B82F6));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() == 3) {
      QFont f = MakeUiFont(9, true);
      p->setFont(f);
      // The pill follows its text with 12 px on each side but is at least 56 wide: a text of 40 px
      // gives 64, one of 20 px gives 56.
      const int w = std::max(56, QFontMetrics(f).horizontalAdvance(text) + 24);
      const QRect pill(r.center().x() - w / 2, r.center().y() - 12, w, 24);
      QColor fill, ink;
      PillColours(text, fill, ink);
      p->setRenderHint(QPainter::Antialiasing);
      QPainterPath path;
      path.addRoundedRect(pill, 12, 12);
      p->fillPath(path, fill);
      p->setPen(ink);
      p->drawText(pill, Qt::AlignCenter, text);
    } else if (index.column() == 2) {
      // An amount too wide for the cell keeps its first digits.
      p->setPen(Hex(0x3B82F6));
      DrawFittedLine(*p, r.adjusted(12, 0, -12, 0), text, Qt::AlignVCenter | Qt::AlignRight, 10, kMinPricePoints, true);
    } else {
      QFont f = MakeUiFont(10, false);
      p->setFont(f);
      p->setPen(Hex(0x1E293B));
      const QRect t = r.adjusted(12, 0, -12, 0);
      p->drawText(t, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(text, Qt::ElideRight, t.width()));
    }
    p->restore();
  }

 private:
  TfrmMenuManagement* FScreen;
};

// Rows of the option lists: a rounded fill and a blue accent when selected;
// groups show their item count in a pill, items their price on the right.
class TOptionListDelegate : public QStyledItemDelegate {
 public:
  TOptionListDelegate(QObject* parent, bool groups) : QStyledItemDelegate(parent), FGroups(groups) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), kOptionRow);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    p->fillRect(r, Qt::white);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
      QPainterPath path;
      path.addRoundedRect(QRectF(r.adjusted(4, 3, -4, -3)), 8, 8);
      p->fillPath(path, Hex(0xEFF6FF));
      p->fillRect(QRect(r.left() + 4, r.top() + 3, 3, r.height() - 6), Hex(0x3B82F6));
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    QRect t = r.adjusted(16, 0, -12, 0);
    if (FGroups) {
      // The count pill is measured first because the name gets what is left. A count 8 px wide
      // makes a pill of 24, and the name is elided 8 px before it.
      const QString count = index.data(kCountRole).toString();
      QFont small = MakeUiFont(9, true);
      const int w = QFontMetrics(small).horizontalAdvance(count) + 16;
      const QRect pill(t.right() - w, r.center().y() - 11, w, 22);
      QPainterPath path;
      path.addRoundedRect(QRectF(pill), 8, 8);
      p->fillPath(path, Hex(0xFAFAFA));
      p->setFont(small);
      p->setPen(Hex(0x6B7280));
      p->drawText(pill, Qt::AlignCenter, count);
      t.setRight(pill.left() - 8);
      QFont f = MakeUiFont(11, true);
      p->setFont(f);
      p->setPen(Hex(0x1F2937));
      p->drawText(t, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(text, Qt::ElideRight, t.width()));
    } else {
      const QString price = index.data(kPriceRole).toString();
      // The price is drawn before the name, since the space it really takes decides where the name
      // must end.
      p->setPen(Hex(0x3B82F6));
      const TFittedLine shown =
          DrawFittedLine(*p, t, price, Qt::AlignVCenter | Qt::AlignRight, 10, kMinPricePoints, selected);
      // Measured on the text as drawn, which may be shortened, and with the painter's font as it
      // stands after the price. It must therefore come before the next setFont.
      t.setRight(t.right() - QFontMetrics(p->font()).horizontalAdvance(shown.Shown) - 12);
      const QFont f = MakeUiFont(10, selected);
      p->setFont(f);
      p->setPen(Hex(0x1F2937));
      p->drawText(t, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(text, Qt::ElideRight, t.width()));
    }
    p->restore();
  }

 private:
  bool FGroups;
};

constexpr int kIconInactive = 13;

// The tab's state, and the hidden-category mark in the colour that reads on it.
void SetTabActive(TAppCategoryButton* tab, bool active) {
  tab->SetActive(active);
  // The property has to be set before this call. Tab buttons are reused for other categories, so a
  // tab that needs no mark has its old icon removed.
  if (!tab->property("inactiveCategory").toBool()) {
    tab->SetImages(nullptr);
    tab->SetImageIndex(-1);
    return;
  }
  tab->SetImages(active ? UiAssets().GetDarkIconsWhite() : UiAssets().DarkIcons);
  tab->SetImageIndex(kIconInactive);
  tab->SetIconSpacing(4);
}

QLabel* CardTitle(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  // The product title contains the category name, which must be shown as typed even when it looks
  // like markup.
  l->setTextFormat(Qt::PlainText);
  l->setFont(MakeUiFont(14, true));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Hex(0x1E293B));
  l->setPalette(p);
  return l;
}

// Style 0 is primary, 1 is normal and any other value is danger. LayoutScreen places these buttons
// with the same 102 by 35 size and would have to change along with it.
TAppTileButton* CardButton(QWidget* parent, const char* name, int style, std::function<void()> click) {
  auto* b = new TAppTileButton(parent);
  b->setObjectName(name);
  b->setFont(MakeUiFont(10, true));
  b->resize(102, 35);
  if (style == 0) ApplyMenuPrimaryStyle(b);
  else if (style == 1) ApplyMenuNormalStyle(b);
  else ApplyMenuDangerStyle(b);
  b->OnClick = [click](TAppBaseButton*) { click(); };
  return b;
}

QListWidget* OptionList(QWidget* parent, const char* name, bool groups) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  l->setFrameShape(QFrame::NoFrame);
  l->setItemDelegate(new TOptionListDelegate(l, groups));
  l->setUniformItemSizes(true);
  return l;
}

}  // namespace

// The grid's rows straight from VisibleMenus: cells are made when drawn, so
// filling the grid costs nothing per menu.
class TfrmMenuManagement::TGridModel : public QAbstractTableModel {
 public:
  explicit TGridModel(TfrmMenuManagement* screen) : QAbstractTableModel(screen), FScreen(screen) {}
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // At least one row is reported, so an empty result still has a row in the grid; CellText
    // returns an empty string for it and the delegate leaves it blank. A valid parent means a
    // child of a cell, and a table has none.
    return parent.isValid() ? 0 : std::max(1, static_cast<int>(FScreen->FVisibleMenus.size()));
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return QVariant();
    return ToQ(FScreen->CellText(index.row(), index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section > 3) return QVariant();
    // The headings line up with what the delegate paints below them: prices at the right, the
    // status pill centred, the rest at the left.
    if (role == Qt::TextAlignmentRole)
      return QVariant::fromValue(section == 2   ? Qt::AlignRight | Qt::AlignVCenter
                                 : section == 3 ? Qt::AlignCenter
                                                : Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return QVariant();
    static const char* const ko[4] = {"분류", "메뉴명", "가격", "상태"};
    static const char* const en[4] = {"Category", "Menu Name", "Price", "Status"};
    return ToQ(UiText(ko[section], en[section]));
  }
  // Called after FVisibleMenus has been refilled. A reset makes the view drop its current index as
  // well, so FillMenuGrid has to set a row afterwards.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  // The titles are looked up when they are drawn, so a change of language needs no more than this
  // signal.
  void Retitle() { emit headerDataChanged(Qt::Horizontal, 0, 3); }

 private:
  TfrmMenuManagement* FScreen;
};

TfrmMenuManagement::TfrmMenuManagement(QWidget* owner)
    : TAppPanel(owner), FCatalog(std::make_unique<TMenuCatalogService>()) {
  setObjectName("frmMenuManagement");
  SetColor(0xF8F8FC);
  // The order counts: the controls must exist before they get captions and places, and the catalog
  // comes last because building the tabs measures the strip. FMenus and FCategories are still
  // empty while the captions are set, so that step builds no tabs yet.
  BuildUi();
  ApplyLanguageStrings();
  // Both conditions must hold for these buttons to be enabled: this is the master terminal and its
  // role is not Sub. They are read once, when the screen is built.
  const bool canEdit =
      TStoreContextService::IsMasterTerminal() && TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
  for (TAppTileButton* b : {btnAddCategory, btnEditCategory, btnDeleteCategory, btnAddMenu, btnEditMenu, btnDeleteMenu,
                            btnImportCsv, btnImportDelivery})
    b->setEnabled(canEdit);
  LayoutScreen();
  LoadCatalog();
}

TfrmMenuManagement::~TfrmMenuManagement() = default;

// Creates the controls and connects them; captions and positions come from ApplyLanguageStrings
// and LayoutScreen. The add, edit and delete buttons run through Guarded, so an exception from the
// catalog is reported there instead of escaping into Qt's event handling.
void TfrmMenuManagement::BuildUi() {
  CreateDialogBar(this, this, ToQ(UiTextMenuManagementTitle()), FTitle, FBack, FBar, [this] {
    if (OnBackRequested) OnBackRequested(this);
  });
  FBack->setObjectName("btnBack");
  BuildSyncButtons();
  BuildImportButtons();

  pnlCategory = new TAppRoundPanel(this);
  pnlCategory->setObjectName("pnlCategory");
  pnlCategory->SetColor(0xFFFFFF);
  pnlCategory->SetBorderColor(0xE5E7EB);
  pnlCategory->SetCornerRadius(14);
  lblCategoryTitle = CardTitle(pnlCategory, "lblCategoryTitle");
  btnAddCategory = CardButton(pnlCategory, "btnAddCategory", 0, [this] { Guarded("MenuManagement.AddCategory", [this] { AddCategory(); }); });
  btnEditCategory = CardButton(pnlCategory, "btnEditCategory", 1, [this] { Guarded("MenuManagement.EditCategory", [this] { EditCategory(); }); });
  btnDeleteCategory =
      CardButton(pnlCategory, "btnDeleteCategory", 2, [this] { Guarded("MenuManagement.DeleteCategory", [this] { DeleteCategory(); }); });
  auto* strip = new TAppPanel(pnlCategory);
  strip->SetColor(0xFFFFFF);
  sbCategoryList = strip;
  sbCategoryList->setObjectName("sbCategoryList");
  auto arrow = [this](const char* name, int icon, std::function<void()> click) {
    auto* b = new TAppTileButton(pnlCategory);
    b->setObjectName(name);
    b->resize(36, 36);
    b->SetBaseColor(0xFFFFFF);
    b->SetHoverColor(0xF3F4F6);
    b->SetPressedColor(0xE6E9EE);
    b->SetBorderColor(clNone);
    b->SetCornerRadius(18);
    b->SetImages(UiAssets().DarkIcons);
    b->SetImageIndex(icon);
    b->OnClick = [click](TAppBaseButton*) { click(); };
    // Hidden until ShowCategoryPage finds a page to go to in that direction.
    b->hide();
    return b;
  };
  btnPrevCategories = arrow("btnPrevCategories", 14, [this] { PrevCategoriesClick(); });
  btnNextCategories = arrow("btnNextCategories", 15, [this] { NextCategoriesClick(); });

  pnlProduct = new TAppRoundPanel(this);
  pnlProduct->setObjectName("pnlProduct");
  pnlProduct->SetColor(0xFFFFFF);
  pnlProduct->SetBorderColor(0xE5E7EB);
  pnlProduct->SetCornerRadius(14);
  lblProductTitle = CardTitle(pnlProduct, "lblProductTitle");
  btnAddMenu = CardButton(pnlProduct, "btnAddMenu", 0, [this] { Guarded("MenuManagement.AddMenu", [this] { AddMenu(); }); });
  btnEditMenu = CardButton(pnlProduct, "btnEditMenu", 1, [this] { Guarded("MenuManagement.EditSelectedMenu", [this] { EditSelectedMenu(); }); });
  btnDeleteMenu = CardButton(pnlProduct, "btnDeleteMenu", 2, [this] { Guarded("MenuManagement.DeleteMenu", [this] { DeleteMenu(); }); });
  lblMenuCount = new QLabel(pnlProduct);
  lblMenuCount->setObjectName("lblMenuCount");
  // Stays hidden, but FillMenuGrid keeps its text equal to the product title.
  lblMenuCount->hide();

  FMenuPane = new QWidget(pnlProduct);
  FMenuPane->setObjectName("pnlMenuPane");
  edtSearch = new QLineEdit(FMenuPane);
  edtSearch->setObjectName("edtSearch");
  edtSearch->setFont(MakeUiFont(11, false));
  // Each change of the search text filters the loaded menus again without reading the database,
  // and moves the selection to the first hit.
  connect(edtSearch, &QLineEdit::textChanged, this, [this] { FillMenuGrid(); });
  grdMenus = new QTableView(FMenuPane);
  grdMenus->setObjectName("grdMenus");
  FGridModel = new TGridModel(this);
  grdMenus->setModel(FGridModel);
  grdMenus->setFrameShape(QFrame::NoFrame);
  grdMenus->setShowGrid(false);
  grdMenus->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdMenus->setSelectionMode(QAbstractItemView::SingleSelection);
  grdMenus->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdMenus->verticalHeader()->hide();
  grdMenus->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdMenus->verticalHeader()->setDefaultSectionSize(56);
  grdMenus->horizontalHeader()->setFixedHeight(48);
  grdMenus->horizontalHeader()->setHighlightSections(false);
  grdMenus->horizontalHeader()->setStyleSheet(
      "QHeaderView::section { background: white; border: none; border-bottom: 1px solid #E5E7EB; color: #677280; "
      "font-weight: bold; padding-left: 12px; padding-right: 12px; }");
  // The widths can be set only after setModel, because the header has no sections to resize before
  // it knows the model's columns.
  for (int c = 0; c < 4; ++c) grdMenus->setColumnWidth(c, kColumnWidths[c]);
  grdMenus->horizontalHeader()->setStretchLastSection(true);
  grdMenus->setItemDelegate(new TMenuGridDelegate(this));
  // Without tracking, Qt sends mouse moves only while a button is held, and the hover row would
  // not follow the pointer. The filter goes on the viewport because that is the widget receiving
  // the mouse events.
  grdMenus->setMouseTracking(true);
  grdMenus->viewport()->installEventFilter(this);
  connect(grdMenus, &QTableView::clicked, this, [this](const QModelIndex& i) { SelectGridRow(i.row()); });
  connect(grdMenus, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { GridDoubleClick(i.row()); });

  FOptionPane = new QWidget(pnlProduct);
  FOptionPane->setObjectName("pnlMenuOptionPane");
  lblMenuOptionTitle = new QLabel(FOptionPane);
  lblMenuOptionTitle->setObjectName("lblMenuOptionTitle");
  lblMenuOptionTitle->setFont(MakeUiFont(11, true));
  lblMenuOptionTitle->setTextFormat(Qt::PlainText);
  lblMenuOptionTitle->setWordWrap(true);
  lblMenuOptionGroupsTitle = new QLabel(FOptionPane);
  lblMenuOptionGroupsTitle->setFont(MakeUiFont(10, true));
  lblMenuOptionItemsTitle = new QLabel(FOptionPane);
  lblMenuOptionItemsTitle->setFont(MakeUiFont(10, true));
  lbMenuOptionGroups = OptionList(FOptionPane, "lbMenuOptionGroups", true);
  lbMenuOptionItems = OptionList(FOptionPane, "lbMenuOptionItems", false);
  // Covers clicks and arrow keys alike. LoadMenuOptions blocks this signal while it rebuilds the
  // groups and then fills the items itself.
  connect(lbMenuOptionGroups, &QListWidget::currentRowChanged, this, [this] { FillOptionItems(); });
}

void TfrmMenuManagement::ApplyLanguageStrings() {
  FTitle->setText(ToQ(UiTextMenuManagementTitle()));
  for (TAppTileButton* b : {btnAddCategory, btnAddMenu}) b->SetCaption(ToQ(UiTextAdd()));
  for (TAppTileButton* b : {btnEditCategory, btnEditMenu}) b->SetCaption(ToQ(UiTextEdit()));
  for (TAppTileButton* b : {btnDeleteCategory, btnDeleteMenu}) b->SetCaption(ToQ(UiTextDelete()));
  btnPrevCategories->SetHint(ToQ(UiText("이전 분류", "Previous categories")));
  btnNextCategories->SetHint(ToQ(UiText("다음 분류", "Next categories")));
  lblCategoryTitle->setText(ToQ(UiText("메뉴 분류", "Categories")));
  lblMenuOptionGroupsTitle->setText(ToQ(UiText("옵션 그룹", "Option Groups")));
  lblMenuOptionItemsTitle->setText(ToQ(UiText("옵션 항목", "Option Items")));
  edtSearch->setPlaceholderText(ToQ(UiText("검색어...", "Search...")));
  btnCatalogHelp->SetCaption(ToQ(UiText("도움말", "Help")));
  FGridModel->Retitle();
  ApplyImportStrings();
  // Tabs and the product title are texts made from data, so they are rebuilt for the new language
  // once a catalog is loaded. The refill puts the grid back on its first row.
  if (!FMenus.empty() || !FCategories.empty()) {
    BuildCategoryTabs();
    FillMenuGrid();
  }
  RefreshSyncButton();
}

void TfrmMenuManagement::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutScreen();
}

void TfrmMenuManagement::LayoutScreen() {
  // A resize that comes before BuildUi has made the bar is ignored.
  if (!FBar) return;
  FBar->setGeometry(0, 0, width(), 52);
  LayoutDialogBar(FBar, FBack, FTitle, HeaderButtons());
  const int top = 52 + 12;
  const int contentWidth = std::max(0, width() - 48);
  // At 1024 by 768 the content is 976 by 680 from y = 64. The category card ends at 189, the
  // product card starts at 201 and is 543 high, so it ends at 744, 24 px above the lower edge.
  const int contentHeight = std::max(0, height() - top - 24);
  pnlCategory->setGeometry(24, top, contentWidth, kCategoryCardHeight);
  const int productTop = top + kCategoryCardHeight + 12;
  pnlProduct->setGeometry(24, productTop, contentWidth, std::max(0, contentHeight - kCategoryCardHeight - 12));
  auto header = [](QWidget* card, QLabel* title, std::initializer_list<TAppTileButton*> buttons) {
    const int w = card->width() - 32;
    int x = 16 + w;
    std::vector<TAppTileButton*> list(buttons);
    // Walks the buttons backwards from the right edge, so they appear in the order given. In a
    // card 976 wide Delete starts at 858, Edit at 748 and Add at 638, which leaves 614 px for the
    // title.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      x -= 102;
      (*it)->setGeometry(x, 10 + 5, 102, 35);
      x -= 8;
    }
    title->setGeometry(16, 10, std::max(0, x - 16), 45);
  };
  header(pnlCategory, lblCategoryTitle, {btnAddCategory, btnEditCategory, btnDeleteCategory});
  header(pnlProduct, lblProductTitle, {btnAddMenu, btnEditMenu, btnDeleteMenu});
  // Needs the new width of pnlCategory, so it has to follow the setGeometry call above.
  LayoutTabStrip();
  const int bodyWidth = std::max(0, pnlProduct->width() - 32);
  const int bodyHeight = std::max(0, pnlProduct->height() - 74);
  // The options keep at least 200 px while there is room. A body of 944 gives the menus the full
  // 620 and the options 304; a body of 700 gives 480 and 200.
  const int paneWidth = std::min(kMenuPaneWidth, std::max(0, bodyWidth - 20 - 200));
  FMenuPane->setGeometry(16, 58, paneWidth, bodyHeight);
  edtSearch->setGeometry(0, 0, paneWidth, 36);
  grdMenus->setGeometry(0, 44, paneWidth, std::max(0, bodyHeight - 44));
  FOptionPane->setGeometry(16 + paneWidth + 20, 58, std::max(0, bodyWidth - paneWidth - 20), bodyHeight);
  const int ow = FOptionPane->width();
  lblMenuOptionTitle->setGeometry(0, 0, ow, 36);
  lblMenuOptionGroupsTitle->setGeometry(0, 44, ow, 20);
  lbMenuOptionGroups->setGeometry(0, 66, ow, 190 - 24);
  lblMenuOptionItemsTitle->setGeometry(0, 44 + 190, ow, 20);
  lbMenuOptionItems->setGeometry(0, 44 + 190 + 22, ow, std::max(0, bodyHeight - (44 + 190 + 22)));
}

// Decides between one plain strip and a paged one with arrows. It must run after the tabs have
// their final widths and the card its size.
void TfrmMenuManagement::LayoutTabStrip() {
  const int cardWidth = pnlCategory->width();
  int total = 0;
  // The 8 px gap counts between tabs and not before the first: ten tabs of 116 need 1160 + 72 =
  // 1232.
  for (size_t i = 0; i < FCategoryTabs.size(); ++i) total += FCategoryTabs[i]->width() + (i ? 8 : 0);
  const int full = std::max(0, cardWidth - 32);
  if (total > full) {
    // Each side gives up 44 px to an arrow. In a card 976 wide the strip runs from 60 to 916, and
    // the right arrow starts at 924.
    sbCategoryList->setGeometry(60, 61, std::max(0, full - 88), 48);
    btnPrevCategories->move(16, 67);
    btnNextCategories->move(cardWidth - 52, 67);
  } else {
    sbCategoryList->setGeometry(16, 61, full, 48);
    // All tabs fit, so a page left over from a narrower window is forgotten.
    FCategoryPage = 0;
    btnPrevCategories->hide();
    btnNextCategories->hide();
  }
  ShowCategoryPage();
}

// Shows the tabs of the current page and hides the rest. The page starts are worked out anew from
// the strip's present width, so callers set the strip's geometry first.
void TfrmMenuManagement::ShowCategoryPage() {
  std::vector<int> widths;
  for (TAppCategoryButton* t : FCategoryTabs) widths.push_back(t->width());
  FPageStarts = TModel::PageStarts(widths, sbCategoryList->width());
  const int pages = static_cast<int>(FPageStarts.size());
  // A wider strip or fewer tabs can leave the old page number past the end. With no pages it
  // becomes 0.
  FCategoryPage = std::clamp(FCategoryPage, 0, std::max(0, pages - 1));
  const int first = pages ? FPageStarts[static_cast<size_t>(FCategoryPage)] : 0;
  // The end is exclusive. With starts 0 and 7 and ten tabs, page 0 shows tabs 0 to 6 and page 1
  // shows tabs 7 to 9.
  const int last = FCategoryPage + 1 < pages ? FPageStarts[static_cast<size_t>(FCategoryPage) + 1]
                                             : static_cast<int>(FCategoryTabs.size());
  int x = 0;
  for (int i = 0; i < static_cast<int>(FCategoryTabs.size()); ++i) {
    TAppCategoryButton* t = FCategoryTabs[static_cast<size_t>(i)];
    const bool shown = i >= first && i < last;
    t->setVisible(shown);
    if (shown) {
      t->move(x, 4);
      x += t->width() + 8;
    }
  }
  // An arrow is visible only when there is a page in its direction, so the first page has no left
  // arrow and the last page no right one.
  const bool prev = pages >= 2 && FCategoryPage > 0;
  const bool next = pages >= 2 && FCategoryPage < pages - 1;
  btnPrevCategories->setEnabled(prev);
  btnNextCategories->setEnabled(next);
  btnPrevCategories->setVisible(prev);
  btnNextCategories->setVisible(next);
}

void TfrmMenuManagement::PrevCategoriesClick() {
  if (FCategoryPage > 0) --FCategoryPage;
  ShowCategoryPage();
}

void TfrmMenuManagement::NextCategoriesClick() {
  // FPageStarts still describes the strip as last shown, which is what the user is paging through.
  if (FCategoryPage + 1 < static_cast<int>(FPageStarts.size())) ++FCategoryPage;
  ShowCategoryPage();
}

void TfrmMenuManagement::LoadCatalog() {
  const std::string store = TStoreContextService::GetStoreId();
  FCatalog->ListCategories(store, FCategories);
  FCatalog->ListManagementMenus(store, FMenus);
  // The tabs come before the grid, because building them can change FCategoryFilter, which the
  // grid filters by.
  BuildCategoryTabs();
  FillMenuGrid();
  RefreshSyncButton();
}

// Brings the tab buttons in line with the loaded categories: All first, the error tab only while
// there are sync errors, then the categories in loaded order. Hidden categories are included,
// greyed and marked, so that they can still be edited.
void TfrmMenuManagement::BuildCategoryTabs() {
  const int errors = TModel::CountSyncErrors(FMenus);
  // When the last error is gone its tab goes too. A filter left on it would show an empty grid
  // with no tab active.
  if (FCategoryFilter == TModel::kSyncError && errors == 0) FCategoryFilter = TModel::kAll;
  struct TTab {
    std::string Id, Caption;
    bool Inactive = false;
    bool Error = false;
  };
  std::vector<TTab> tabs{{TModel::kAll, UiText("전체", "All")}};
  if (errors > 0) tabs.push_back({TModel::kSyncError, UiTextFormat("오류 (%d)", "Errors (%d)", {errors}), false, true});
  for (const TMenuCategoryInfo& c : FCategories) tabs.push_back({c.CategoryId, c.Name, !c.IsActive});
  // Existing buttons are reused, and only the difference in number is deleted or created. Each one
  // is given all its properties again below, because it may now stand for another category.
  while (FCategoryTabs.size() > tabs.size()) {
    delete FCategoryTabs.back();
    FCategoryTabs.pop_back();
  }
  while (FCategoryTabs.size() < tabs.size()) {
    auto* t = new TAppCategoryButton(sbCategoryList);
    // The click handler keeps a position, not an id, and CategoryTabClick looks the id up when the
    // tab is clicked. Positions stay right because buttons are added and removed only at the end.
    const int index = static_cast<int>(FCategoryTabs.size());
    t->OnClick = [this, index](TAppBaseButton*) { CategoryTabClick(index); };
    FCategoryTabs.push_back(t);
  }
  FTabIds.clear();
  for (size_t i = 0; i < tabs.size(); ++i) {
    TAppCategoryButton* t = FCategoryTabs[i];
    const TTab& tab = tabs[i];
    FTabIds.push_back(tab.Id);
    t->setObjectName(ToQ("tab_" + tab.Id));
    t->SetCaption(ToQ(tab.Caption));
    t->setFont(MakeUiFont(11, true));
    t->SetBaseColor(tab.Error ? 0xFFF7ED : 0xFFFFFF);
    t->SetHoverColor(tab.Error ? 0xFFEDD5 : 0xF3F4F6);
    t->SetPressedColor(tab.Error ? 0xFED7AA : 0xE6E9ED);
    t->SetBorderColor(tab.Error ? 0xFDBA74 : 0xD1D5DB);
    t->SetActiveColor(tab.Error ? 0xEA580C : 0x3B82F6);
    t->SetActiveTextColor(0xFFFFFF);
    t->SetNormalTextColor(tab.Error ? 0xC2410C : tab.Inactive ? 0x6B7280 : 0x334155);
    t->SetCornerRadius(10);
    t->SetShadow(false);
    t->resize(116, 40);
    // An empty filter counts as All, the first tab.
    const bool active = tab.Id == FCategoryFilter || (i == 0 && FCategoryFilter.empty());
    // SetTabActive reads this property to choose the icon, so it has to be set first.
    t->setProperty("inactiveCategory", tab.Inactive);
    SetTabActive(t, active);
    if (i > 0) t->FitWidth(116, 20);
    t->setToolTip(tab.Inactive ? ToQ(UiText("판매 화면에 표시 안 함", "Hidden on the sales screen")) : QString());
  }
  // PageOfTab needs the page starts for the new widths, and this call works them out. After that
  // the page holding the active tab is shown; a filter with no tab leads to the first one.
  LayoutTabStrip();
  int activeIndex = 0;
  for (size_t i = 0; i < FTabIds.size(); ++i)
    if (FTabIds[i] == FCategoryFilter) activeIndex = static_cast<int>(i);
  FCategoryPage = TModel::PageOfTab(FPageStarts, activeIndex);
  ShowCategoryPage();
}

void TfrmMenuManagement::CategoryTabClick(int index) {
  if (index < 0 || index >= static_cast<int>(FTabIds.size())) return;
  // FTabIds has one entry for each button in the same order, so one index serves both. The widths
  // do not change here, so the strip stays on its page and only the colours and icons are set
  // again.
  FCategoryFilter = FTabIds[static_cast<size_t>(index)];
  for (size_t i = 0; i < FCategoryTabs.size(); ++i) SetTabActive(FCategoryTabs[i], FTabIds[i] == FCategoryFilter);
  FillMenuGrid();
}

// Filters the loaded menus by tab and search text, then brings everything that depends on the
// result up to date: model, title, current row and options. The earlier selection is not kept; the
// first row becomes current.
void TfrmMenuManagement::FillMenuGrid() {
  TModel::FilterMenusInto(FMenus, FCategoryFilter, FromQ(edtSearch->text()), FVisibleMenus);
  const int rows = static_cast<int>(FVisibleMenus.size());
  FGridModel->Reset();
  const std::string title =
      UiTextFormat("%s · %d개 메뉴", "%s · %d menus", {TModel::FilterCaption(FCategoryFilter, FCategories), rows});
  lblProductTitle->setText(ToQ(title));
  lblMenuCount->setText(ToQ(title));
  // Set in both cases, because LoadMenuOptions asks the grid for its current row to decide what to
  // load.
  if (rows > 0) grdMenus->setCurrentIndex(FGridModel->index(0, 0));
  else grdMenus->setCurrentIndex(QModelIndex());
  LoadMenuOptions();
}

// Called for each cell the view draws. The bounds check also answers for the blank row of an empty
// grid, and the whole row is worked out for each cell asked for, so RowOf should stay cheap.
std::string TfrmMenuManagement::CellText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(FVisibleMenus.size()) || column < 0 || column > 3) return std::string();
  const TMenuGridRow r = TModel::RowOf(FVisibleMenus[static_cast<size_t>(row)], FCategories);
  switch (column) {
    case 0: return r.Category;
    case 1: return r.Name;
    case 2: return r.Price;
    default: return r.Status;
  }
}

int TfrmMenuManagement::CurrentGridRow() const {
  const QModelIndex i = grdMenus->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// Unlike CurrentGridRow this rejects the blank row of an empty grid, which a click can make
// current with no menu behind it. Code that goes on to index FVisibleMenus uses this one.
int TfrmMenuManagement::SelectedMenuIndex() const {
  const int row = CurrentGridRow();
  return row >= 0 && row < static_cast<int>(FVisibleMenus.size()) ? row : -1;
}

void TfrmMenuManagement::SelectGridRow(int row) {
  if (row < 0 || row >= static_cast<int>(FVisibleMenus.size())) return;
  grdMenus->setCurrentIndex(FGridModel->index(row, 0));
  LoadMenuOptions();
  // The highlight spans the full width and depends on CurrentGridRow, so the old and the new row
  // must be repainted in every column.
  grdMenus->viewport()->update();
}

void TfrmMenuManagement::GridDoubleClick(int row) {
  Guarded("MenuManagement.EditMenu", [this, row] {
    // On the blank row this selects nothing, and EditSelectedMenu then answers with its warning.
    SelectGridRow(row);
    EditSelectedMenu();
  });
}

// Loads the option groups of the current menu, one read per selection. Lists and links are cleared
// first, so without a selected menu nothing of the previous one remains.
void TfrmMenuManagement::LoadMenuOptions() {
  // Without the block, clearing the rows could run FillOptionItems while FMenuOptionLinks still
  // holds the previous menu's groups.
  lbMenuOptionGroups->blockSignals(true);
  lbMenuOptionGroups->clear();
  lbMenuOptionGroups->blockSignals(false);
  lbMenuOptionItems->clear();
  FMenuOptionLinks.clear();
  const int index = SelectedMenuIndex();
  if (index < 0) {
    lblMenuOptionTitle->setText(ToQ(UiText("메뉴 옵션 - 메뉴를 선택해 주세요", "Menu Options - Select a menu")));
    return;
  }
  const TMenuCatalogItem& menu = FVisibleMenus[static_cast<size_t>(index)];
  FCatalog->ListMenuOptionGroups(menu.MenuId, FMenuOptionLinks);
  std::string title;
  // For a menu with a sync error the title gives the stored message, or a general one when there
  // is none, in place of the menu's name.
  if (menu.SyncStatus == TModel::kSyncError)
    title = menu.IssueErrorMessage.empty()
                ? UiText("동기화 오류 메뉴 (상단 [수정] 또는 더블클릭하여 정보 수정)",
                         "Sync error menu (Click [Edit] or dbl-click to resolve)")
                : UiTextFormat("동기화 오류: %s (상단 [수정] 또는 더블클릭하여 수정)",
                               "Sync Error: %s (Click [Edit] or dbl-click to resolve)", {menu.IssueErrorMessage});
  else
    title = UiText("메뉴 옵션 - ", "Menu Options - ") + menu.Name;
  lblMenuOptionTitle->setText(ToQ(title));
  lbMenuOptionGroups->blockSignals(true);
  for (const TMenuOptionGroupLinkInfo& link : FMenuOptionLinks) {
    auto* item = new QListWidgetItem(ToQ(link.Group.Name), lbMenuOptionGroups);
    item->setData(kCountRole, QString::number(link.Group.Items.size()));
  }
  // The first group is selected while signals are still blocked, so the items are filled once, by
  // the call at the end. With no groups the current row is -1 and the item list stays empty.
  if (!FMenuOptionLinks.empty()) lbMenuOptionGroups->setCurrentRow(0);
  lbMenuOptionGroups->blockSignals(false);
  FillOptionItems();
}

void TfrmMenuManagement::FillOptionItems() {
  lbMenuOptionItems->clear();
  const int g = lbMenuOptionGroups->currentRow();
  if (g < 0 || g >= static_cast<int>(FMenuOptionLinks.size())) return;
  for (const TOptionItemInfo& item : FMenuOptionLinks[static_cast<size_t>(g)].Group.Items) {
    const std::string text = (item.IsDefault ? UiText("[기본] ", "[Default] ") : std::string()) + item.Name;
    auto* row = new QListWidgetItem(ToQ(text + " (" + FormatMoney(item.PriceDelta) + ")"), lbMenuOptionItems);
    // The display text ends up without the price. The delegate draws the price at the right from
    // kPriceRole, and it would otherwise appear twice.
    row->setData(Qt::DisplayRole, ToQ(text));
    row->setData(kPriceRole, ToQ(FormatMoney(item.PriceDelta)));
  }
}

// Follows the pointer for the hover colour and passes every event on, so clicks and scrolling work
// as usual.
bool TfrmMenuManagement::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grdMenus->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      // rowAt gives -1 below the last row. The blank row of an empty grid is turned into -1 as
      // well.
      const int row = grdMenus->rowAt(static_cast<QMouseEvent*>(event)->position().toPoint().y());
      SetHoverRow(row >= 0 && row < static_cast<int>(FVisibleMenus.size()) ? row : -1);
    } else if (event->type() == QEvent::Leave) {
      SetHoverRow(-1);
    }
  }
  return TAppPanel::eventFilter(watched, event);
}

void TfrmMenuManagement::SetHoverRow(int row) {
  // Mouse moves come in large numbers, so the grid is repainted only when the pointer reaches
  // another row.
  if (row == FHoverRow) return;
  FHoverRow = row;
  grdMenus->viewport()->update();
}

void TfrmMenuManagement::Warn(const std::string& text) {
  AppMessageBox(nullptr, text, UiTextNotice(), MB_OK | MB_ICONWARNING);
}

// Runs a button's action and hands any std::exception to the application's handler, with the
// action's name to tell where it came from. What the action did before the throw is not undone
// here.
void TfrmMenuManagement::Guarded(const std::string& action, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    HandleApplicationException(e, action);
  }
}

// Shared by adding and editing. Returns true after the dialog was accepted and the catalog
// reloaded; otherwise the lists on screen stay as they were.
bool TfrmMenuManagement::RunCategoryDialog(TMenuCategoryInfo& category, const char* action) {
  TfrmCategoryEditDialog dialog(this);
  // Stored while the dialog is open: a refused save keeps it open with
  // everything typed.
  dialog.OnSave = [this, action](TMenuCategoryInfo& edited, std::string& error) {
    try {
      FCatalog->SaveCategory(edited, TStoreContextService::GetStoreId());
      return true;
    } catch (const std::exception& e) {
      // The exception stops here: the dialog gets a sentence for the user and false, while the
      // action's name goes into the text passed for the log.
      error = LoggedUserErrorText(std::string("MenuManagement.") + action, e);
      return false;
    }
  };
  if (!dialog.Execute(category)) return false;
  LoadCatalog();
  return true;
}

void TfrmMenuManagement::AddCategory() {
  // The category starts without an id, with sort order 10 and visible on the sales screen.
  TMenuCategoryInfo category;
  category.SortOrder = 10;
  category.IsActive = true;
  RunCategoryDialog(category, "AddCategory");
}

void TfrmMenuManagement::EditCategory() {
  TMenuCategoryInfo category;
  // The category to edit is the one whose tab is active. When the filter matches no category, the
  // user is asked to choose one.
  if (!TModel::FindCategory(FCategoryFilter, FCategories, category)) return Warn(UiTextSelectCategoryToEdit());
  RunCategoryDialog(category, "EditCategory");
}

void TfrmMenuManagement::DeleteCategory() {
  TMenuCategoryInfo category;
  if (!TModel::FindCategory(FCategoryFilter, FCategories, category)) return Warn(UiTextSelectCategoryToDelete());
  const std::string prompt =
      UiTextFormat("\"%s\" 분류를 삭제하시겠습니까?\r\n해당 분류 내 메뉴는 삭제되지 않습니다.",
                   "Delete category \"%s\"?\r\nMenus in this category will not be deleted.", {category.Name});
  // Anything but Yes, closing the box included, leaves the category in place.
  if (AppMessageBox(nullptr, prompt, UiText("분류 삭제", "Delete Category"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  FCatalog->DeleteCategory(category.CategoryId);
  // The deleted category will have no tab after the reload, so the filter goes back to All first.
  FCategoryFilter = TModel::kAll;
  LoadCatalog();
}

void TfrmMenuManagement::SaveMenuRecord(const TMenuCatalogItem& menu,
                                        const std::vector<TMenuOptionGroupLinkInfo>& links,
                                        const std::vector<std::string>& barcodes) {
  const std::string store = TStoreContextService::GetStoreId();
  // The menu with its links and the barcodes are written inside one DbWrite call, the menu first.
  // The id must already be set, because the barcodes are stored under it. An exception reaches the
  // caller, which tells the user.
  DbWrite([&] {
    FCatalog->SaveMenuWithOptionGroups(menu, store, links);
    // With barcode sale off the stored barcodes stay as they are.
    if (TOrderPrintSettingsService::GetProductBarcodeSaleEnabled())
      TMenuBarcodeService().SaveMenuBarcodes(store, menu.MenuId, barcodes);
  });
}

// Shared by adding and editing. The callback holds a reference to the dialog, which is sound
// because it is called while Execute runs and the dialog is still alive.
bool TfrmMenuManagement::RunMenuDialog(TMenuCatalogItem& menu, const char* action) {
  TfrmMenuEditDialog dialog(this, TStoreContextService::GetStoreId(), FCategories);
  // Stored while the dialog is open: a refused save keeps it open with
  // everything typed.
  dialog.OnSave = [this, &dialog, action](TMenuCatalogItem& edited,
                                          const std::vector<TMenuOptionGroupLinkInfo>& links, std::string& error) {
    // A blank id means a new menu. It gets its id before anything is written, since the menu
    // record and its barcodes both need it.
    if (TrimText(edited.MenuId).empty()) edited.MenuId = TAppId::NewId();
    edited.MenuId = TrimText(edited.MenuId);
    std::vector<std::string> barcodes;
    dialog.GetBarcodes(barcodes);
    try {
      SaveMenuRecord(edited, links, barcodes);
      return true;
    } catch (const std::exception& e) {
      // The log line records the id and the remaining-quantity fields with the exception's own
      // text; the user sees the milder sentence from UserErrorText.
      LogLine(std::string("MenuManagement.") + action + " save failed id=" + edited.MenuId + " name=" + edited.Name +
              " track=" + BoolText(edited.TrackRemainingQty) + " qty=" + std::to_string(edited.RemainingQty) +
              " rev=" + std::to_string(edited.RemainingQtyRevision) + " touched=" +
              BoolText(edited.RemainingQtyEdited) + ": " + e.what());
      error = UserErrorText(e);
      return false;
    }
  };
  std::vector<TMenuOptionGroupLinkInfo> links;
  if (!dialog.Execute(menu, links)) return false;
  // The replaced picture is deleted only once the save has succeeded. Deleted earlier, it would be
  // missing from the stored menu if the save were refused or the dialog cancelled. A blank name
  // means there is nothing to delete.
  if (!TrimText(dialog.PendingDeleteImageFile()).empty())
    TAppMenuCustomImages::DeleteImage(dialog.PendingDeleteImageFile());
  LoadCatalog();
  return true;
}

void TfrmMenuManagement::AddMenu() {
  // A menu needs a category to go into, so with none defined the dialog is not opened.
  if (FCategories.empty()) return Warn(UiTextAddCategoryFirst());
  TMenuCatalogItem menu;
  TMenuCategoryInfo active;
  // The new menu goes into the category of the active tab, or into the first category when the
  // filter names none, as under All.
  menu.CategoryId = TModel::FindCategory(FCategoryFilter, FCategories, active) ? active.CategoryId
                                                                               : FCategories.front().CategoryId;
  menu.SortOrder = 10;
  // The starting value for when no category matches below; otherwise NewMenuKitchenRoute receives
  // it and can replace it.
  menu.KitchenRouteMode = "none";
  // The category's kitchen printer, else the store's only one; the dialog
  // follows a change of category while the printer is left as chosen here.
  for (const TMenuCategoryInfo& c : FCategories)
    if (c.CategoryId == menu.CategoryId)
      TMenuCatalogService::NewMenuKitchenRoute(c, menu.KitchenRouteMode, menu.KitchenPrinterProfileCode);
  menu.AutoDiscountKind = dkNone;
  RunMenuDialog(menu, "AddMenu");
}

void TfrmMenuManagement::EditSelectedMenu() {
  const int index = SelectedMenuIndex();
  if (index < 0) return Warn(UiTextSelectMenuToEdit());
  EditMenu(FVisibleMenus[static_cast<size_t>(index)]);
}

// Taken by value on purpose of lifetime: after a save LoadCatalog refills FVisibleMenus, and a
// reference into that vector would no longer be valid.
void TfrmMenuManagement::EditMenu(TMenuCatalogItem menu) { RunMenuDialog(menu, "EditMenu"); }

void TfrmMenuManagement::DeleteMenu() {
  const int index = SelectedMenuIndex();
  if (index < 0) return Warn(UiTextSelectMenuToDelete());
  // A copy, so the name in the question and the id that is deleted belong to the same menu
  // whatever happens to the list while the box is open.
  const TMenuCatalogItem menu = FVisibleMenus[static_cast<size_t>(index)];
  if (AppMessageBox(nullptr, UiTextFormat("\"%s\" 메뉴를 삭제하시겠습니까?", "Delete menu \"%s\"?", {menu.Name}),
                    UiText("메뉴 삭제", "Delete Menu"), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  FCatalog->DeleteMenu(menu.MenuId);
  LoadCatalog();
}

}  // namespace varnel
