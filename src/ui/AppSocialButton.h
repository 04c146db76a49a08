#pragma once
// A sign-in button for an outside account (Kakao or Google): the provider's
// logo, the caption and an optional pill badge at the right, such as
// "Recent" on the provider used last.
#include <QImage>
#include <QString>

#include <cstdint>

#include "ui/AppTileButton.h"

namespace varnel {

class TAppSocialButton : public TAppTileButton {
  Q_OBJECT
 public:
  explicit TAppSocialButton(QWidget* parent = nullptr);
  ~TAppSocialButton() override;

  static constexpr uint8_t kProviderKakao = 0;
  static constexpr uint8_t kProviderGoogle = 1;

  uint8_t Provider() const { return FProvider; }
  void SetProvider(uint8_t value);
  QString BadgeText() const { return FBadgeText; }
  void SetBadgeText(const QString& value) { Assign(FBadgeText, value); }
  TColor AccentColor() const { return FAccentColor; }
  void SetAccentColor(TColor value) { Assign(FAccentColor, value); }

  // The key of the logo last built ("provider/size/background"), for tests.
  QString LogoKey() const { return FLogoKey; }
  // Where the last paint put its parts (client coordinates).
  QRect LogoRect() const { return FLogoRect; }
  QRect CaptionRect() const { return FCaptionRect; }
  QRect BadgeRect() const { return FBadgeRect; }

 protected:
  void PaintContent(QPainter& canvas) override;

 private:
  const QImage& Logo(int size, TColor background);

  uint8_t FProvider = kProviderKakao;
  QString FBadgeText;
  TColor FAccentColor = 0x3B82F6;
  QImage FLogo;
  QString FLogoKey;
  QRect FLogoRect;
  QRect FCaptionRect;
  QRect FBadgeRect;
};

}  // namespace varnel
