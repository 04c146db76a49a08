// The preset picture picker of the menu edit dialog: six tiles a row in a
// scroll area, "No Image" and Cancel below.
#include <QPixmap>
#include <QScrollArea>

#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "menu/screens/untMenuEditDialog.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

TfrmMenuPresetPicker::TfrmMenuPresetPicker(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmMenuPresetPicker");
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(0xE8EEF5);
  setFont(MakeUiFont(10, false));
  // BuildContent repeats this 680 by 520 as literals, so a new size has to be changed there too.
  SetClientSize(680, 520);
}

// Builds the controls once per form: a 22 high header, a scroll area of 520 - 22 - 58 = 440 and a
// 58 high button bar. FSelectedKey must be set before the call, because the highlighted tile is
// worked out here.
void TfrmMenuPresetPicker::BuildContent() {
  if (FBuilt) return;
  FBuilt = true;
  auto* header = new QLabel(this);
  header->setObjectName("lblHeader");
  header->setFont(MakeUiFont(10, true));
  header->setText(ToQ(UiText("판매 화면에 표시할 대표 이미지를 선택하세요.", "Select an image to show on the sales screen.")));
  header->setGeometry(8, 0, 664, 22);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("sbPresets");
  scroll->setGeometry(0, 22, 680, 520 - 22 - 58);
  scroll->setStyleSheet("QScrollArea { background: white; border: none; }");
  auto* content = new QWidget;
  content->setStyleSheet("background: white;");
  FPresets = TAppMenuPresetAssets::GetPresets();
  // Rounds up to whole rows: 13 presets give (13 + 5) / 6 = 3 rows, and an empty list gives 0.
  const int rows = (static_cast<int>(FPresets.size()) + 5) / 6;
  content->resize(6 * 106 + 12, rows * 118 + 12);
  for (size_t i = 0; i < FPresets.size(); ++i) {
    const TMenuPresetItemInfo& preset = FPresets[i];
    const bool current = SameTextAscii(preset.Key, FSelectedKey);
    auto* tile = new TMenuClickLabel(content);
    tile->setObjectName(ToQ("tile_" + preset.Key));
    // Index 7 falls in column 1 of row 1, at x = 106 + 12 = 118 and y = 118 + 12 = 130. A 96 by
    // 108 tile leaves a gap of 10 to the next one.
    tile->setGeometry(static_cast<int>(i % 6) * 106 + 12, static_cast<int>(i / 6) * 118 + 12, 96, 108);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setStyleSheet(current ? "QLabel { background: #FFF1EA; }" : "QLabel { background: white; }");
    // Captured by value, as the loop counter no longer exists when a click arrives.
    const int index = static_cast<int>(i);
    tile->OnClick = [this, index](Qt::KeyboardModifiers) { TileClick(index); };
    auto* picture = new TMenuClickLabel(tile);
    picture->setGeometry(8, 8, 80, 72);
    picture->setAlignment(Qt::AlignCenter);
    // The picture and the caption lie over the tile, so they share its handler and a click on
    // either picks the same preset.
    picture->OnClick = tile->OnClick;
    const std::string path = TAppMenuPresetAssets::GetPresetImagePath(preset.Key);
    if (!path.empty()) {
      // The fill colour matches the tile's style sheet. Without a path or a readable image the
      // tile keeps just its caption.
      const QImage scaled = TAppMenuImageScaler::CreateBitmap(path, 80, 72, true, current ? 0xFFF1EA : 0xFFFFFF);
      if (!scaled.isNull()) picture->setPixmap(QPixmap::fromImage(scaled));
    }
    auto* label = new TMenuClickLabel(tile);
    label->setGeometry(5, 84, 86, 18);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(MakeUiFont(9, current));
    label->setText(ToQ(UiText(preset.LabelKo, preset.LabelEn)));
    label->OnClick = tile->OnClick;
    FTiles.push_back(tile);
  }
  scroll->setWidget(content);
  auto* bar = new QWidget(this);
  bar->setGeometry(0, 520 - 58, 680, 58);
  FNoImage = new TAppTileButton(bar);
  FNoImage->setObjectName("btnNoImage");
  FNoImage->setGeometry(16, 8, 144, 40);
  FNoImage->SetCaption(ToQ(UiText("이미지 없음", "No Image")));
  ApplyMenuNormalStyle(FNoImage);
  FNoImage->OnClick = [this](TAppBaseButton*) { NoImageClick(); };
  FCancel = new TAppTileButton(bar);
  FCancel->setObjectName("btnCancel");
  FCancel->setGeometry(680 - 136, 8, 120, 40);
  FCancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  ApplyMenuNormalStyle(FCancel);
  FCancel->OnClick = [this](TAppBaseButton*) { CancelClick(); };
}

void TfrmMenuPresetPicker::TileClick(int index) {
  if (index < 0 || index >= static_cast<int>(FPresets.size())) return;
  FSelectedKey = FPresets[static_cast<size_t>(index)].Key;
  SetModalResult(mrOk);
}

void TfrmMenuPresetPicker::NoImageClick() {
  // An accepted dialog with an empty key is how "No Image" reaches the caller.
  FSelectedKey.clear();
  SetModalResult(mrOk);
}

// Returns true with the picked key, which is empty for "No Image". Any result other than mrOk
// returns false and leaves key untouched.
bool TfrmMenuPresetPicker::Execute(const std::string& currentKey, std::string& key) {
  FSelectedKey = currentKey;
  SetCaption(ToQ(UiText("대표 이미지 선택", "Select Image")));
  BuildContent();
  if (ShowInPopupHost(this) != mrOk) return false;
  key = FSelectedKey;
  return true;
}

}  // namespace varnel
