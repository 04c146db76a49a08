#pragma once
// The program's icons: single-colour PNG pictures beside the program whose
// alpha gives the shape, tinted into image lists by colour and set, plus
// recoloured lists built on demand for buttons, and the two sign-in logos
// drawn from SVG text kept in the program. UI thread only.
#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QObject>

#include <map>
#include <string>
#include <vector>

#include "ui/AppBaseButton.h"
#include "ui/AppColor.h"
#include "ui/AppImageList.h"

namespace varnel {

// The icon sets, in index order.
const std::vector<std::string>& NavigationIconSet();  // 13 icons
const std::vector<std::string>& ActionIconSet();      // 8 icons
const std::vector<std::string>& GeneralIconSet();     // 21 icons

// General-set indexes that several screens use by number.
constexpr int kIconClose = 7;
constexpr int kIconArrowBack = 8;
constexpr int kIconBackspace = 19;

// "<folder>/assets/icons/png/<name>.png", the folder starting beside the
// program and moving up until the file is found; empty when it is not.
bool FindIconFile(const std::string& name, std::string& path);
// Area-averaging resample to the size (the box filter), premultiplied; an
// enlargement in either direction falls back to smooth scaling.
QImage BoxResample(const QImage& source, int width, int height);
// A fully transparent 32-bit image of at least 1 x 1.
QImage PrepareTransparentBitmap(int width, int height);
// The icon resampled to the size (box filter) in the colour, keeping its
// alpha; a transparent image when the file is missing or unreadable.
QImage LoadIconBitmap(const std::string& name, int width, int height, TColor color);
void SetupImageList(TAppImageList* list, int width, int height);
void AddIcon(TAppImageList* list, const std::string& name, TColor color);
// Shows icon Index of the list centred and scaled in the image control.
void AssignIconToImage(QLabel* image, TAppImageList* list, int index);
// (R * 299 + G * 587 + B * 114) / 1000.
int IconBrightness(TColor color);

class TdmUiAssets : public QObject {
  Q_OBJECT
 public:
  TdmUiAssets();
  ~TdmUiAssets() override;

  TAppImageList* PrimaryIcons;       // navigation set, #3B82F6
  TAppImageList* AddPrimaryIcons;    // add, #3B82F6
  TAppImageList* RemoveDangerIcons;  // remove and delete, #EF4444
  TAppImageList* WhiteIcons;         // action set, #FFFFFF
  TAppImageList* DarkIcons;          // general set, #1F2937
  TAppImageList* ChevronsWhite;      // chevrons, #FFFFFF
  TAppImageList* ChevronsMuted;      // chevrons and search, #6B7280
  TAppImageList* HideDark16;
  TAppImageList* HideWhite16;

  TAppImageList* GetDarkIconsWhite();
  TAppImageList* GetDarkIconsDisabled();
  TAppImageList* GetDarkIconsDanger();
  TAppImageList* GetPrimaryIconsWhite();
  TAppImageList* GetPrimaryIconsDisabled();

  // The list's set in the colour (cached by set and colour), or nullptr for
  // lists of no set and for none / default colours.
  TAppImageList* GetRecoloredIconList(TAppImageList* list, TColor color);
  // For enabled buttons with a caption: a light list under a dark caption,
  // or the dark list under a light caption, takes the caption's colour.
  TAppImageList* GetContrastIconList(TAppImageList* list, TColor color);

  // Whether the variant was built already (for tests).
  bool HasDarkIconsWhite() const { return FDarkIconsWhite != nullptr; }
  size_t RecolorCacheSize() const { return FRecolorCache.size(); }

 private:
  TAppImageList* NewList(int size);
  TAppImageList* BuildSet(const std::vector<std::string>& names, TColor color, int size = 24);

  TAppImageList* FDarkIconsWhite = nullptr;
  TAppImageList* FDarkIconsDisabled = nullptr;
  TAppImageList* FDarkIconsDanger = nullptr;
  TAppImageList* FPrimaryIconsWhite = nullptr;
  TAppImageList* FPrimaryIconsDisabled = nullptr;
  std::map<std::string, TAppImageList*> FRecolorCache;
};

// The singleton, created on first use (which installs the buttons' icon hooks).
TdmUiAssets& UiAssets();
void EnsureUiAssets();
bool UiAssetsCreated();
// Clears the hooks and frees the singleton (shutdown).
void FreeUiAssets();

// Add and remove icons on buttons: style 0 white, 1 primary / danger, else dark.
void SetAddIcon(TAppBaseButton* button, int style, bool clearCaption, int iconSpacing);
void SetRemoveIcon(TAppBaseButton* button, int style, bool clearCaption, int iconSpacing);

// Sign-in logos.
QImage RenderSvgText(const QByteArray& svgText, int size, TColor background);
QImage SocialLogoBitmap(bool isGoogle, int size, TColor background);
QImage SocialLogoBadge(bool isGoogle, int size, TColor background);

}  // namespace varnel
