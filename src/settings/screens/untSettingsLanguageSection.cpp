/*
 * Lists the translation catalogue in a grid and lets the user store a custom text per entry and
 * language. FFilteredIndexes maps grid rows to positions in FCatalog, and FSelectedIndex is such a
 * position, not a row. A change of search text, language or filter runs ApplyCatalogFilter,
 * FillCatalogGrid and ShowSelectedEntry in that order, since each uses what the one before left.
 * Lookups for the edited language run inside a TEditLanguageScope, because the text functions
 * answer in the current screen language. LayoutSection places the controls by hand and sizes the
 * scrolled content.
 */
#include "settings/screens/untSettingsLanguageSection.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <exception>

#include "i18n/AppTranslationOverrides.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "settings/screens/SettingsControls.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kFrameWidth = 756;
constexpr int kFrameHeight = 680;
// Used for the rows and the title row alike; LayoutGridColumns relies on that when it counts the
// rows that fit.
constexpr int kGridRowHeight = 26;
constexpr int kGridHeight = 320;

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTitleColor = 0x1F2937;
constexpr TColor kStatusColor = 0x6B7280;
constexpr TColor kSaveColor = 0x3B82F6;
constexpr TColor kSaveHoverColor = 0x2578E9;
constexpr TColor kSavePressedColor = 0x1261D2;

constexpr TUiTextPair kTitlePair{"번역 문구 설정", "Translation text"};
constexpr TUiTextPair kSearchHintPair{"문구 검색", "Search text"};
constexpr TUiTextPair kEditingPair{"수정할 언어", "Language to edit"};
constexpr TUiTextPair kCustomizedOnlyPair{"수정한 문구만 보기", "Show edited text only"};
constexpr TUiTextPair kKoreanTitlePair{"한국어", "Korean"};
constexpr TUiTextPair kDefaultTitlePair{"기본 문구", "Default text"};
constexpr TUiTextPair kCustomTitlePair{"내 문구", "Custom text"};
constexpr TUiTextPair kCustomHintPair{"기본 문구로 되돌리려면 내용을 지우고 저장하세요.",
                                      "To use the default text, clear this field and save."};
constexpr TUiTextPair kKoreanPrefixPair{"한국어: ", "Korean: "};
constexpr TUiTextPair kDefaultPrefixPair{"기본 문구: ", "Default text: "};
constexpr TUiTextPair kCountPair{"%d개 표시 (전체 %d개)", "%d shown (%d total)"};
constexpr TUiTextPair kSavedPair{"저장되었습니다.", "Saved."};
constexpr TUiTextPair kSaveFailedPair{"저장 실패: %s", "Save failed: %s"};
constexpr TUiTextPair kUnfitPair{"원래 문구의 서식 기호와 맞지 않습니다.",
                                 "The placeholders do not match the original text."};
constexpr TUiTextPair kMalformedPair{"서식 기호가 올바르지 않습니다. 퍼센트 기호는 두 번 적으세요.",
                                     "A placeholder is incomplete. Write a percent sign as two percent signs."};
constexpr TUiTextPair kUnknownErrorPair{"알 수 없는 오류", "Unknown error"};
// The English column title and detail prefix read the same in every language.
const char* const kEnglishTitle = "English";
const char* const kEnglishPrefix = "English: ";

// The language being edited is the screen language for the length of one
// step; the remembered screen language comes back however the step ends.
class TEditLanguageScope {
 public:
  // The screen language is noted before it is switched. When both are the same, SetAppLang is not
  // called at all.
  explicit TEditLanguageScope(TAppLang editLang) : FRemembered(GetAppLang()) {
    if (FRemembered != editLang) SetAppLang(editLang);
  }
  ~TEditLanguageScope() {
    if (GetAppLang() != FRemembered) SetAppLang(FRemembered);
  }
  // A copy would restore the language a second time, at the end of its own life, so copying is
  // ruled out.
  TEditLanguageScope(const TEditLanguageScope&) = delete;
  TEditLanguageScope& operator=(const TEditLanguageScope&) = delete;

 private:
  TAppLang FRemembered;
};

// Repainting stays off while the grid is refilled, and comes back in all cases.
class TPaintSuspension {
 public:
  // Remembers the former state instead of assuming it was on: a widget whose updates were already
  // off stays off afterwards.
  explicit TPaintSuspension(QWidget* w) : FWidget(w), FWasEnabled(w->updatesEnabled()) {
    FWidget->setUpdatesEnabled(false);
  }
  ~TPaintSuspension() { FWidget->setUpdatesEnabled(FWasEnabled); }
  TPaintSuspension(const TPaintSuspension&) = delete;
  TPaintSuspension& operator=(const TPaintSuspension&) = delete;

 private:
  QWidget* FWidget;
  bool FWasEnabled;
};

void SetTextColor(QWidget* w, TColor color) {
  QPalette p = w->palette();
  // Labels draw with WindowText and input fields with Text, so both roles get the colour.
  p.setColor(QPalette::WindowText, ToQColor(color));
  p.setColor(QPalette::Text, ToQColor(color));
  w->setPalette(p);
}

}  // namespace

// ---- grid model ----

int TCatalogGridModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means the children of a cell. A table has none, so the answer is 0 for rows
  // here and for columns below.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TCatalogGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TCatalogGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= 4) return {};
  // The tooltip repeats the cell's text because the grid elides long texts at the right edge.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return FRows[index.row()][index.column()];
  return {};
}

QVariant TCatalogGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) return FTitles[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

// Replaces the rows as a whole. The reset calls must enclose the change so that views drop their
// old indexes; the selection goes with them, which is why a refill is paired with a cleared
// FSelectedIndex.
void TCatalogGridModel::SetRows(std::vector<TRow> rows) {
  beginResetModel();
  FRows = std::move(rows);
  endResetModel();
}

void TCatalogGridModel::SetCell(int row, int column, const QString& text) {
  // A position outside the table is ignored, and Cell answers it with an empty text. Rows and
  // columns count from 0 here, without the title row.
  if (row < 0 || row >= rowCount() || column < 0 || column >= 4) return;
  FRows[row][column] = text;
  emit dataChanged(index(row, column), index(row, column));
}

void TCatalogGridModel::SetTitles(const TRow& titles) {
  FTitles = titles;
  emit headerDataChanged(Qt::Horizontal, 0, 3);
}

QString TCatalogGridModel::Cell(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= 4) return {};
  return FRows[row][column];
}

// Asks OnCanSelectRow before the view changes its selection; NoUpdate leaves the current one
// standing. The callback counts the title row as row 0, so view row 0 is passed as 1. Without a
// callback the standard behaviour applies.
QItemSelectionModel::SelectionFlags TCatalogGridView::selectionCommand(const QModelIndex& index,
                                                                       const QEvent* event) const {
  if (index.isValid() && OnCanSelectRow && !OnCanSelectRow(index.row() + 1)) return QItemSelectionModel::NoUpdate;
  return QTableView::selectionCommand(index, event);
}

// ---- section ----

TfraSettingsLanguageSection::TfraSettingsLanguageSection(QWidget* owner)
    : TAppPanel(owner), FCatalog(GetTranslationCatalog()), FSelectedIndex(-1), FEditLang(GetAppLang()) {
  setObjectName("fraSettingsLanguageSection");
  resize(kFrameWidth, kFrameHeight);
  // The controls must exist first, since each step after this one reads or fills them. The filter
  // runs before the grid is filled because the grid shows the filter's result.
  CreateControls();
  ApplyCatalogFilter();
  ApplySectionStyle();
  ApplyLanguageStrings();
  FillCatalogGrid();
}

void TfraSettingsLanguageSection::CreateControls() {
  scrollLanguageContent = NewNamedControl<QScrollArea>(this, "scrollLanguageContent");
  scrollLanguageContent->setFrameShape(QFrame::NoFrame);
  // The content keeps the size LayoutSection gives it, instead of being stretched to the viewport
  // by the scroll area.
  scrollLanguageContent->setWidgetResizable(false);
  scrollLanguageContent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollLanguageContent->verticalScrollBar()->setSingleStep(120);
  scrollLanguageContent->verticalScrollBar()->setTracking(true);
  SetAlign(scrollLanguageContent, TAlign::Client);

  // Created without a parent because setWidget below hands it to the scroll area, which then owns
  // it.
  pnlLanguageContent = NewNamedControl<TAppPanel>(nullptr, "pnlLanguageContent");
  pnlLanguageContent->resize(kFrameWidth, kFrameHeight);
  scrollLanguageContent->setWidget(pnlLanguageContent);
  QWidget* box = pnlLanguageContent;

  lblLanguageTitle = NewNamedControl<QLabel>(box, "lblLanguageTitle");

  edtLanguageSearch = NewNamedControl<QLineEdit>(box, "edtLanguageSearch");

  lblLanguageEditing = NewNamedControl<QLabel>(box, "lblLanguageEditing");

  cmbLanguageEditing = NewNamedControl<QComboBox>(box, "cmbLanguageEditing");
  cmbLanguageEditing->setEditable(false);
  // Items are added in the order of the languages' numeric values, so an item index and a language
  // convert directly into each other here and in HandleEditLanguageChange.
  for (int i = 0; i < AppLangCount(); ++i) cmbLanguageEditing->addItem(ToQ(AppLangNativeName(ClampAppLang(i))));
  cmbLanguageEditing->setCurrentIndex(static_cast<int>(FEditLang));

  chkLanguageCustomizedOnly = NewNamedControl<QCheckBox>(box, "chkLanguageCustomizedOnly");
  chkLanguageCustomizedOnly->setChecked(false);

  lblLanguageCount = NewNamedControl<QLabel>(box, "lblLanguageCount");

  grdLanguageCatalog = NewNamedControl<TCatalogGridView>(box, "grdLanguageCatalog");
  FGridModel = new TCatalogGridModel(grdLanguageCatalog);
  grdLanguageCatalog->setModel(FGridModel);
  grdLanguageCatalog->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdLanguageCatalog->setSelectionMode(QAbstractItemView::SingleSelection);
  grdLanguageCatalog->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdLanguageCatalog->setWordWrap(false);
  grdLanguageCatalog->setTextElideMode(Qt::ElideRight);
  grdLanguageCatalog->verticalHeader()->hide();
  // The least section size is lowered to 1 so that the style's own minimum cannot override the row
  // height and column widths set here.
  grdLanguageCatalog->verticalHeader()->setMinimumSectionSize(1);
  grdLanguageCatalog->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdLanguageCatalog->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  grdLanguageCatalog->horizontalHeader()->setMinimumSectionSize(1);
  grdLanguageCatalog->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grdLanguageCatalog->horizontalHeader()->setFixedHeight(kGridRowHeight);
  grdLanguageCatalog->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  grdLanguageCatalog->horizontalHeader()->setHighlightSections(false);

  lblLanguageDetailKorean = NewNamedControl<QLabel>(box, "lblLanguageDetailKorean");
  lblLanguageDetailEnglish = NewNamedControl<QLabel>(box, "lblLanguageDetailEnglish");
  lblLanguageDetailDefault = NewNamedControl<QLabel>(box, "lblLanguageDetailDefault");
  for (QLabel* l : {lblLanguageDetailKorean, lblLanguageDetailEnglish, lblLanguageDetailDefault}) {
    l->setWordWrap(true);
    // Plain text keeps Qt from reading a catalogue text with tags in it as rich text; it appears
    // exactly as written.
    l->setTextFormat(Qt::PlainText);
  }

  edtLanguageCustom = NewNamedControl<QLineEdit>(box, "edtLanguageCustom");
  edtLanguageCustom->setEnabled(false);

  btnSaveLanguageOverride = NewNamedControl<TAppBaseButton>(box, "btnSaveLanguageOverride");
  btnSaveLanguageOverride->SetEnabled(false);

  lblLanguageStatus = NewNamedControl<QLabel>(box, "lblLanguageStatus");
  lblLanguageStatus->setTextFormat(Qt::PlainText);

  for (QLabel* l : {lblLanguageTitle, lblLanguageEditing, lblLanguageCount}) l->setTextFormat(Qt::PlainText);

  connect(edtLanguageSearch, &QLineEdit::textChanged, this, [this] { HandleSearchChange(); });
  connect(cmbLanguageEditing, &QComboBox::currentIndexChanged, this,
          [this](int index) { HandleEditLanguageChange(index); });
  // clicked fires for the user's action and not for setChecked, so code can set the box without
  // starting a refill.
  connect(chkLanguageCustomizedOnly, &QCheckBox::clicked, this, [this] { HandleCustomizedOnlyClick(); });
  grdLanguageCatalog->OnCanSelectRow = [this](int row) {
    bool canSelect = true;
    HandleCatalogSelectCell(0, row, canSelect);
    return canSelect;
  };
  // The view gets a new selection model from setModel, so this connection has to come after the
  // model is set.
  connect(grdLanguageCatalog->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { HandleCatalogSelectionChanged(); });
  // textChanged fires for setText too, so showing an entry switches the save button on;
  // ShowSelectedEntry switches it off again afterwards.
  connect(edtLanguageCustom, &QLineEdit::textChanged, this, [this] { HandleCustomTextChange(); });
  btnSaveLanguageOverride->OnClick = [this](TAppBaseButton*) { HandleSaveOverrideClick(); };
}

void TfraSettingsLanguageSection::ApplySectionStyle() {
  SetColor(kWhite);
  pnlLanguageContent->SetColor(kWhite);
  QPalette p = scrollLanguageContent->palette();
  p.setColor(QPalette::Window, ToQColor(kWhite));
  scrollLanguageContent->setPalette(p);
  // The viewport is a widget of its own and shows wherever the content does not cover it, so it is
  // given the white background as well.
  scrollLanguageContent->viewport()->setAutoFillBackground(true);
  scrollLanguageContent->viewport()->setPalette(p);

  SetUiFont(lblLanguageTitle, 16, true);
  SetTextColor(lblLanguageTitle, kTitleColor);
  SetTextColor(lblLanguageStatus, kStatusColor);

  grdLanguageCatalog->setFont(font());
  grdLanguageCatalog->horizontalHeader()->setStyleSheet(
      "QHeaderView::section { background-color: #FFFFFF; border: none; border-bottom: 1px solid #E5E7EB;"
      " border-right: 1px solid #E5E7EB; padding-left: 4px; }");

  btnSaveLanguageOverride->SetBaseColor(kSaveColor);
  btnSaveLanguageOverride->SetBorderColor(kSaveColor);
  btnSaveLanguageOverride->SetHoverColor(kSaveHoverColor);
  btnSaveLanguageOverride->SetPressedColor(kSavePressedColor);
  btnSaveLanguageOverride->SetTextColor(kWhite);
}

void TfraSettingsLanguageSection::ApplyLanguageStrings() {
  lblLanguageTitle->setText(ToQ(UiText(kTitlePair)));
  edtLanguageSearch->setPlaceholderText(ToQ(UiText(kSearchHintPair)));
  lblLanguageEditing->setText(ToQ(UiText(kEditingPair)));
  chkLanguageCustomizedOnly->setText(ToQ(UiText(kCustomizedOnlyPair)));
  FGridModel->SetTitles({ToQ(UiText(kKoreanTitlePair)), QString::fromLatin1(kEnglishTitle),
                         ToQ(UiText(kDefaultTitlePair)), ToQ(UiText(kCustomTitlePair))});
  edtLanguageCustom->setPlaceholderText(ToQ(UiText(kCustomHintPair)));
  edtLanguageCustom->setToolTip(edtLanguageCustom->placeholderText());
  btnSaveLanguageOverride->SetCaption(ToQ(UiTextSave()));
  // The prefixes are part of the detail labels' text, so the entry is shown again to get them in
  // the new language. This also sets the custom field back to the stored text.
  if (lblLanguageDetailKorean) ShowSelectedEntry();
}

void TfraSettingsLanguageSection::LoadSection() {
  ApplyCatalogFilter();
  FillCatalogGrid();
  ShowSelectedEntry();
  LayoutSection();
}

bool TfraSettingsLanguageSection::ValidSelection() const {
  return FSelectedIndex >= 0 && FSelectedIndex < static_cast<int>(FCatalog.size());
}

// Works out which entries the grid shows. The scope is needed because whether an entry has a
// custom text depends on the language being edited. The selection is dropped, as the chosen entry
// may no longer be listed.
void TfraSettingsLanguageSection::ApplyCatalogFilter() {
  const std::string needle = edtLanguageSearch ? CatalogSearchNeedle(FromQ(edtLanguageSearch->text())) : std::string();
  const bool customizedOnly = chkLanguageCustomizedOnly && chkLanguageCustomizedOnly->isChecked();
  {
    TEditLanguageScope scope(FEditLang);
    FFilteredIndexes = FilterTranslationCatalog(FCatalog, needle, customizedOnly);
  }
  FSelectedIndex = -1;
}

// Fills one row per filtered entry: Korean, English, the default text and the custom text in the
// edited language. With FFilteredIndexes holding 4 and 9, model row 0 shows entry 4 and row 1
// shows entry 9.
void TfraSettingsLanguageSection::FillCatalogGrid() {
  const int n = static_cast<int>(FFilteredIndexes.size());
  {
    TEditLanguageScope scope(FEditLang);
    TPaintSuspension paint(grdLanguageCatalog);
    std::vector<TCatalogGridModel::TRow> rows;
    rows.reserve(std::max(n, 1));
    for (int r = 1; r <= n; ++r) {
      const TTranslationCatalogEntry& entry = FCatalog[FFilteredIndexes[r - 1]];
      rows.push_back({ToQ(entry.KoText), ToQ(entry.EnText), ToQ(UiTextPlain(entry.KoText, entry.EnText)),
                      ToQ(GetTextOverride(entry.KoText, entry.EnText))});
    }
    // No match leaves one blank row in the grid. It stands for no entry, and
    // HandleCatalogSelectionChanged turns a selection of it into -1.
    if (n == 0) rows.push_back({});
    FGridModel->SetRows(std::move(rows));
  }
  // The scope has ended, so this line is in the screen language. With 12 of 340 entries listed it
  // reads "12 shown (340 total)".
  lblLanguageCount->setText(ToQ(UiTextFormat(kCountPair, {n, static_cast<int>(FCatalog.size())})));
  // The number of rows decides whether the grid has a scroll bar, and so how wide the columns may
  // be.
  LayoutGridColumns();
}

// Shows the selected entry, or empties the details when there is none. The custom field is
// overwritten with the stored text, so anything typed but not saved is gone.
void TfraSettingsLanguageSection::ShowSelectedEntry() {
  const bool valid = ValidSelection();
  if (valid) {
    const TTranslationCatalogEntry& entry = FCatalog[FSelectedIndex];
    lblLanguageDetailKorean->setText(ToQ(UiText(kKoreanPrefixPair) + entry.KoText));
    lblLanguageDetailEnglish->setText(ToQ(std::string(kEnglishPrefix) + entry.EnText));
    // The Korean and English texts are the same in whichever language is edited; the default and
    // the custom text are not, so the scope starts here and lasts to the end of this branch.
    TEditLanguageScope scope(FEditLang);
    lblLanguageDetailDefault->setText(ToQ(UiText(kDefaultPrefixPair) + UiTextPlain(entry.KoText, entry.EnText)));
    edtLanguageCustom->setText(ToQ(GetTextOverride(entry.KoText, entry.EnText)));
  } else {
    lblLanguageDetailKorean->clear();
    lblLanguageDetailEnglish->clear();
    lblLanguageDetailDefault->clear();
    edtLanguageCustom->clear();
  }
  edtLanguageCustom->setEnabled(valid);
  // Must follow the change of the custom field, whose signal has just enabled the button. The text
  // now equals what is stored, so there is nothing to save.
  btnSaveLanguageOverride->SetEnabled(false);
  lblLanguageStatus->clear();
}

void TfraSettingsLanguageSection::HandleSearchChange() {
  ApplyCatalogFilter();
  FillCatalogGrid();
  ShowSelectedEntry();
}

void TfraSettingsLanguageSection::HandleEditLanguageChange(int itemIndex) {
  // A combo box without a current item reports -1; the language edited so far is then kept.
  if (itemIndex < 0) return;
  FEditLang = ClampAppLang(itemIndex);
  ApplyCatalogFilter();
  FillCatalogGrid();
  ShowSelectedEntry();
}

void TfraSettingsLanguageSection::HandleCustomizedOnlyClick() {
  ApplyCatalogFilter();
  FillCatalogGrid();
  ShowSelectedEntry();
}

void TfraSettingsLanguageSection::HandleCatalogSelectCell(int column, int row, bool& canSelect) {
  // The grid's rows below the title row are its view rows 0, 1, ...
  if (!GridCanSelectRow(grdLanguageCatalog, row - 1, 0)) {
    canSelect = false;
    return;
  }
  canSelect = true;
}

void TfraSettingsLanguageSection::HandleCatalogSelectionChanged() {
  const QModelIndexList rows = grdLanguageCatalog->selectionModel()->selectedRows();
  // A refill clears the selection; the refill itself shows the cleared details.
  if (rows.isEmpty()) return;
  const int row = rows.front().row() + 1;
  // Rows are counted from 1 here, as in FillCatalogGrid: with two entries listed, rows 1 and 2 are
  // valid. The blank row of an empty result is row 1 with no entry behind it, so it fails the
  // test.
  const bool inList = row >= 1 && row - 1 < static_cast<int>(FFilteredIndexes.size());
  FSelectedIndex = inList ? FFilteredIndexes[row - 1] : -1;
  ShowSelectedEntry();
}

// Any edit counts, without comparing it with the stored text. An emptied field counts too, because
// saving it empty is the way back to the default text.
void TfraSettingsLanguageSection::HandleCustomTextChange() { btnSaveLanguageOverride->SetEnabled(FSelectedIndex >= 0); }

// Checks the typed text and stores it for the selected entry in the edited language. A refusal or
// failure leaves the field and the save button as they are, so the text can be corrected and saved
// again.
void TfraSettingsLanguageSection::HandleSaveOverrideClick() {
  if (!ValidSelection()) return;
  const TTranslationCatalogEntry& entry = FCatalog[FSelectedIndex];
  const std::string text = FromQ(edtLanguageCustom->text());
  // Declared outside the try block, so it is still in force in the handlers below, and the screen
  // language comes back on the early returns too.
  TEditLanguageScope scope(FEditLang);
  try {
    // A custom text is a format text wherever its pair is one: one that reads
    // other arguments than the pair's is refused before anything is written.
    switch (CheckOverrideFormat(entry.KoText, entry.EnText, text)) {
      case TOverrideFormatFit::Fits:
        break;
      case TOverrideFormatFit::Malformed:
        lblLanguageStatus->setText(ToQ(UiTextFormat(kSaveFailedPair, {UiText(kMalformedPair)})));
        return;
      case TOverrideFormatFit::Unfit:
        lblLanguageStatus->setText(ToQ(UiTextFormat(kSaveFailedPair, {UiText(kUnfitPair)})));
        return;
    }
    SetTextOverride(entry.KoText, entry.EnText, text);
    btnSaveLanguageOverride->SetEnabled(false);
    lblLanguageStatus->setText(ToQ(UiText(kSavedPair)));
    // The text is read back rather than taken from the field, so the grid shows what a lookup now
    // gives.
    const QString custom = ToQ(GetTextOverride(entry.KoText, entry.EnText));
    // Finds the grid row by catalogue position and updates that one cell, which keeps the
    // selection and scroll position. The filter is not run again: with edited texts only, an entry
    // whose text was just cleared stays listed until the next refill.
    for (size_t r = 1; r <= FFilteredIndexes.size(); ++r)
      if (FFilteredIndexes[r - 1] == FSelectedIndex) FGridModel->SetCell(static_cast<int>(r) - 1, 3, custom);
  } catch (const std::exception& e) {
    lblLanguageStatus->setText(
        ToQ(UiTextFormat(kSaveFailedPair, {LoggedUserErrorText("SettingsLanguage.SaveOverride", e)})));
  } catch (...) {
    lblLanguageStatus->setText(ToQ(UiTextFormat(kSaveFailedPair, {UiText(kUnknownErrorPair)})));
  }
}

void TfraSettingsLanguageSection::HandleSectionResize() { LayoutSection(); }

void TfraSettingsLanguageSection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  HandleSectionResize();
}

void TfraSettingsLanguageSection::LayoutSection() {
  // Resizing the content can lead back here through a resize event, and the flag stops that second
  // pass. The null check covers a resize that arrives before CreateControls has run.
  if (FLayingOut || !scrollLanguageContent) return;
  FLayingOut = true;
  // Gives the scroll box its aligned bounds first, as its size is read below.
  RealignControls(this);
  const int T = MeasureLabelHeight(lblLanguageTitle, 28, -1);
  const int Y = T + 24;
  // The last control starts at Y + 632 and is 20 high, with 12 left below it. For a title 28 high
  // Y is 52 and the content 716, so a box 680 high has to scroll. A control placed lower must
  // raise this sum.
  const int contentHeight = Y + 632 + 20 + 12;
  // The scroll box's client width: its width less the vertical scroll bar
  // when the content is taller than the box.
  const QSize box = scrollLanguageContent->maximumViewportSize();
  const bool scrolls = contentHeight > box.height();
  // For a box 756 wide that scrolls with a bar of 16, W is 740 and D, which leaves 12 on either
  // side, is 716.
  const int W = std::max(
      0, box.width() - (scrolls ? scrollLanguageContent->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
  const int D = W - 24;
  pnlLanguageContent->resize(W, contentHeight);

  using L = TAppPanelContentLayout;
  L::PlaceTopRow(lblLanguageTitle, pnlLanguageContent, 12, T);
  SetControlBounds(edtLanguageSearch, 12, Y + 22, std::min(D, 320), 32);
  // Stands to the right of the search field, whose width varies: at its full 320 the label starts
  // at 12 + 320 + 12 = 344.
  SetControlBounds(lblLanguageEditing, edtLanguageSearch->x() + edtLanguageSearch->width() + 12, Y, 160, 22);
  SetControlBounds(cmbLanguageEditing, lblLanguageEditing->x(), Y + 22, 160, 32);
  SetControlBounds(chkLanguageCustomizedOnly, 12, Y + 62, std::max(D, 220), 24);
  L::PlaceTopRow(lblLanguageCount, pnlLanguageContent, Y + 94, 20);
  // The grid ends at Y + 122 + 320 = Y + 442, and the details start 12 below that. The offsets
  // from here down are fixed numbers, so a change of kGridHeight means moving them as well.
  SetControlBounds(grdLanguageCatalog, 12, Y + 122, std::max(D, 200), kGridHeight);
  L::PlaceTopRow(lblLanguageDetailKorean, pnlLanguageContent, Y + 454, 22);
  L::PlaceTopRow(lblLanguageDetailEnglish, pnlLanguageContent, Y + 484, 22);
  L::PlaceTopRow(lblLanguageDetailDefault, pnlLanguageContent, Y + 514, 22);
  SetControlBounds(edtLanguageCustom, 12, Y + 548, std::min(D, 480), 32);
  SetControlBounds(btnSaveLanguageOverride, 12, Y + 588, 100, 36);
  L::PlaceTopRow(lblLanguageStatus, pnlLanguageContent, Y + 632, 20);
  // Runs once the grid has its new width, from which the columns are worked out.
  LayoutGridColumns();
  FLayingOut = false;
}

// Splits the grid's inner width over the four columns. It is called after a refill as well as
// after a resize, because either can make the scroll bar come or go.
void TfraSettingsLanguageSection::LayoutGridColumns() {
  if (!grdLanguageCatalog) return;
  // The grid's client width, less its scroll bar when the rows overflow.
  const int frame = 2 * grdLanguageCatalog->frameWidth();
  // The title row takes one row's height. With a frame of 1 on each side, (320 - 2 - 26) / 26
  // gives 11 whole rows, so a twelfth brings the scroll bar.
  const int visibleRows = (grdLanguageCatalog->height() - frame - kGridRowHeight) / kGridRowHeight;
  const bool scrolls = FGridModel->rowCount() > visibleRows;
  const int gw = std::max(0, grdLanguageCatalog->width() - frame -
                                 (scrolls ? grdLanguageCatalog->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0));
  const int w = std::max(gw / 4, 60);
  QHeaderView* header = grdLanguageCatalog->horizontalHeader();
  for (int c = 0; c < 3; ++c) header->resizeSection(c, w);
  // The last column takes what the division leaves over: an inner width of 698 gives three columns
  // of 174 and one of 176. Below 240 the floor of 60 applies and the columns together are wider
  // than the grid.
  header->resizeSection(3, std::max(gw - 3 * w, 60));
}

}  // namespace varnel
