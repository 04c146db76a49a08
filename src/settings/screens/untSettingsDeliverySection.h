/*
 * Declares a scrolling settings panel around a fixed array of cards, each tying one channel's
 * widgets to its credential record. The ISettingsSection overrides cover language, loading and
 * layout, while the private handlers take a card index, so one set of methods serves all the
 * cards. The repositories are shared by the whole panel and reached through accessors that return
 * references.
 */
#pragma once
// Section 6 of the settings, "Delivery App Integration": one card per
// delivery platform with its login, automatic collection switch, sign-in and
// collection through the scraper, account status, last collection time and a
// local test reply to a collected review.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>

#include <array>
#include <memory>
#include <string>

#include "channels/ChannelCredentialRepository.h"
#include "core/MessageBoxCompat.h"
#include "settings/screens/SettingsSection.h"
#include "ui/AppPanel.h"
#include "ui/AppRoundPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

// Forward declarations are enough here because the header only names these types in references,
// parameters and unique_ptr members.
class TChannelReviewRepository;
class TChannelSalesRepository;
struct TChannelScraperTaskResult;

// The widget pointers are plain and start null, so a card is unusable until its controls exist.
// Copying a card would leave two structs pointing at the same widgets; pass it by reference.
struct TDeliveryChannelCard {
  std::string ChannelCode;
  std::string KoreanName;
  TChannelCredential Credential;
  TAppRoundPanel* pnlChannelCard = nullptr;
  QLabel* lblChannelBadge = nullptr;
  QLabel* lblChannelName = nullptr;
  QLabel* lblChannelStatus = nullptr;
  QLabel* lblLoginIdCaption = nullptr;
  QLineEdit* edtLoginId = nullptr;
  QLabel* lblPasswordCaption = nullptr;
  QLineEdit* edtPassword = nullptr;
  QCheckBox* chkAutoCollect = nullptr;
  QCheckBox* chkFastCollect = nullptr;  // BAEMIN only
  QLabel* lblLastCollection = nullptr;
  TAppTileButton* btnSaveAccount = nullptr;
  TAppTileButton* btnChannelLogin = nullptr;
  TAppTileButton* btnCollectNow = nullptr;
  TAppTileButton* btnReviewReply = nullptr;
};

// The status text of a stored auth_status and its badge colours.
struct TChannelStatusLook {
  std::string Text;
  TColor Background;
  TColor Foreground;
};
TChannelStatusLook ChannelStatusText(const std::string& authStatus);

class TfraSettingsDeliverySection : public TAppPanel, public ISettingsSection {
  Q_OBJECT
 public:
  // Sizes FCards, so the card indices below must stay within 0 to 2; a further channel needs both
  // a new index and a higher count.
  static constexpr int kCardCount = 3;
  static constexpr int kBaeminCard = 0;
  static constexpr int kYogiyoCard = 1;
  static constexpr int kCoupangCard = 2;

  explicit TfraSettingsDeliverySection(QWidget* owner);
  // Must be defined where the forward-declared repositories are complete types, since the
  // unique_ptr members delete them there.
  ~TfraSettingsDeliverySection() override;

  void ApplyLanguageStrings() override;
  void LoadSection() override;
  void LayoutSection() override;
  // The stored accounts into the cards, when the section is visible.
  void RefreshChannelCards();

  // Index must be 0 to kCardCount - 1, as std::array does not check it. The reference stays valid
  // as long as the panel lives.
  TDeliveryChannelCard& Card(int index) { return FCards[index]; }

  QScrollArea* scrollDelivery = nullptr;
  TAppPanel* pnlDeliveryContent = nullptr;
  QLabel* lblDeliveryTitle = nullptr;
  QTimer* tmrTaskPoll = nullptr;
  QTimer* tmrDeferredLoad = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateChannelCards();
  void ReloadChannelCards();
  void ReadCredential(TDeliveryChannelCard& card);
  void ShowPasswordHint(TDeliveryChannelCard& card);
  void RefreshChannelCard(int index);
  void SetCardsEnabled(bool enabled);
  void ShowMessageIfVisible(const std::string& text, int dialogType = mtInformation);
  void ShowStatus(TDeliveryChannelCard& card, const std::string& text);

  void HandleSaveAccountClick(int index);
  void HandleChannelTaskClick(int index, bool collect);
  void HandleReviewReplyClick(int index);
  void HandleTaskPollTimer();
  void ApplyTaskResult(const TChannelScraperTaskResult& result);

  TChannelCredentialRepository& Credentials();
  TChannelSalesRepository& Sales();
  TChannelReviewRepository& Reviews();

  std::array<TDeliveryChannelCard, kCardCount> FCards;
  int FTick = 0;
  std::unique_ptr<TChannelCredentialRepository> FCredentials;
  std::unique_ptr<TChannelSalesRepository> FSales;
  std::unique_ptr<TChannelReviewRepository> FReviews;
};

}  // namespace varnel
