#include "screens/sales/untMenuOptionSelectorFrame.h"

#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "screens/sales/SalesScreenControls.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kHeaderHeight = 96;
constexpr int kFooterHeight = 76;
constexpr int kRowHeight = 44;
constexpr int kRowStep = 52;

TAppOptionItemStyle ScoreboardOptionItemStyle() {
  TAppOptionItemStyle s;
  s.BaseColor = 0x464CC4;
  s.HoverColor = 0x5A60CA;
  s.PressedColor = 0x363CB0;
  s.CheckedColor = 0x16808C;
  s.DisabledColor = 0x363CB0;
  s.BorderColor = 0x5A60CA;
  s.CheckedBorderColor = 0x2BB3C0;
  s.TextColor = 0xFFFFFF;
  s.PriceTextColor = 0xD4D6F6;
  s.DisabledTextColor = 0x8F93D8;
  s.MarkColor = 0xD4D6F6;
  s.CheckedMarkColor = 0x2BB3C0;
  s.MarkGlyphColor = 0xFFFFFF;
  return s;
}

TAppOptionItemStyle StorybookOptionItemStyle() {
  TAppOptionItemStyle s;
  s.BaseColor = 0xFFFDF8;
  s.HoverColor = 0xE2D9C8;
  s.PressedColor = 0xEDE6D8;
  s.CheckedColor = 0xFFE58F;
  s.DisabledColor = 0xEDE6D8;
  s.BorderColor = 0x2E2620;
  s.CheckedBorderColor = 0x2E2620;
  s.TextColor = 0x1C1714;
  s.PriceTextColor = 0x5E554D;
  s.DisabledTextColor = 0x9E968D;
  s.MarkColor = 0x97897B;
  s.CheckedMarkColor = 0x2E2620;
  s.MarkGlyphColor = 0xFFFDF8;
  s.StrokeWidth = 2;
  return s;
}

void RetireWidget(QWidget* w) {
  // Deferred: a card may be freed while one of its rows is still handling a tap.
  w->hide();
  w->deleteLater();
}

}  // namespace

// ---- rules ----

std::vector<TMenuOptionGroupLinkInfo> TfraMenuOptionSelector::OfferedGroups(
    const std::vector<TMenuOptionGroupLinkInfo>& groups, const std::vector<TCartLineOption>& currentOptions) {
  std::vector<TMenuOptionGroupLinkInfo> offered;
  for (const TMenuOptionGroupLinkInfo& g : groups) {
    TMenuOptionGroupLinkInfo copy = g;
    copy.Group.Items.clear();
    for (const TOptionItemInfo& it : g.Group.Items) {
      bool onLine = false;
      for (const TCartLineOption& o : currentOptions)
        if (SameTextAscii(o.OptionItemId, it.OptionItemId)) onLine = true;
      if (!it.IsHidden || onLine) copy.Group.Items.push_back(it);
    }
    if (!copy.Group.Items.empty()) offered.push_back(std::move(copy));
  }
  return offered;
}

bool TfraMenuOptionSelector::IsMultiple(const TMenuOptionGroupLinkInfo& group) {
  return group.Group.SelectionType == TOptionSelectionType::ostMultiple;
}

int TfraMenuOptionSelector::MinimumChoices(const TMenuOptionGroupLinkInfo& group) {
  return group.IsRequired ? std::max(1, group.MinSelect) : 0;
}

std::string TfraMenuOptionSelector::GroupRuleText(const TMenuOptionGroupLinkInfo& group) {
  const int min = std::max(1, group.MinSelect);
  const int max = group.MaxSelect;
  if (IsMultiple(group)) {
    if (group.IsRequired)
      return UiTextFormat("필수 · 최소 %d~%d개 선택", "Required · Select %d~%d", {min, max >= 1 ? max : min});
    if (max < 1) return UiText("선택", "Optional");
    return UiTextFormat("선택 · 최대 %d개", "Optional · Max %d", {max});
  }
  if (group.IsRequired) return UiText("필수 · 최소 1개 선택", "Required · Select at least 1");
  return UiText("선택 · 최대 1개", "Optional · Max 1");
}

bool TfraMenuOptionSelector::CanApplyDefaultSelections(const std::vector<TMenuOptionGroupLinkInfo>& groups) {
  if (groups.empty()) return false;
  for (const TMenuOptionGroupLinkInfo& g : groups) {
    if (IsMultiple(g)) return false;
    int defaults = 0;
    for (const TOptionItemInfo& it : g.Group.Items)
      if (it.IsDefault) ++defaults;
    if (defaults != 1) return false;
  }
  return true;
}

std::string TfraMenuOptionSelector::PriceText(int64_t delta) {
  if (delta >= 1) return "+" + FormatMoneyWithSuffix(delta);
  if (delta < 0) return "-" + FormatMoneyWithSuffix(-delta);
  return std::string();
}

// ---- construction ----

TfraMenuOptionSelector::TfraMenuOptionSelector(QWidget* parent) : TAppPanel(parent) {
  setObjectName("fraMenuOptionSelector");
  resize(531, 527);
  pnlOptionHeader = new TAppPanel(this);
  pnlOptionHeader->setObjectName("pnlOptionHeader");
  lblOptionHeader = NewScreenLabel(pnlOptionHeader, 14, true, 0x1F2937);
  lblOptionHeader->setObjectName("lblOptionHeader");
  lblOptionHint = NewScreenLabel(pnlOptionHeader, 10, false, 0x475469);
  lblOptionHint->setObjectName("lblOptionHint");
  lblOptionHint->setWordWrap(true);
  lblOptionHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  sbOptionGroups = new QScrollArea(this);
  sbOptionGroups->setObjectName("sbOptionGroups");
  sbOptionGroups->setFrameShape(QFrame::NoFrame);
  sbOptionGroups->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sbOptionGroups->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  sbOptionGroups->setWidgetResizable(false);
  FGroupsContent = new TAppPanel();
  FGroupsContent->setObjectName("pnlOptionGroupsContent");
  sbOptionGroups->setWidget(FGroupsContent);
  sbOptionGroups->viewport()->installEventFilter(this);
  pnlOptionFooter = new TAppPanel(this);
  pnlOptionFooter->setObjectName("pnlOptionFooter");
  lblOptionSummaryLabel = NewScreenLabel(pnlOptionFooter, 10, false, 0x677280);
  lblOptionSummaryLabel->setObjectName("lblOptionSummaryLabel");
  lblOptionSummaryValue = NewScreenLabel(pnlOptionFooter, 12, true, 0x1F2937);
  lblOptionSummaryValue->setObjectName("lblOptionSummaryValue");
  SetLabelFitted(lblOptionSummaryValue, 8);
  btnOptionCancel = new TAppTileButton(pnlOptionFooter);
  btnOptionCancel->setObjectName("btnOptionCancel");
  btnOptionConfirm = new TAppTileButton(pnlOptionFooter);
  btnOptionConfirm->setObjectName("btnOptionConfirm");
  btnOptionCancel->OnClick = [this](TAppBaseButton*) { CancelClick(); };
  btnOptionConfirm->OnClick = [this](TAppBaseButton*) { ConfirmClick(); };
  Log("[OptionSelector] Create");
  ApplyBaseStyle();
  hide();
}

TfraMenuOptionSelector::~TfraMenuOptionSelector() { FDestroying = true; }

void TfraMenuOptionSelector::Log(const std::string& text) const {
  if (IsVerboseUiLogEnabled()) LogLine(text);
}

void TfraMenuOptionSelector::ApplyBaseStyle() {
  SetColor(0xFFFFFF);
  pnlOptionHeader->SetColor(0xFFFFFF);
  FGroupsContent->SetColor(0xFFFFFF);
  pnlOptionFooter->SetColor(0xFFFFFF);
  QPalette p = sbOptionGroups->palette();
  p.setColor(QPalette::Window, Qt::white);
  sbOptionGroups->setPalette(p);
  sbOptionGroups->viewport()->setPalette(p);
  lblOptionHeader->setFont(MakeUiFont(14, true));
  SetLabelColor(lblOptionHeader, 0x1F2937);
  lblOptionHint->setFont(MakeUiFont(10, false));
  SetLabelColor(lblOptionHint, 0x475469);
  SetLabelColor(lblOptionSummaryLabel, 0x677280);
  SetLabelColor(lblOptionSummaryValue, 0x1F2937);
  lblOptionSummaryValue->setText("-");
  for (TAppTileButton* b : {btnOptionCancel, btnOptionConfirm}) {
    b->setFont(MakeUiFont(11, true));
    b->SetCornerRadius(8);
    b->setCursor(Qt::PointingHandCursor);
  }
  ApplyLanguageStrings();
  SetButtonColors(btnOptionCancel, kClassicNormalButton);
  SetButtonColors(btnOptionConfirm, kClassicPrimaryButton);
  FCardColor = 0xFFFFFF;
  FTitleColor = 0x1F2937;
  FHintColor = 0x677280;
  DefaultOptionItemStyle(FOptionItemStyle);
}

void TfraMenuOptionSelector::ApplyScoreboardTheme() {
  SetColor(0x2A2F9A);
  pnlOptionHeader->SetColor(0x2A2F9A);
  FGroupsContent->SetColor(0x2A2F9A);
  pnlOptionFooter->SetColor(0x2A2F9A);
  QPalette p = sbOptionGroups->palette();
  p.setColor(QPalette::Window, ToQColor(0x2A2F9A));
  sbOptionGroups->setPalette(p);
  sbOptionGroups->viewport()->setPalette(p);
  FCardColor = 0x363CB0;
  FTitleColor = 0xFFFFFF;
  FHintColor = 0xD4D6F6;
  SetLabelColor(lblOptionHeader, 0xFFFFFF);
  SetLabelColor(lblOptionSummaryValue, 0xFFFFFF);
  SetLabelColor(lblOptionHint, 0xD4D6F6);
  SetLabelColor(lblOptionSummaryLabel, 0xD4D6F6);
  ApplyScoreboardButtonColors(btnOptionCancel, 0x2A2F9A, 0x464CC4, 0x363CB0, 0xFFFFFF, 0xFFFFFF);
  btnOptionCancel->SetStrokeWidth(2);
  ApplyScoreboardButtonColors(btnOptionConfirm, 0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F);
  FOptionItemStyle = ScoreboardOptionItemStyle();
  FThemeWheel = true;
  if (!FGroups.empty()) BuildGroupCards();
}

void TfraMenuOptionSelector::ApplyStorybookTheme() {
  SetColor(0xF7F4EB);
  pnlOptionHeader->SetColor(0xF7F4EB);
  FGroupsContent->SetColor(0xF7F4EB);
  pnlOptionFooter->SetColor(0xF7F4EB);
  QPalette p = sbOptionGroups->palette();
  p.setColor(QPalette::Window, ToQColor(0xF7F4EB));
  sbOptionGroups->setPalette(p);
  sbOptionGroups->viewport()->setPalette(p);
  FCardColor = 0xEDE6D8;
  FTitleColor = 0x1C1714;
  FHintColor = 0x5E554D;
  SetLabelColor(lblOptionHeader, 0x1C1714);
  SetLabelColor(lblOptionSummaryValue, 0x1C1714);
  SetLabelColor(lblOptionHint, 0x5E554D);
  SetLabelColor(lblOptionSummaryLabel, 0x5E554D);
  ApplyStorybookNormalStyle(btnOptionCancel);
  ApplyStorybookPrimaryStyle(btnOptionConfirm);
  FOptionItemStyle = StorybookOptionItemStyle();
  FThemeWheel = true;
  if (!FGroups.empty()) BuildGroupCards();
}

// ---- opening and closing ----

void TfraMenuOptionSelector::OpenForMenu(const TMenuCatalogItem& item,
                                         const std::vector<TMenuOptionGroupLinkInfo>& groups) {
  const uint64_t start = GetTickCount64();
  FMenuItem = item;
  FGroups = OfferedGroups(groups);
  Log("[OptionSelector] OpenForMenu menuId=" + item.MenuId + " menuName=" + item.Name +
      " groupCount=" + std::to_string(FGroups.size()));
  FSelections.assign(FGroups.size(), {});
  if (CanApplyDefaultSelections(FGroups)) {
    Log("[OptionSelector] OpenForMenu applying default selections");
    for (size_t g = 0; g < FGroups.size(); ++g) {
      const auto& items = FGroups[g].Group.Items;
      for (size_t j = 0; j < items.size(); ++j)
        if (items[j].IsDefault) {
          SetOptionSelected(static_cast<int>(g), static_cast<int>(j), true);
          break;
        }
    }
  }
  show();
  raise();
  Log("[OptionSelector] OpenForMenu visible and front");
  RefreshPanel();
  LogElapsed("[SalesPerf] OptionSelector.OpenForMenu groups=" + std::to_string(FGroups.size()), start);
}

void TfraMenuOptionSelector::OpenForEdit(const TMenuCatalogItem& item,
                                         const std::vector<TMenuOptionGroupLinkInfo>& groups,
                                         const std::vector<TCartLineOption>& currentOptions) {
  FMenuItem = item;
  FGroups = OfferedGroups(groups, currentOptions);
  Log("[OptionSelector] OpenForEdit menuId=" + item.MenuId + " menuName=" + item.Name + " groupCount=" +
      std::to_string(FGroups.size()) + " currentOptionCount=" + std::to_string(currentOptions.size()));
  FSelections.assign(FGroups.size(), {});
  for (size_t g = 0; g < FGroups.size(); ++g) {
    const auto& items = FGroups[g].Group.Items;
    for (size_t j = 0; j < items.size(); ++j)
      for (const TCartLineOption& o : currentOptions)
        if (SameTextAscii(o.OptionItemId, items[j].OptionItemId)) {
          SetOptionSelected(static_cast<int>(g), static_cast<int>(j), true);
          break;
        }
  }
  show();
  raise();
  Log("[OptionSelector] OpenForEdit visible and front");
  RefreshPanel();
}

void TfraMenuOptionSelector::CloseSelector() {
  Log("[OptionSelector] CloseSelector");
  FBuildQueued = false;
  FLastBuiltWidth = -1;
  FGroups.clear();
  FSelections.clear();
  ClearGroupCards();
  hide();
}

// The footer is built once, so a language switch must reach it here.
void TfraMenuOptionSelector::ApplyLanguageStrings() {
  lblOptionSummaryLabel->setText(ToQ(UiTextSelectionSummary()));
  btnOptionCancel->SetCaption(ToQ(UiTextCancel()));
  btnOptionConfirm->SetCaption(ToQ(UiTextConfirm()));
  if (!isHidden()) {
    lblOptionHeader->setText(ToQ(UiTextFormat("%s 옵션 선택", "%s Option Selection", {FMenuItem.Name})));
    lblOptionHint->setText(ToQ(UiText(
        "기본값이 있는 옵션은 미리 선택됩니다. 옵션을 확인하거나 변경한 뒤 확인을 눌러 담아 주세요.",
        "Options with default values are pre-selected. Verify or change options and press Confirm to add to cart.")));
  }
}

void TfraMenuOptionSelector::RefreshPanel() {
  Log("[OptionSelector] RefreshPanel menuId=" + FMenuItem.MenuId + " menuName=" + FMenuItem.Name +
      " groupCount=" + std::to_string(FGroups.size()) + " visible=" + (isHidden() ? "False" : "True"));
  ApplyLanguageStrings();
  LayoutHeader();
  QueueBuildGroupCards(true);
  UpdateSummary();
  Log("[OptionSelector] RefreshPanel queued rebuild and updated summary");
}

// ---- the group cards ----

int TfraMenuOptionSelector::GroupsClientWidth() const { return sbOptionGroups->width(); }

int TfraMenuOptionSelector::CardHeight(const TMenuOptionGroupLinkInfo& group) {
  const int n = static_cast<int>(group.Group.Items.size());
  return 8 * std::max(n - 1, 0) + kRowHeight * n + 60;
}

int TfraMenuOptionSelector::CardWidth() const {
  int content = 12;
  for (const auto& g : FGroups) content += CardHeight(g) + 12;
  int w = GroupsClientWidth() - 32;
  // The bar takes its width from the cards while it shows.
  if (content > sbOptionGroups->height()) w -= CompatGetSystemMetrics(2);
  return std::max(280, w);
}

void TfraMenuOptionSelector::QueueBuildGroupCards(bool force) {
  if (FDestroying) {
    Log("[OptionSelector] QueueBuildGroupCards skipped: destroying");
    return;
  }
  if (FBuildQueued) return;
  const int clientWidth = GroupsClientWidth();
  if (!force && !FCards.empty() && clientWidth == FLastBuiltWidth) {
    Log("[OptionSelector] QueueBuildGroupCards skipped: width unchanged clientWidth=" + std::to_string(clientWidth));
    return;
  }
  if (!force && !FCards.empty() && !FGroups.empty()) {
    LayoutGroupCards();
    return;
  }
  FBuildQueued = true;
  Log("[OptionSelector] QueueBuildGroupCards queued force=" + std::string(force ? "True" : "False") +
      " clientWidth=" + std::to_string(clientWidth) + " lastBuilt=" + std::to_string(FLastBuiltWidth) +
      " controlCount=" + std::to_string(FCards.size()));
  QTimer::singleShot(0, this, [this] { HandleDeferredBuildGroupCards(); });
}

void TfraMenuOptionSelector::HandleDeferredBuildGroupCards() {
  const uint64_t start = GetTickCount64();
  if (!FBuildQueued) return;  // closed meanwhile
  FBuildQueued = false;
  Log("[OptionSelector] HandleDeferredBuildGroupCards enter data=0 visible=" +
      std::string(isHidden() ? "False" : "True") + " destroying=" + (FDestroying ? "True" : "False"));
  if (FDestroying) {
    Log("[OptionSelector] HandleDeferredBuildGroupCards skipped: destroying");
    return;
  }
  if (isHidden()) {
    Log("[OptionSelector] HandleDeferredBuildGroupCards skipped: not visible");
    return;
  }
  BuildGroupCards();
  LogElapsed("[SalesPerf] OptionSelector.deferredBuild groups=" + std::to_string(FGroups.size()), start);
}

void TfraMenuOptionSelector::ClearGroupCards() {
  for (TAppPanel* c : FCards) RetireWidget(c);
  FCards.clear();
  FTitles.clear();
  FRules.clear();
  FOptionRows.clear();
}

void TfraMenuOptionSelector::BuildGroupCards() {
  if (FDestroying) {
    Log("[OptionSelector] BuildGroupCards skipped: destroying");
    return;
  }
  if (FRebuilding) {
    Log("[OptionSelector] BuildGroupCards skipped: already rebuilding");
    return;
  }
  const uint64_t start = GetTickCount64();
  FRebuilding = true;
  Log("[OptionSelector] BuildGroupCards enter groupCount=" + std::to_string(FGroups.size()) +
      " existingControls=" + std::to_string(FCards.size()) + " clientWidth=" + std::to_string(GroupsClientWidth()));
  FGroupsContent->setUpdatesEnabled(false);
  try {
    ClearGroupCards();
    FOptionRows.resize(FGroups.size());
    const int w = CardWidth();
    Log("[OptionSelector] BuildGroupCards layout cardWidth=" + std::to_string(w));
    int top = 12;
    for (size_t g = 0; g < FGroups.size(); ++g) {
      const TMenuOptionGroupLinkInfo& group = FGroups[g];
      const auto& items = group.Group.Items;
      Log("[OptionSelector] BuildGroupCards group[" + std::to_string(g) + "] name=" + group.Group.Name +
          " itemCount=" + std::to_string(items.size()));
      const int h = CardHeight(group);
      auto* card = new TAppPanel(FGroupsContent);
      card->SetColor(FCardColor);
      card->setGeometry(16, top, w, h);
      QLabel* title = NewScreenLabel(card, 11, true, FTitleColor);
      title->setText(ToQ(group.Group.Name));
      title->setGeometry(12, 12, w - 224, 28);
      QLabel* rule = NewScreenLabel(card, 9, false, FHintColor);
      rule->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      rule->setText(ToQ(GroupRuleText(group)));
      rule->setGeometry(w - 212, 12, 200, 28);
      for (size_t j = 0; j < items.size(); ++j) {
        auto* row = new TAppOptionItem(card);
        row->ApplyStyle(FOptionItemStyle);
        row->SetMarkKind(IsMultiple(group) ? TAppOptionMarkKind::omkCheck : TAppOptionMarkKind::omkRadio);
        row->SetCaption(ToQ(items[j].Name));
        row->SetPriceText(ToQ(PriceText(items[j].PriceDelta)));
        row->SetTag(PackOptionTag(static_cast<int>(g), static_cast<int>(j)));
        row->setCursor(Qt::PointingHandCursor);
        row->OnClick = [this](TAppBaseButton* s) { HandleOptionItemClick(static_cast<TAppOptionItem*>(s)); };
        row->setGeometry(12, 48 + kRowStep * static_cast<int>(j), w - 24, kRowHeight);
        FOptionRows[g].push_back(row);
      }
      card->show();
      FCards.push_back(card);
      FTitles.push_back(title);
      FRules.push_back(rule);
      top += h + 12;
    }
    FGroupsContent->resize(std::max(GroupsClientWidth(), w + 32), std::max(top + 12, sbOptionGroups->height()));
    FLastBuiltWidth = GroupsClientWidth();
    UpdateOptionRowStates();
  } catch (...) {
    FGroupsContent->setUpdatesEnabled(true);
    FRebuilding = false;
    throw;
  }
  FGroupsContent->setUpdatesEnabled(true);
  FRebuilding = false;
  Log("[OptionSelector] BuildGroupCards completed cards=" + std::to_string(FCards.size()) +
      " scrollRange=" + std::to_string(FGroupsContent->height()));
  LogElapsed("[SalesPerf] OptionSelector.BuildGroupCards groups=" + std::to_string(FGroups.size()), start);
}

void TfraMenuOptionSelector::LayoutGroupCards() {
  if (FGroups.empty() || FRebuilding) return;
  const int w = CardWidth();
  int top = 12;
  const size_t n = std::min(FGroups.size(), FCards.size());
  for (size_t g = 0; g < n; ++g) {
    const int h = CardHeight(FGroups[g]);
    FCards[g]->setGeometry(16, top, w, h);
    FRules[g]->setGeometry(w - 212, 12, 200, 28);
    FTitles[g]->setGeometry(12, 12, w - 224, 28);
    for (TAppOptionItem* row : FOptionRows[g]) row->setGeometry(12, row->y(), w - 24, kRowHeight);
    top += h + 12;
  }
  FGroupsContent->resize(std::max(GroupsClientWidth(), w + 32), std::max(top + 12, sbOptionGroups->height()));
  FLastBuiltWidth = GroupsClientWidth();
}

TAppOptionItem* TfraMenuOptionSelector::OptionRow(int g, int j) const {
  if (g < 0 || g >= static_cast<int>(FOptionRows.size())) return nullptr;
  const auto& rows = FOptionRows[static_cast<size_t>(g)];
  if (j < 0 || j >= static_cast<int>(rows.size())) return nullptr;
  return rows[static_cast<size_t>(j)];
}

// ---- layout ----

void TfraMenuOptionSelector::LayoutHeader() {
  pnlOptionHeader->setGeometry(0, 0, width(), kHeaderHeight);
  lblOptionHeader->setGeometry(16, 10, std::max(1, width() - 32), 30);
  const int hintWidth = pnlOptionHeader->width() < 332 ? 300 : pnlOptionHeader->width() - 32;
  lblOptionHint->setGeometry(16, 42, hintWidth, 48);
}

void TfraMenuOptionSelector::LayoutFooter() {
  pnlOptionFooter->setGeometry(0, std::max(kHeaderHeight, height() - kFooterHeight), width(), kFooterHeight);
  const int y = std::max(0, (pnlOptionFooter->height() - 44) / 2);
  btnOptionConfirm->setGeometry(width() - 156, y, 140, 44);
  btnOptionCancel->setGeometry(btnOptionConfirm->x() - 152, y, 140, 44);
  const int valueWidth = std::max(1, btnOptionCancel->x() - 32);
  lblOptionSummaryLabel->setGeometry(16, 10, valueWidth, 20);
  lblOptionSummaryValue->setGeometry(16, 32, valueWidth, 30);
}

void TfraMenuOptionSelector::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutHeader();
  sbOptionGroups->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight - kFooterHeight));
  LayoutFooter();
  if (!FCards.empty() && !FGroups.empty())
    LayoutGroupCards();
  else
    QueueBuildGroupCards(false);
}

bool TfraMenuOptionSelector::eventFilter(QObject* watched, QEvent* event) {
  if (FThemeWheel && watched == sbOptionGroups->viewport() && event->type() == QEvent::Wheel) {
    auto* we = static_cast<QWheelEvent*>(event);
    QScrollBar* bar = sbOptionGroups->verticalScrollBar();
    bar->setValue(std::clamp(bar->value() - (we->angleDelta().y() / 120) * 60, bar->minimum(), bar->maximum()));
    we->accept();
    return true;
  }
  return TAppPanel::eventFilter(watched, event);
}

// ---- choosing ----

bool TfraMenuOptionSelector::IsSelected(int g, int j) const {
  if (g < 0 || g >= static_cast<int>(FSelections.size())) return false;
  const auto& s = FSelections[static_cast<size_t>(g)];
  return std::find(s.begin(), s.end(), j) != s.end();
}

void TfraMenuOptionSelector::SetOptionSelected(int g, int j, bool on) {
  if (g < 0 || g >= static_cast<int>(FSelections.size()) || g >= static_cast<int>(FGroups.size())) return;
  auto& s = FSelections[static_cast<size_t>(g)];
  if (IsMultiple(FGroups[static_cast<size_t>(g)])) {
    const auto it = std::find(s.begin(), s.end(), j);
    if (on && it == s.end()) s.push_back(j);
    if (!on && it != s.end()) s.erase(it);
  } else if (on) {
    s.assign(1, j);
  } else {
    s.clear();
  }
}

void TfraMenuOptionSelector::HandleOptionItemClick(TAppOptionItem* row) {
  if (!row) return;
  int g = 0, j = 0;
  UnpackOptionTag(static_cast<int>(row->Tag()), g, j);
  if (g < 0 || g >= static_cast<int>(FGroups.size())) return;
  const TMenuOptionGroupLinkInfo& group = FGroups[static_cast<size_t>(g)];
  const bool selected = IsSelected(g, j);
  // The last choice of a required single-choice group stays.
  if (selected && group.IsRequired && !IsMultiple(group) &&
      static_cast<int>(FSelections[static_cast<size_t>(g)].size()) - 1 < MinimumChoices(group))
    return;
  Log("[OptionSelector] HandleOptionItemClick groupIndex=" + std::to_string(g) + " itemIndex=" + std::to_string(j) +
      " select=" + (selected ? "False" : "True"));
  SetOptionSelected(g, j, !selected);
  UpdateOptionRowStates();
  UpdateSummary();
}

void TfraMenuOptionSelector::UpdateOptionRowStates() {
  for (size_t g = 0; g < FOptionRows.size() && g < FGroups.size(); ++g) {
    const TMenuOptionGroupLinkInfo& group = FGroups[g];
    const bool full = IsMultiple(group) && group.MaxSelect > 0 &&
                      static_cast<int>(FSelections[g].size()) >= group.MaxSelect;
    for (size_t j = 0; j < FOptionRows[g].size(); ++j) {
      const bool checked = IsSelected(static_cast<int>(g), static_cast<int>(j));
      FOptionRows[g][j]->SetChecked(checked);
      FOptionRows[g][j]->setEnabled(checked || !full);
    }
  }
}

void TfraMenuOptionSelector::UpdateSummary() {
  int count = 0;
  int64_t sum = 0;
  for (size_t g = 0; g < FSelections.size() && g < FGroups.size(); ++g)
    for (int j : FSelections[g]) {
      ++count;
      sum += FGroups[g].Group.Items[static_cast<size_t>(j)].PriceDelta;
    }
  if (count == 0) {
    lblOptionSummaryValue->setText("-");
    return;
  }
  lblOptionSummaryValue->setText(
      ToQ(UiTextFormat("총 %d개 선택 / +%s", "%d selected / +%s", {count, FormatMoneyWithSuffix(sum)})));
}

bool TfraMenuOptionSelector::CollectSelectedOptions(std::vector<TCartLineOption>& options) {
  options.clear();
  for (size_t g = 0; g < FGroups.size(); ++g) {
    const TMenuOptionGroupLinkInfo& group = FGroups[g];
    const int count = static_cast<int>(FSelections[g].size());
    if (group.IsRequired && count < MinimumChoices(group)) {
      CompatShowMessage(UiTextFormat("%s 옵션을 선택해 주세요.", "Please select option for %s.", {group.Group.Name}));
      options.clear();
      return false;
    }
    if (group.MaxSelect > 0 && count > group.MaxSelect) {
      CompatShowMessage(UiTextFormat("%s 옵션은 최대 %d개까지 선택할 수 있습니다.",
                                     "You can select up to %1:d options for %0:s.",
                                     {group.Group.Name, group.MaxSelect}));
      options.clear();
      return false;
    }
    for (int j : FSelections[g]) {
      const TOptionItemInfo& it = group.Group.Items[static_cast<size_t>(j)];
      TCartLineOption o;
      o.OptionGroupId = group.OptionGroupId;
      o.OptionItemId = it.OptionItemId;
      o.OptionGroupName = group.Group.Name;
      o.OptionItemName = it.Name;
      o.PriceDelta = it.PriceDelta;
      o.Quantity = 1;
      options.push_back(o);
    }
  }
  return true;
}

void TfraMenuOptionSelector::ConfirmClick() {
  std::vector<TCartLineOption> options;
  if (!CollectSelectedOptions(options)) return;
  if (OnConfirm) OnConfirm(this, FMenuItem, options);
}

void TfraMenuOptionSelector::CancelClick() {
  CloseSelector();
  if (OnCancel) OnCancel(this);
}

}  // namespace varnel
