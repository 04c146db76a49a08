/*
 * Shows a help text in a scroll area with two step buttons below it. Sections holds the wording in
 * Korean and English, HelpText joins it into one string for the UI's language, and the constructor
 * puts that string in a label. LayoutText then sizes the label to the wrapped text, from which the
 * scroll bar gets its range, and the two click methods move that bar. Text and font have to be set
 * before LayoutText measures them; a resize measures again.
 */
#include "menu/screens/untMenuCatalogImportExportHelp.h"

#include <QScrollBar>

#include <algorithm>
#include <vector>

#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// Korean has to be set in each line: HelpText makes a std::string from it when English is null,
// and a null pointer there is undefined behaviour.
struct THelpLine {
  const char* Korean;
  const char* English;  // nullptr: the same in both
  bool Indented;
};

// One inner vector is one section, its heading first. The table is built on the first call and
// kept with both languages in it, so the language is picked later, in HelpText. The wording quotes
// button captions such as [Empty template] and states import rules such as the six required files;
// a change to those has to be carried over here by hand.
const std::vector<std::vector<THelpLine>>& Sections() {
  static const std::vector<std::vector<THelpLine>> s = {
      {{"■ 개요", "■ Overview", false},
       {"메뉴 카탈로그(카테고리, 메뉴, 옵션)를 CSV 파일 묶음(패키지)으로 저장하거나 불러올 수 있습니다.",
        "You can save or load the menu catalog (categories, menus, options) as a CSV file package.", false},
       {"패키지 = 하나의 폴더 + 여러 CSV 파일입니다. Excel에서 편집할 수 있습니다.",
        "A package is one folder containing multiple CSV files. You may edit them in Excel.", false}},
      {{"■ CSV 내보내기 (저장)", "■ Export CSV (Save)", false},
       {"1. [CSV 내보내기]를 누릅니다.", "1. Click [Export CSV].", true},
       {"2. [전체 내보내기] 또는 [빈 템플릿]을 선택합니다.", "2. Choose [Export full catalog] or [Empty template].", true},
       {"3. 저장할 상위 폴더를 선택합니다.", "3. Select the parent folder to save into.", true},
       {"4. 선택한 폴더 아래에 yyyymmdd-hhnnss 하위 폴더가 생성됩니다.",
        "4. A yyyymmdd-hhnnss subfolder is created under the selected folder.", true},
       {"[전체 내보내기] 현재 매장의 카테고리·메뉴·옵션 데이터를 내보냅니다.",
        "[Export full catalog] exports the current store catalog.", true},
       {"[빈 템플릿] 헤더만 있는 CSV를 만듭니다. 새로 작성할 때 사용하세요.",
        "[Empty template] creates header-only CSV files for new authoring.", true},
       {"기본 저장 위치: Documents\\Varnel AI\\exports", "Default save location: Documents\\Varnel AI\\exports", true}},
      {{"■ CSV 가져오기 (불러오기)", "■ Import CSV (Load)", false},
       {"1. [CSV 가져오기]를 누릅니다.", "1. Click [Import CSV].", true},
       {"2. manifest.csv가 들어 있는 패키지 폴더를 선택합니다.",
        "2. Select the package folder that contains manifest.csv.", true},
       {"3. 미리보기 화면에서 요약과 오류 목록을 확인합니다.",
        "3. Review the summary and error list on the preview screen.", true},
       {"4. 오류가 없으면 [가져오기]를 눌러 반영합니다.", "4. If there are no errors, click [Import] to apply changes.",
        true},
       {"가져오기 모드: 병합 업서트 (merge upsert)", "Import mode: merge upsert", true},
       {"- category_code / menu_code 기준으로 기존 항목을 갱신하고 신규 항목을 추가합니다.",
        "- Updates existing rows and adds new rows by category_code / menu_code.", true},
       {"- CSV에 없는 기존 메뉴는 삭제하지 않습니다.", "- Existing menus not present in the CSV are not deleted.", true},
       {"기본 폴더: Documents\\Varnel AI\\imports", "Default folder: Documents\\Varnel AI\\imports", true}},
      {{"■ 패키지에 필요한 파일", "■ Required package files", false},
       {"다음 6개 CSV는 폴더에 반드시 있어야 합니다.", "The following six CSV files must exist in the folder.", false},
       {"- manifest.csv (헤더 + 데이터 1행 필수)", "- manifest.csv (header + one data row required)", true},
       {"- categories.csv", nullptr, true},
       {"- menus.csv", nullptr, true},
       {"- option_groups.csv", nullptr, true},
       {"- option_items.csv", nullptr, true},
       {"- menu_option_links.csv", nullptr, true},
       {"categories~menu_option_links 파일은 데이터 행 없이 헤더만 있어도 됩니다.",
        "categories through menu_option_links may contain header rows only.", false},
       {"선택 파일:", "Optional files:", false},
       {"- kitchen_printers_lookup.csv (주방 프린터 코드 참조)",
        "- kitchen_printers_lookup.csv (kitchen printer code reference)", true},
       {"- README.txt (안내용, 가져오기에 사용되지 않음)", "- README.txt (human guide only, not used on import)", true}},
      {{"■ Excel 편집 시 주의", "■ Notes when editing in Excel", false},
       {"UTF-8 BOM으로 저장하세요. (한글 깨짐 방지)", "Save as UTF-8 with BOM to avoid garbled Korean text.", true},
       {"헤더(첫 번째) 행을 삭제하거나 이름을 바꾸지 마세요.", "Do not delete or rename the header (first) row.", true},
       {"금액 컬럼은 major 단위입니다. (manifest.csv의 currency_minor_unit 기준)",
        "Money columns use major units (see currency_minor_unit in manifest.csv).", true},
       {"true / false 값을 사용하고, 빈 칸은 NULL 의미입니다. (컬럼별 예외 있음)",
        "Use true/false; blank cells mean NULL where allowed.", true},
       {"# 로 시작하는 행은 주석으로 무시됩니다.", "Lines starting with # are ignored as comments.", true}},
      {{"■ 가져오기 전 확인", "■ Before importing", false},
       {"통화/매장 정보가 현재 설정과 다르면 경고가 표시됩니다.",
        "A warning appears if currency/store profile differs from current settings.", true},
       {"오류가 1건이라도 있으면 가져오기 버튼이 비활성화됩니다.",
        "Import stays disabled while any validation error remains.", true},
       {"category_code, menu_code, group_code 등은 매장 내에서 중복될 수 없습니다.",
        "category_code, menu_code, group_code, etc. must be unique within the store.", true},
       {"주방 프린터 코드는 등록된 코드 또는 lookup 파일의 코드여야 합니다.",
        "Kitchen printer codes must match registered codes or the lookup file.", true}},
  };
  return s;
}

void StyleScrollButton(TAppTileButton* b) {
  b->SetBaseColor(0xFAFAFA);
  b->SetHoverColor(0xF3F4F6);
  b->SetPressedColor(0xE5E7EB);
  b->SetBorderColor(0xCBD5E1);
  b->SetTextColor(0x1F2937);
  b->SetCornerRadius(10);
  b->SetShadow(false);
  b->setCursor(Qt::PointingHandCursor);
  b->SetImages(UiAssets().DarkIcons);
}

// Pixels moved per click, about a third of the 484 pixel view at a form height of 560, so part of
// the text stays in sight from one click to the next.
constexpr int kScrollStep = 160;

}  // namespace

// Lines are joined with one CRLF and sections with two, which leaves a blank line between
// sections. An indented line gets two leading spaces: the entry for menus.csv has no English text
// and comes out as "  - menus.csv" in both languages.
std::string TfrmMenuCatalogImportExportHelp::HelpText() {
  std::string text;
  for (const auto& section : Sections()) {
    if (!text.empty()) text += "\r\n\r\n";
    bool first = true;
    for (const auto& line : section) {
      if (!first) text += "\r\n";
      first = false;
      if (line.Indented) text += "  ";
      text += line.English ? UiText(line.Korean, line.English) : std::string(line.Korean);
    }
  }
  return text;
}

TfrmMenuCatalogImportExportHelp::TfrmMenuCatalogImportExportHelp(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmMenuCatalogImportExportHelp");
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(0xFFFFFF);
  QFont f = font();
  f.setFamily("Segoe UI");
  f.setPointSize(10);
  setFont(f);
  SetClientSize(680, 560);
  sbxHelp = new QScrollArea(this);
  sbxHelp->setObjectName("sbxHelp");
  sbxHelp->setFrameShape(QFrame::NoFrame);
  sbxHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sbxHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // With this off the label keeps the size LayoutText gives it, and text taller than the view
  // scrolls.
  sbxHelp->setWidgetResizable(false);
  QPalette white = sbxHelp->palette();
  white.setColor(QPalette::Window, Qt::white);
  sbxHelp->setPalette(white);
  sbxHelp->viewport()->setPalette(white);
  lblHelp = new QLabel;
  lblHelp->setObjectName("lblHelp");
  lblHelp->setTextFormat(Qt::PlainText);
  lblHelp->setWordWrap(true);
  lblHelp->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblHelp->setFont(f);
  QPalette text = lblHelp->palette();
  text.setColor(QPalette::WindowText, ToQColor(0x1F2937));
  text.setColor(QPalette::Window, Qt::white);
  lblHelp->setPalette(text);
  lblHelp->setAutoFillBackground(true);
  // The scroll area takes ownership of the label here, so the label was made without a parent.
  sbxHelp->setWidget(lblHelp);
  btnScrollUp = new TAppTileButton(this);
  btnScrollUp->setObjectName("btnScrollUp");
  StyleScrollButton(btnScrollUp);
  btnScrollUp->SetImageIndex(10);
  btnScrollUp->OnClick = [this](TAppBaseButton*) { btnScrollUpClick(); };
  btnScrollDown = new TAppTileButton(this);
  btnScrollDown->setObjectName("btnScrollDown");
  StyleScrollButton(btnScrollDown);
  btnScrollDown->SetImageIndex(9);
  btnScrollDown->OnClick = [this](TAppBaseButton*) { btnScrollDownClick(); };
  SetCaption(ToQ(UiText("CSV 저장·불러오기 도움말", "CSV Import/Export Help")));
  lblHelp->setText(ToQ(HelpText()));
  LayoutText();
}

void TfrmMenuCatalogImportExportHelp::resizeEvent(QResizeEvent* event) {
  TAppForm::resizeEvent(event);
  LayoutText();
}

// At 680 x 560 the scroll area is 640 x 484 and ends at y 500. The buttons start at y 512, at x
// 556 and 612, which puts them 8 pixels apart and 20 from the right edge.
void TfrmMenuCatalogImportExportHelp::LayoutText() {
  // Covers a resize event that comes before the constructor has made the scroll area.
  if (!sbxHelp) return;
  const int cw = width(), ch = height();
  sbxHelp->setGeometry(20, 16, cw - 40, ch - 76);
  btnScrollUp->setGeometry(cw - 124, ch - 48, 48, 36);
  btnScrollDown->setGeometry(cw - 68, ch - 48, 48, 36);
  // The box's client width beside its vertical bar: the viewport is only
  // resized once the box shows, so its own width is stale here.
  const int client = sbxHelp->width() - 2 * sbxHelp->frameWidth() - sbxHelp->verticalScrollBar()->sizeHint().width();
  // Leaves 22 pixels free beside the text, with a floor of 240: a client width of 600 gives 578,
  // 262 gives 240, and so does anything less.
  const int labelWidth = client < 262 ? 240 : client - 22;
  const QFont font = lblHelp->font();
  // Measured in the label's own font and at the width it is about to get, so that the height fits
  // the wrapped lines; 12 pixels are added to it.
  const int labelHeight = MeasureWrappedTextHeight(&font, lblHelp->text(), labelWidth, 120) + 12;
  SetLabelBounds(lblHelp, 0, 0, labelWidth, labelHeight);
  // Each layout, a resize included, returns the view to the top.
  sbxHelp->verticalScrollBar()->setValue(0);
}

int TfrmMenuCatalogImportExportHelp::ScrollPosition() const { return sbxHelp->verticalScrollBar()->value(); }
int TfrmMenuCatalogImportExportHelp::ScrollRange() const { return sbxHelp->verticalScrollBar()->maximum(); }

// Stops at the top: from 100 a step would reach -60 and is held at 0.
void TfrmMenuCatalogImportExportHelp::btnScrollUpClick() {
  QScrollBar* bar = sbxHelp->verticalScrollBar();
  bar->setValue(std::max(0, bar->value() - kScrollStep));
}

// Stops at the end: with a maximum of 500, a click at 400 goes to 500, not 560. When the text fits
// the view, the maximum is 0 and the bar stays put.
void TfrmMenuCatalogImportExportHelp::btnScrollDownClick() {
  // The bar's maximum is already the text's height less the visible part.
  QScrollBar* bar = sbxHelp->verticalScrollBar();
  bar->setValue(std::max(0, std::min(bar->maximum(), bar->value() + kScrollStep)));
}

// The form lives on the stack for the length of the host call. The modal result is dropped, as
// there is nothing to choose.
void TfrmMenuCatalogImportExportHelp::ShowHelp(QWidget* owner) {
  TfrmMenuCatalogImportExportHelp form(owner);
  ShowInPopupHost(&form);
}

}  // namespace varnel
