#pragma once
// The option panel of the sales screen: one card per option group of the
// tapped menu (or of a cart line being edited), one row per option item. It
// keeps each group's single or multiple choice, its required flag and its
// minimum and maximum counts, sums the price deltas, and on Confirm hands
// the chosen options back as cart line options. The cards are built on the
// next pass of the event loop, so that opening stays fast.
//
// Hidden option items are not offered, except one a line being edited
// already carries (so a confirm keeps it); a group left without items is not
// shown. A required group needs at least one choice whatever its stored
// minimum says.
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "data/MenuCatalogRepository.h"
#include "data/SalesTypes.h"
#include "ui/AppOptionItem.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfraMenuOptionSelector : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfraMenuOptionSelector(QWidget* parent = nullptr);
  ~TfraMenuOptionSelector() override;

  void OpenForMenu(const TMenuCatalogItem& item, const std::vector<TMenuOptionGroupLinkInfo>& groups);
  void OpenForEdit(const TMenuCatalogItem& item, const std::vector<TMenuOptionGroupLinkInfo>& groups,
                   const std::vector<TCartLineOption>& currentOptions);
  void CloseSelector();
  // The footer's and, while open, the header's texts in the current language.
  void ApplyLanguageStrings();
  void ApplyScoreboardTheme();
  void ApplyStorybookTheme();

  // Fires when Confirm passes the checks; the frame stays open (the screen
  // closes it once it has applied the options).
  std::function<void(TfraMenuOptionSelector* sender, const TMenuCatalogItem& item,
                     const std::vector<TCartLineOption>& options)>
      OnConfirm;
  // Fires after Cancel has closed the frame.
  std::function<void(TfraMenuOptionSelector* sender)> OnCancel;

  // ---- rules ----
  // The groups as offered: hidden items left out unless one of the current
  // options names them; groups without items left out.
  static std::vector<TMenuOptionGroupLinkInfo> OfferedGroups(const std::vector<TMenuOptionGroupLinkInfo>& groups,
                                                             const std::vector<TCartLineOption>& currentOptions = {});
  static bool IsMultiple(const TMenuOptionGroupLinkInfo& group);
  // The fewest choices Confirm accepts: at least 1 for a required group, 0 otherwise.
  static int MinimumChoices(const TMenuOptionGroupLinkInfo& group);
  static std::string GroupRuleText(const TMenuOptionGroupLinkInfo& group);
  // No multiple-choice group, every group with exactly one default, at least one group.
  static bool CanApplyDefaultSelections(const std::vector<TMenuOptionGroupLinkInfo>& groups);
  static int PackOptionTag(int groupIndex, int itemIndex) { return groupIndex * 65536 + (itemIndex & 0xFFFF); }
  static void UnpackOptionTag(int tag, int& groupIndex, int& itemIndex) {
    groupIndex = tag / 65536;
    itemIndex = tag % 65536;
  }
  static std::string PriceText(int64_t delta);

  // ---- what the rows and buttons raise ----
  void HandleOptionItemClick(TAppOptionItem* row);
  void ConfirmClick();
  void CancelClick();
  // The options of the selection, or false after showing why not.
  bool CollectSelectedOptions(std::vector<TCartLineOption>& options);
  void SetOptionSelected(int groupIndex, int itemIndex, bool on);
  bool IsSelected(int groupIndex, int itemIndex) const;

  // ---- state (tests read it) ----
  const TMenuCatalogItem& MenuItem() const { return FMenuItem; }
  const std::vector<TMenuOptionGroupLinkInfo>& Groups() const { return FGroups; }
  const std::vector<std::vector<int>>& Selections() const { return FSelections; }
  bool BuildQueued() const { return FBuildQueued; }
  int LastBuiltWidth() const { return FLastBuiltWidth; }
  int CardCount() const { return static_cast<int>(FCards.size()); }
  TAppPanel* GroupCard(int g) const { return FCards.at(static_cast<size_t>(g)); }
  QLabel* GroupTitle(int g) const { return FTitles.at(static_cast<size_t>(g)); }
  QLabel* GroupRule(int g) const { return FRules.at(static_cast<size_t>(g)); }
  TAppOptionItem* OptionRow(int g, int j) const;
  QLabel* HeaderLabel() const { return lblOptionHeader; }
  QLabel* HintLabel() const { return lblOptionHint; }
  QLabel* SummaryLabel() const { return lblOptionSummaryLabel; }
  QLabel* SummaryValue() const { return lblOptionSummaryValue; }
  TAppTileButton* CancelButton() const { return btnOptionCancel; }
  TAppTileButton* ConfirmButton() const { return btnOptionConfirm; }
  QScrollArea* GroupsScroll() const { return sbOptionGroups; }
  TAppPanel* HeaderPanel() const { return pnlOptionHeader; }
  TAppPanel* FooterPanel() const { return pnlOptionFooter; }
  TColor CardColor() const { return FCardColor; }
  const TAppOptionItemStyle& OptionItemStyle() const { return FOptionItemStyle; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyBaseStyle();
  void RefreshPanel();
  void QueueBuildGroupCards(bool force);
  void HandleDeferredBuildGroupCards();
  void BuildGroupCards();
  void LayoutGroupCards();
  void LayoutHeader();
  void LayoutFooter();
  void ClearGroupCards();
  void UpdateOptionRowStates();
  void UpdateSummary();
  int CardWidth() const;
  static int CardHeight(const TMenuOptionGroupLinkInfo& group);
  int GroupsClientWidth() const;
  void StyleThemeCards();
  void Log(const std::string& text) const;

  TAppPanel* pnlOptionHeader = nullptr;
  QLabel* lblOptionHeader = nullptr;
  QLabel* lblOptionHint = nullptr;
  QScrollArea* sbOptionGroups = nullptr;
  TAppPanel* FGroupsContent = nullptr;
  TAppPanel* pnlOptionFooter = nullptr;
  QLabel* lblOptionSummaryLabel = nullptr;
  QLabel* lblOptionSummaryValue = nullptr;
  TAppTileButton* btnOptionCancel = nullptr;
  TAppTileButton* btnOptionConfirm = nullptr;

  TMenuCatalogItem FMenuItem;
  std::vector<TMenuOptionGroupLinkInfo> FGroups;
  std::vector<std::vector<int>> FSelections;
  std::vector<std::vector<TAppOptionItem*>> FOptionRows;
  std::vector<TAppPanel*> FCards;
  std::vector<QLabel*> FTitles;
  std::vector<QLabel*> FRules;
  bool FBuildQueued = false;
  bool FRebuilding = false;
  bool FDestroying = false;
  bool FThemeWheel = false;
  int FLastBuiltWidth = -1;
  TColor FCardColor = 0xFFFFFF;
  TColor FTitleColor = 0x1F2937;
  TColor FHintColor = 0x677280;
  TAppOptionItemStyle FOptionItemStyle;
};

}  // namespace varnel
