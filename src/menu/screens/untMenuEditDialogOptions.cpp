// The option groups section of the menu edit dialog: which groups the menu
// offers and each group's items, all edited on in-memory copies.
#include <QPainter>
#include <QStyledItemDelegate>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "menu/screens/untMenuEditDialog.h"
#include "menu/screens/untOptionGroupEditDialog.h"
#include "menu/screens/untOptionGroupSelectDialog.h"
#include "menu/screens/untOptionItemEditDialog.h"
#include "ui/AppCardDialog.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// A two-line group card needs the 56 px. With the row's top at 0 its bottom is 55: the title takes
// 8 to 25, the subtitle 27 to 48, and the card ends at 51 above the 4 px gap. Item rows have one
// line and get by with 42.
constexpr int kGroupRow = 56;
constexpr int kItemRow = 42;
// The delegate paints from these two roles and not from the display text, so a row without a title
// role would come out as an empty card.
constexpr int kTitleRole = Qt::UserRole + 1;
constexpr int kSubtitleRole = Qt::UserRole + 2;

// Rows as cards: a fill less 4 px at the bottom, bold title, grey subtitle.
class TOptionRowDelegate : public QStyledItemDelegate {
 public:
  TOptionRowDelegate(QObject* parent, int height) : QStyledItemDelegate(parent), FHeight(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), FHeight);
  }
  // The base class is not called, so selection, fonts and elision are all drawn here. The save and
  // restore pair keeps this row's font and pen from leaking into the next row the view paints.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    p->save();
    // The whole row first gets the list's background colour, so that the 4 px left under the card
    // reads as a gap between cards.
    p->fillRect(option.rect, QColor(0xE8, 0xEE, 0xF5));
    const bool selected = option.state & QStyle::State_Selected;
    QRect card = option.rect.adjusted(0, 0, 0, -4);
    p->fillRect(card, selected ? QColor(0xFF, 0xF1, 0xEA) : QColor(0xF7, 0xF8, 0xFA));
    const QRect text = card.adjusted(12, 0, -12, 0);
    QFont bold = MakeUiFont(10, true);
    p->setFont(bold);
    p->setPen(QColor(0x1F, 0x29, 0x37));
    const QString title = index.data(kTitleRole).toString();
    const QString subtitle = index.data(kSubtitleRole).toString();
    QFontMetrics fm(bold);
    // Item rows set no subtitle role and land here, with the title centred on the card's height.
    // Group rows take the other branch.
    if (subtitle.isEmpty()) {
      p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(title, Qt::ElideRight, text.width()));
    } else {
      const QRect name(text.left(), option.rect.top() + 8, text.width(), 18);
      p->drawText(name, Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(title, Qt::ElideRight, text.width()));
      QFont regular = MakeUiFont(9, false);
      p->setFont(regular);
      p->setPen(ToQColor(TAppCardDialog::BodyTextColor()));
      const QRect sub(text.left(), name.bottom() + 2, text.width(), option.rect.bottom() - 6 - name.bottom() - 2);
      p->drawText(sub, Qt::AlignVCenter | Qt::AlignLeft,
                  QFontMetrics(regular).elidedText(subtitle, Qt::ElideRight, text.width()));
    }
    p->restore();
  }

 private:
  int FHeight;
};

// The parent owns the list and the list owns its delegate. setItemDelegate takes no ownership, so
// the delegate is freed through its parent. The delegate gives each row the same height, which is
// what setUniformItemSizes requires.
QListWidget* NewOptionList(QWidget* parent, const char* name, int rowHeight) {
  auto* l = new QListWidget(parent);
  l->setObjectName(name);
  l->setFrameShape(QFrame::NoFrame);
  l->setCursor(Qt::PointingHandCursor);
  l->setStyleSheet("QListWidget { background: #E8EEF5; }");
  l->setItemDelegate(new TOptionRowDelegate(l, rowHeight));
  l->setUniformItemSizes(true);
  return l;
}

// The required mark comes from the link, not from the group, because the same group can be
// required in one menu and optional in another. Any selection type other than ostMultiple reads as
// Single.
std::string RuleText(const TMenuOptionGroupLinkInfo& link) {
  return (link.IsRequired ? UiText("필수", "Required") : UiText("선택", "Optional")) + " \u00B7 " +
         (link.Group.SelectionType == TOptionSelectionType::ostMultiple ? UiText("복수", "Multiple")
                                                                         : UiText("단일", "Single"));
}

std::string ItemLine(const TOptionItemInfo& item) {
  return (item.IsDefault ? UiText("[기본] ", "[Default] ") : std::string()) + item.Name + " (" +
         FormatMoney(item.PriceDelta) + ")";
}

// In a single-selection group the item at index is the only default; an
// item saved as not default leaves none.
void SettleDefaults(TOptionGroupInfo& group, int index) {
  // A multiple-selection group keeps no default at all: the flag is cleared on every item, the one
  // at index included.
  if (group.SelectionType == TOptionSelectionType::ostMultiple) {
    for (TOptionItemInfo& i : group.Items) i.IsDefault = false;
    return;
  }
  // The index must be a valid row. With A as default and B just saved as default at index 1, the
  // loop clears A and skips B, so B alone stays marked.
  const bool isDefault = group.Items[static_cast<size_t>(index)].IsDefault;
  for (size_t i = 0; i < group.Items.size(); ++i)
    if (static_cast<int>(i) != index) group.Items[i].IsDefault = false;
  group.Items[static_cast<size_t>(index)].IsDefault = isDefault;
}

}  // namespace

// Creates the controls of the section without positions or captions; LayoutOptionSection places
// them. The signals lead to the same public handlers that can also be called directly, so a click
// and a direct call take one path.
void TfrmMenuEditDialog::BuildOptionSection() {
  QWidget* p = pnlOptionConfig;
  lblOptionConfigTitle = new QLabel(p);
  lblOptionConfigTitle->setObjectName("lblOptionConfigTitle");
  lblOptionConfigTitle->setFont(MakeUiFont(11, true));
  lblOptionGroups = new QLabel(p);
  lblOptionGroups->setObjectName("lblOptionGroups");
  lblOptionSummary = new QLabel(p);
  lblOptionSummary->setObjectName("lblOptionSummary");
  lblOptionSummary->setWordWrap(true);
  // The summary contains the group's name. Left on automatic detection, Qt would render a name
  // that looks like markup as rich text.
  lblOptionSummary->setTextFormat(Qt::PlainText);
  QPalette pal = lblOptionSummary->palette();
  pal.setColor(QPalette::WindowText, ToQColor(TAppCardDialog::BodyTextColor()));
  lblOptionSummary->setPalette(pal);
  auto button = [p](const char* name, std::function<void()> click) {
    auto* b = new TAppTileButton(p);
    b->setObjectName(name);
    b->setFont(MakeUiFont(10, true));
    b->OnClick = [click](TAppBaseButton*) { click(); };
    return b;
  };
  btnAddOptionGroup = button("btnAddOptionGroup", [this] { btnAddOptionGroupClick(); });
  btnEditOptionGroup = button("btnEditOptionGroup", [this] { btnEditOptionGroupClick(); });
  btnUnlinkOptionGroup = button("btnUnlinkOptionGroup", [this] { btnUnlinkOptionGroupClick(); });
  btnAddOptionItem = button("btnAddOptionItem", [this] { btnAddOptionItemClick(); });
  btnEditOptionItem = button("btnEditOptionItem", [this] { btnEditOptionItemClick(); });
  btnDeleteOptionItem = button("btnDeleteOptionItem", [this] { btnDeleteOptionItemClick(); });
  // These three buttons keep one style for good. The other three are styled in
  // UpdateOptionButtons, since their look depends on the selection.
  ApplyMenuPrimaryStyle(btnAddOptionGroup);
  ApplyMenuNormalStyle(btnEditOptionGroup);
  ApplyMenuNormalStyle(btnEditOptionItem);
  lstOptionGroups = NewOptionList(p, "lstOptionGroups", kGroupRow);
  lstOptionItems = NewOptionList(p, "lstOptionItems", kItemRow);
  connect(lstOptionGroups, &QListWidget::itemClicked, this, [this] { lstOptionGroupsClick(); });
  // The first click of a double-click has already raised itemClicked, so the items shown belong to
  // this group by the time its editor opens.
  connect(lstOptionGroups, &QListWidget::itemDoubleClicked, this, [this] { btnEditOptionGroupClick(); });
  connect(lstOptionItems, &QListWidget::itemClicked, this, [this] { lstOptionItemsClick(); });
  connect(lstOptionItems, &QListWidget::itemDoubleClicked, this, [this] { btnEditOptionItemClick(); });
  FAddGroupMenu = new QMenu(this);
  FAddGroupMenu->setObjectName("pmAddOptionGroup");
  connect(FAddGroupMenu->addAction(QString()), &QAction::triggered, this, [this] { miAddNewGroupClick(); });
  connect(FAddGroupMenu->addAction(QString()), &QAction::triggered, this, [this] { miLinkExistingGroupClick(); });
  // This has to come last: it fills both lists, the summary and the button states, so all of those
  // controls must exist. With no links it leaves the hint about creating a group.
  FillGroupList(-1);
}

void TfrmMenuEditDialog::LayoutOptionSection() {
  // A resize can come before BuildOptionSection has run, while the controls are still null.
  if (!lstOptionGroups) return;
  const int w = pnlOptionConfig->width();
  const int h = pnlOptionConfig->height();
  lblOptionConfigTitle->setGeometry(24, 8, w - 48, 20);
  // Two equal panes with 24 px margins and 16 px between them. A panel 900 wide gives panes of
  // 418, the right one starting at 458 and ending at 876.
  const int paneWidth = (w - 48 - 16) / 2;
  const int right = 24 + paneWidth + 16;
  lblOptionGroups->setGeometry(24, 34, paneWidth, 32);
  int x = 24 + paneWidth;
  // Placed from the pane's right edge leftwards, so the array is in reverse of what is seen: Add,
  // Edit, Unlink. With the edge at 442 and each button 88 wide, they start at 354, 260 and 166.
  for (TAppTileButton* b : {btnUnlinkOptionGroup, btnEditOptionGroup, btnAddOptionGroup}) {
    const int bw = b->PreferredWidth(88, 14);
    x -= bw;
    b->setGeometry(x, 34, bw, 32);
    x -= 6;
  }
  x = right + paneWidth;
  for (TAppTileButton* b : {btnDeleteOptionItem, btnEditOptionItem, btnAddOptionItem}) {
    const int bw = b->PreferredWidth(88, 14);
    x -= bw;
    b->setGeometry(x, 34, bw, 32);
    x -= 6;
  }
  // The summary has the item pane's width to itself, above its list.
  lblOptionSummary->setGeometry(right, 70, paneWidth, 36);
  // The group list starts just under the buttons, which end at 66. The item list starts lower,
  // because the summary fills 70 to 106 above it. The max calls below keep a very short panel from
  // giving a negative height.
  const int listTop = 72;
  const int itemsTop = 110;
  lstOptionGroups->setGeometry(24, listTop, paneWidth, std::max(0, h - listTop - 8));
  lstOptionItems->setGeometry(right, itemsTop, paneWidth, std::max(0, h - itemsTop - 8));
}

// Returns an index into FLinks, which works because the rows are filled in the order of FLinks. A
// list can have a current row that is not selected, so both are checked; otherwise the result is
// -1.
int TfrmMenuEditDialog::SelectedGroup() const {
  const int row = lstOptionGroups->currentRow();
  return row >= 0 && row < static_cast<int>(FLinks.size()) && lstOptionGroups->currentItem() &&
                 lstOptionGroups->currentItem()->isSelected()
             ? row
             : -1;
}

// The index refers to the items of the selected group, so it holds only while lstOptionItems shows
// that group. A result of 0 or more also implies that SelectedGroup is valid, and the handlers
// rely on this.
int TfrmMenuEditDialog::SelectedItem() const {
  const int g = SelectedGroup();
  if (g < 0) return -1;
  const int row = lstOptionItems->currentRow();
  return row >= 0 && row < static_cast<int>(FLinks[static_cast<size_t>(g)].Group.Items.size()) &&
                 lstOptionItems->currentItem() && lstOptionItems->currentItem()->isSelected()
             ? row
             : -1;
}

// FRememberedItems runs parallel to FLinks and holds the last item row used in each group, -1 for
// none. It is grown on demand, so links loaded without entries here are covered.
void TfrmMenuEditDialog::RememberItem(int group, int item) {
  if (group < 0) return;
  if (FRememberedItems.size() < FLinks.size()) FRememberedItems.resize(FLinks.size(), -1);
  FRememberedItems[static_cast<size_t>(group)] = item;
}

// Rebuilds the group rows and selects the row nearest to the one asked for. After the last of
// three groups is removed, select is 2 and count is 2, so row 1 is taken; -1 becomes row 0 when
// there are groups. The item list is rebuilt along with it.
void TfrmMenuEditDialog::FillGroupList(int select) {
  const QSignalBlocker block(lstOptionGroups);
  lstOptionGroups->clear();
  for (const TMenuOptionGroupLinkInfo& link : FLinks) {
    auto* row = new QListWidgetItem(lstOptionGroups);
    row->setData(kTitleRole, ToQ(link.Group.Name));
    row->setData(kSubtitleRole, ToQ(RuleText(link) + " \u00B7 " +
                                    UiTextFormat("%d개 항목", "%d items", {static_cast<int>(link.Group.Items.size())})));
    row->setText(ToQ(link.Group.Name));
  }
  const int count = static_cast<int>(FLinks.size());
  int row = select;
  if (count == 0) row = -1;
  else if (row < 0) row = 0;
  else if (row >= count) row = count - 1;
  if (row >= 0) {
    // Both calls matter, because SelectedGroup accepts a row only when it is current and selected.
    lstOptionGroups->setCurrentRow(row);
    lstOptionGroups->item(row)->setSelected(true);
  }
  FillItemList();
}

// Shows the selected group's items and rule summary. Both ways out end in UpdateOptionButtons, so
// the buttons match the lists after every refill.
void TfrmMenuEditDialog::FillItemList() {
  const QSignalBlocker block(lstOptionItems);
  lstOptionItems->clear();
  const int g = SelectedGroup();
  if (g < 0) {
    lblOptionSummary->setText(ToQ(
        FLinks.empty()
            ? UiTextFormat("연결된 옵션 그룹이 없습니다. [%s]으로 그룹을 만드세요.",
                           "No option groups are connected. Use [%s] to create one.", {UiText("그룹", "Group")})
            : UiText("옵션 그룹을 선택하면 항목 구성이 표시됩니다. 그룹은 더블클릭으로 수정할 수 있습니다.",
                     "Select an option group to view its items. Double-click a group to edit it.")));
    UpdateOptionButtons();
    return;
  }
  const TMenuOptionGroupLinkInfo& link = FLinks[static_cast<size_t>(g)];
  std::string summary = link.Group.Name + ": " + RuleText(link);
  // Limits of 0 and 0 are left out of the summary. A required single group with limits 1 and 1
  // reads as its name, then "Required · Single · Min:1 / Max:1".
  if (link.MinSelect > 0 || link.MaxSelect > 0)
    summary += " \u00B7 " + UiTextFormat("최소:%d / 최대:%d", "Min:%d / Max:%d", {link.MinSelect, link.MaxSelect});
  for (const TOptionItemInfo& item : link.Group.Items) {
    auto* row = new QListWidgetItem(lstOptionItems);
    row->setData(kTitleRole, ToQ(ItemLine(item)));
    row->setText(ToQ(ItemLine(item)));
  }
  if (FRememberedItems.size() < FLinks.size()) FRememberedItems.resize(FLinks.size(), -1);
  if (link.Group.Items.empty()) {
    FRememberedItems[static_cast<size_t>(g)] = -1;
    summary += ": " + UiTextFormat("항목이 없습니다. [%s]으로 항목을 추가하세요.", "No items yet. Use [%s] to add one.",
                                   {UiText("항목", "Item")});
  } else {
    // A remembered row is selected again only while it still exists. Otherwise no row is current,
    // which leaves Edit and Delete disabled until an item is clicked.
    const int remembered = FRememberedItems[static_cast<size_t>(g)];
    if (remembered >= 0 && remembered < lstOptionItems->count()) {
      lstOptionItems->setCurrentRow(remembered);
      lstOptionItems->item(remembered)->setSelected(true);
    } else {
      lstOptionItems->setCurrentRow(-1);
    }
  }
  lblOptionSummary->setText(ToQ(summary));
  UpdateOptionButtons();
}

void TfrmMenuEditDialog::UpdateOptionButtons() {
  const bool group = SelectedGroup() >= 0;
  const bool item = SelectedItem() >= 0;
  btnEditOptionGroup->setEnabled(group);
  btnUnlinkOptionGroup->setEnabled(group);
  btnAddOptionItem->setEnabled(group);
  btnEditOptionItem->setEnabled(item);
  btnDeleteOptionItem->setEnabled(item);
  // The danger and primary colours appear only while the button can act; a disabled button falls
  // back to the normal style.
  if (group) ApplyMenuDangerStyle(btnUnlinkOptionGroup); else ApplyMenuNormalStyle(btnUnlinkOptionGroup);
  if (item) ApplyMenuDangerStyle(btnDeleteOptionItem); else ApplyMenuNormalStyle(btnDeleteOptionItem);
  if (group) ApplyMenuPrimaryStyle(btnAddOptionItem); else ApplyMenuNormalStyle(btnAddOptionItem);
}

void TfrmMenuEditDialog::lstOptionGroupsClick() { FillItemList(); }

void TfrmMenuEditDialog::lstOptionItemsClick() {
  // Stored per group, so that going to another group and back selects the same item again.
  RememberItem(SelectedGroup(), lstOptionItems->currentRow());
  UpdateOptionButtons();
}

void TfrmMenuEditDialog::btnAddOptionGroupClick() {
  // popup returns at once, and the chosen action later calls its own handler. The menu opens at
  // the button's lower left corner.
  FAddGroupMenu->popup(btnAddOptionGroup->mapToGlobal(QPoint(0, btnAddOptionGroup->height())));
}

void TfrmMenuEditDialog::AppendLink(const TMenuOptionGroupLinkInfo& link) {
  FLinks.push_back(link);
  // Keeps the parallel vector at the length of FLinks. The new group starts with no remembered
  // item, and its row, the last one, becomes selected.
  FRememberedItems.resize(FLinks.size(), -1);
  FRememberedItems.back() = -1;
  FillGroupList(static_cast<int>(FLinks.size()) - 1);
}

void TfrmMenuEditDialog::miAddNewGroupClick() {
  TMenuOptionGroupLinkInfo link;
  // Sort orders go in steps of ten: with two links already there the third gets 30. The new group
  // starts as required, single choice, exactly one item, and Cancel in the dialog drops it without
  // touching FLinks.
  link.SortOrder = (static_cast<int>(FLinks.size()) + 1) * 10;
  link.HasRequiredOverride = true;
  link.IsRequired = true;
  link.HasMinSelectOverride = true;
  link.MinSelect = 1;
  link.HasMaxSelectOverride = true;
  link.MaxSelect = 1;
  link.Group.SelectionType = TOptionSelectionType::ostSingle;
  link.Group.MinSelectCount = 1;
  link.Group.MaxSelectCount = 1;
  link.Group.SortOrder = link.SortOrder;
  TfrmOptionGroupEditDialog dialog(this);
  if (!dialog.Execute(link)) return;
  FAllGroups.push_back(link.Group);
  AppendLink(link);
}

void TfrmMenuEditDialog::miLinkExistingGroupClick() {
  std::vector<TOptionGroupInfo> candidates;
  for (const TOptionGroupInfo& g : FAllGroups) {
    if (TrimText(g.OptionGroupId).empty()) continue;  // made in this dialog, already linked
    bool linked = false;
    for (const TMenuOptionGroupLinkInfo& l : FLinks)
      if (SameTextAscii(l.OptionGroupId, g.OptionGroupId) || SameTextAscii(l.Group.OptionGroupId, g.OptionGroupId))
        linked = true;
    if (!linked) candidates.push_back(g);
  }
  if (candidates.empty()) {
    Warn("연결할 수 있는 옵션 그룹이 없습니다.", "No option group is available to connect.", MB_ICONINFORMATION);
    return;
  }
  TfrmOptionGroupSelectDialog dialog(this, candidates);
  TOptionGroupInfo chosen;
  if (!dialog.Execute(chosen)) return;
  // The group comes with its hidden items too, so that saving it keeps them.
  std::vector<TOptionGroupInfo> complete;
  FCatalog->ListOptionGroupsWithHiddenItems(FStoreProfileId, complete);
  // If the complete list has no such group, the items that came with the choice stay.
  for (const TOptionGroupInfo& g : complete)
    if (SameTextAscii(g.OptionGroupId, chosen.OptionGroupId)) chosen.Items = g.Items;
  TMenuOptionGroupLinkInfo link;
  link.OptionGroupId = chosen.OptionGroupId;
  link.Group = chosen;
  link.SortOrder = (static_cast<int>(FLinks.size()) + 1) * 10;
  link.HasRequiredOverride = true;
  // The link's rules are derived from the group's limits. A minimum of 2 makes the link required
  // with MinSelect 2; limits of 0 and 0 make it optional, and the maximum is raised to 1 so that
  // one item can be chosen.
  link.IsRequired = chosen.MinSelectCount > 0;
  link.HasMinSelectOverride = true;
  link.MinSelect = chosen.MinSelectCount;
  link.HasMaxSelectOverride = true;
  link.MaxSelect = std::max(1, chosen.MaxSelectCount);
  AppendLink(link);
}

void TfrmMenuEditDialog::btnEditOptionGroupClick() {
  const int g = SelectedGroup();
  if (g < 0) return Warn("수정할 옵션 그룹을 선택해 주세요.", "Please select an option group to edit.", MB_ICONWARNING);
  // The dialog works on a copy that replaces the link only on OK, so Cancel leaves FLinks as it
  // was.
  TMenuOptionGroupLinkInfo copy = FLinks[static_cast<size_t>(g)];
  TfrmOptionGroupEditDialog dialog(this);
  if (!dialog.Execute(copy)) return;
  FLinks[static_cast<size_t>(g)] = copy;
  FillGroupList(g);
}

void TfrmMenuEditDialog::btnUnlinkOptionGroupClick() {
  const int g = SelectedGroup();
  if (g < 0)
    return Warn("연결 해제할 옵션 그룹을 선택해 주세요.", "Please select an option group to disconnect.",
                MB_ICONWARNING);
  FLinks.erase(FLinks.begin() + g);
  // The remembered rows must lose the same entry, or each later group would take over its
  // neighbour's row. The vector may be shorter than FLinks, hence the check.
  if (static_cast<size_t>(g) < FRememberedItems.size()) FRememberedItems.erase(FRememberedItems.begin() + g);
  FillGroupList(FLinks.empty() ? -1 : g);
}

void TfrmMenuEditDialog::btnAddOptionItemClick() {
  const int g = SelectedGroup();
  if (g < 0)
    return Warn("항목을 추가할 옵션 그룹을 선택해 주세요.", "Please select an option group to add items to.",
                MB_ICONWARNING);
  TOptionGroupInfo& group = FLinks[static_cast<size_t>(g)].Group;
  TOptionItemInfo item;
  item.SortOrder = (static_cast<int>(group.Items.size()) + 1) * 10;
  const bool single = group.SelectionType != TOptionSelectionType::ostMultiple;
  TfrmOptionItemEditDialog dialog(this);
  if (!dialog.Execute(item, single)) return;
  group.Items.push_back(item);
  const int index = static_cast<int>(group.Items.size()) - 1;
  // An added item that is not default leaves the group's present default alone. One marked as
  // default takes the mark from the others in a single-selection group.
  if (item.IsDefault) SettleDefaults(group, index);
  // Remembered before the refill, so that the new item comes up selected. The refill starts at the
  // group list because the group's item count in its subtitle has changed too.
  RememberItem(g, index);
  FillGroupList(g);
}

void TfrmMenuEditDialog::btnEditOptionItemClick() {
  const int g = SelectedGroup();
  const int i = SelectedItem();
  // Checking the item alone is enough, since it is -1 whenever no group is selected.
  if (i < 0) return Warn("수정할 옵션 항목을 선택해 주세요.", "Please select an option item to edit.", MB_ICONWARNING);
  TOptionGroupInfo& group = FLinks[static_cast<size_t>(g)].Group;
  TOptionItemInfo copy = group.Items[static_cast<size_t>(i)];
  TfrmOptionItemEditDialog dialog(this);
  if (!dialog.Execute(copy, group.SelectionType != TOptionSelectionType::ostMultiple)) return;
  group.Items[static_cast<size_t>(i)] = copy;
  SettleDefaults(group, i);
  RememberItem(g, i);
  FillGroupList(g);
}

void TfrmMenuEditDialog::btnDeleteOptionItemClick() {
  const int g = SelectedGroup();
  const int i = SelectedItem();
  if (i < 0)
    return Warn("삭제할 옵션 항목을 선택해 주세요.", "Please select an option item to delete.", MB_ICONWARNING);
  std::vector<TOptionItemInfo>& items = FLinks[static_cast<size_t>(g)].Group.Items;
  items.erase(items.begin() + i);
  const int count = static_cast<int>(items.size());
  // The item that moves up into the gap becomes selected, or the new last one: deleting row 2 of
  // three gives min(2, 1) = 1. An emptied group remembers -1.
  RememberItem(g, count == 0 ? -1 : std::min(i, count - 1));
  FillGroupList(g);
}

}  // namespace varnel
