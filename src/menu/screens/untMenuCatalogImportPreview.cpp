/*
 * Shows a catalog package that was read and checked beforehand and, on confirmation, has the
 * service commit it. The constructor copies the package and the validation result, lays out the
 * controls and calls Fill, which writes the texts, counts, mismatch warning and issue rows from
 * those copies. btnImportClick tests for errors and an unconfirmed mismatch, calls CommitPackage
 * and sets mrOk after a success. Execute turns that mrOk into true, so true stands for a finished
 * commit.
 */
#include "menu/screens/untMenuCatalogImportPreview.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "menu/MenuCatalogImportService.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

void StyleButton(TAppTileButton* b, TColor base, TColor hover, TColor pressed, TColor border, TColor text) {
  b->SetBaseColor(base);
  b->SetHoverColor(hover);
  b->SetPressedColor(pressed);
  b->SetBorderColor(border);
  b->SetTextColor(text);
  b->SetCornerRadius(8);
  b->SetShadow(false);
}

// The plain text format shows markup characters in a text as they are.
QLabel* NewLabel(QWidget* parent, const char* name, int l, int t, int w, int h) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(l, t, w, h);
  return label;
}

std::string Line(const std::string& label, int64_t n) { return label + ": " + std::to_string(n); }

}  // namespace

// FHasMismatch is worked out once, from the validation argument, and joins both kinds of mismatch
// for Fill and btnImportClick. The service pointer is kept without a null test and dereferenced on
// import, so it has to stay valid until the form closes.
TfrmMenuCatalogImportPreview::TfrmMenuCatalogImportPreview(QWidget* owner, TMenuCatalogImportService* service,
                                                           const TMenuCatalogImportValidationResult& validation,
                                                           const std::string& storeProfileId,
                                                           const TMenuCatalogImportPackage& package)
    : TAppForm(owner),
      FService(service),
      FPackage(package),
      FStoreProfileId(storeProfileId),
      FValidation(validation),
      FHasMismatch(validation.CurrencyMismatch || validation.StoreMismatch) {
  setObjectName("frmMenuCatalogImportPreview");
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(0xF8F8F8);
  QFont f = font();
  f.setFamily("Segoe UI");
  f.setPointSize(9);
  setFont(f);
  SetClientSize(720, 520);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ToQColor(0x1F2937));
  setPalette(p);
  lblImportMode = NewLabel(this, "lblImportMode", 24, 20, 672, 17);
  QFont bold = lblImportMode->font();
  bold.setBold(true);
  lblImportMode->setFont(bold);
  // Tall enough for all seven summary lines in the font's own line height
  // (Korean lines stand taller than Latin ones); the issues grid gives way.
  const QString sevenLines = QStringLiteral("가Ag\n가Ag\n가Ag\n가Ag\n가Ag\n가Ag\n가Ag");
  // The measured string has seven lines because Fill writes seven: five row counts, errors and
  // warnings. A line added there needs one here too, or the label may cut the text off. The height
  // is at least 104.
  const int summaryHeight =
      std::max(104, QFontMetrics(font()).boundingRect(QRect(0, 0, 672, 1000), Qt::AlignLeft, sevenLines).height() + 4);
  // How far the controls under the summary move down. A height of 104 gives 0; 130 gives 26, so
  // the warning goes to 176, the checkbox to 210 and the grid to 238 with a height of 210. The
  // grid's bottom stays at 448, clear of the buttons at 464.
  const int below = 44 + summaryHeight - 148;
  lblSummary = NewLabel(this, "lblSummary", 24, 44, 672, summaryHeight);
  lblSummary->setWordWrap(true);
  lblSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblWarning = NewLabel(this, "lblWarning", 24, 150 + below, 672, 34);
  lblWarning->setWordWrap(true);
  QPalette warn = lblWarning->palette();
  warn.setColor(QPalette::WindowText, ToQColor(0x800000));  // maroon
  lblWarning->setPalette(warn);
  // Stays hidden, like the checkbox, unless Fill finds a mismatch.
  lblWarning->setVisible(false);
  chkConfirmMismatch = new QCheckBox(this);
  chkConfirmMismatch->setObjectName("chkConfirmMismatch");
  chkConfirmMismatch->setGeometry(24, 184 + below, 672, 21);
  chkConfirmMismatch->setVisible(false);
  grdIssues = new QTableWidget(this);
  grdIssues->setObjectName("grdIssues");
  grdIssues->setGeometry(24, 212 + below, 672, 236 - below);
  grdIssues->setColumnCount(4);
  grdIssues->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdIssues->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdIssues->setShowGrid(true);
  grdIssues->verticalHeader()->setVisible(false);
  grdIssues->verticalHeader()->setDefaultSectionSize(24);
  grdIssues->horizontalHeader()->setFixedHeight(28);
  btnCancel = new TAppTileButton(this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(24, 464, 156, 40);
  StyleButton(btnCancel, 0xFFFFFF, 0xF3F4F6, 0xE5E7EB, 0xDBDBDB, 0x1F2937);
  btnCancel->OnClick = [this](TAppBaseButton*) { btnCancelClick(); };
  btnImport = new TAppTileButton(this);
  btnImport->setObjectName("btnImport");
  btnImport->setGeometry(540, 464, 156, 40);
  StyleButton(btnImport, 0x1F2937, 0x1B142D, 0x222222, 0x1F2937, 0xFFFFFF);
  btnImport->OnClick = [this](TAppBaseButton*) { btnImportClick(); };
  SetCancelControl(btnCancel);
  // Comes last, since Fill writes to the controls made above.
  Fill();
}

void TfrmMenuCatalogImportPreview::Fill() {
  // Case and surrounding blanks don't count: " Delivery_x " matches, while "delivery" without the
  // underscore does not. The result changes wording alone: the caption, the mode line and the
  // first grid heading.
  const bool delivery = StartsWith(LowerAscii(TrimText(FPackage.Manifest.ImportModeHint)), "delivery_");
  if (delivery) {
    SetCaption(ToQ(UiText("배달앱 메뉴 가져오기 미리보기", "Import Delivery Menu Preview")));
    lblImportMode->setText(ToQ(UiText("가져오기 모드: 배달앱 병합 업서트", "Import mode: delivery menu merge upsert")));
  } else {
    SetCaption(ToQ(UiText("CSV 가져오기 미리보기", "Import CSV Preview")));
    lblImportMode->setText(ToQ(UiText("가져오기 모드: 병합 업서트 (merge upsert)", "Import mode: merge upsert")));
  }
  chkConfirmMismatch->setText(
      ToQ(UiText("통화/매장 정보 불일치를 확인했습니다.", "I confirm the currency/store profile mismatch.")));
  btnCancel->SetCaption(ToQ(UiTextCancel()));
  btnImport->SetCaption(ToQ(UiText("가져오기", "Import")));

  grdIssues->setHorizontalHeaderLabels({ToQ(delivery ? UiText("구분", "Section") : UiText("파일", "File")),
                                        ToQ(UiText("행", "Row")), ToQ(UiText("열", "Column")),
                                        ToQ(UiText("내용", "Message"))});
  // These add up to 648 of the grid's 672 pixels, which leaves 24 for the frame and a vertical
  // scroll bar.
  const int widths[] = {150, 48, 120, 330};
  for (int i = 0; i < 4; ++i) grdIssues->setColumnWidth(i, widths[i]);

  const std::string summary =
      Line(UiText("카테고리", "Categories"), static_cast<int64_t>(FPackage.CategoryRows.size())) + "\r\n" +
      Line(UiText("메뉴", "Menus"), static_cast<int64_t>(FPackage.MenuRows.size())) + "\r\n" +
      Line(UiText("옵션 그룹", "Option groups"), static_cast<int64_t>(FPackage.OptionGroupRows.size())) + "\r\n" +
      Line(UiText("옵션 항목", "Option items"), static_cast<int64_t>(FPackage.OptionItemRows.size())) + "\r\n" +
      Line(UiText("메뉴-옵션 링크", "Menu-option links"), static_cast<int64_t>(FPackage.LinkRows.size())) + "\r\n" +
      Line(UiText("오류", "Errors"), CountImportErrors(FValidation)) + "\r\n" +
      Line(UiText("경고", "Warnings"), CountImportWarnings(FValidation));
  lblSummary->setText(ToQ(summary));

  // Store and currency can both differ, and each then adds its own sentence. The checkbox starts
  // clear, so the user has to tick it before btnImportClick goes on.
  if (FHasMismatch) {
    std::string warning;
    if (FValidation.StoreMismatch)
      warning += UiText("패키지 매장 ID가 현재 매장과 다릅니다.", "Package store profile differs from the current store.") + " ";
    if (FValidation.CurrencyMismatch)
      warning += UiText("패키지 통화 설정이 현재 매장과 다릅니다.", "Package currency differs from the current store.") + " ";
    lblWarning->setText(ToQ(warning));
    lblWarning->setVisible(true);
    chkConfirmMismatch->setChecked(false);
    chkConfirmMismatch->setVisible(true);
  }

  grdIssues->setRowCount(0);
  // Errors alone get rows. Warnings appear just as a number in the summary, so a result with
  // warnings and no errors reads "No errors" here and can be imported.
  if (HasImportErrors(FValidation)) {
    for (const auto& issue : FValidation.Issues) {
      if (issue.Severity != kImportIssueError) continue;
      // Inserting at the current row count appends, which keeps the order of Issues. The table
      // takes ownership of the items.
      const int row = grdIssues->rowCount();
      grdIssues->insertRow(row);
      grdIssues->setItem(row, 0, new QTableWidgetItem(ToQ(issue.FileName)));
      // A line number below 1 leaves the cell blank.
      grdIssues->setItem(row, 1, new QTableWidgetItem(issue.LineNo >= 1 ? QString::number(issue.LineNo) : QString()));
      grdIssues->setItem(row, 2, new QTableWidgetItem(ToQ(issue.FieldName)));
      grdIssues->setItem(row, 3, new QTableWidgetItem(ToQ(issue.Message)));
    }
  } else {
    grdIssues->insertRow(0);
    for (int c = 0; c < 3; ++c) grdIssues->setItem(0, c, new QTableWidgetItem(QString()));
    grdIssues->setItem(0, 3, new QTableWidgetItem(ToQ(UiText("오류 없음", "No errors"))));
  }
  // An unconfirmed mismatch does not disable the button; btnImportClick asks for the confirmation
  // instead.
  btnImport->setEnabled(!HasImportErrors(FValidation));
}

// Can be called without the button, so the disabled state set in Fill is not enough and the errors
// are tested again.
void TfrmMenuCatalogImportPreview::btnImportClick() {
  if (HasImportErrors(FValidation)) return;
  if (FHasMismatch && !chkConfirmMismatch->isChecked()) {
    AppMessageBox(nullptr,
                  UiText("통화/매장 불일치 확인 후 가져오기를 진행하세요.", "Confirm the mismatch warning before importing."),
                  UiTextNotice(), MB_OK | MB_ICONWARNING);
    return;
  }
  TMenuCatalogImportCommitResult r;
  FService->CommitPackage(FPackage, FStoreProfileId, false, true, r);
  // A failed commit shows the service's message and sets no modal result, so the form stays open
  // for another try or Cancel.
  if (!r.Success) {
    AppMessageBox(nullptr, r.Message, UiTextNotice(), MB_OK | MB_ICONERROR);
    return;
  }
  // Menus with 3 inserted and 12 updated give "Menus: +3 / ~12".
  auto counts = [](const std::string& label, int32_t inserted, int32_t updated) {
    return label + ": +" + std::to_string(inserted) + " / ~" + std::to_string(updated);
  };
  const std::string text =
      UiText("가져오기가 완료되었습니다.", "Import completed.") + "\r\n" +
      counts(UiText("카테고리", "Categories"), r.CategoriesInserted, r.CategoriesUpdated) + "\r\n" +
      counts(UiText("메뉴", "Menus"), r.MenusInserted, r.MenusUpdated) + "\r\n" +
      counts(UiText("옵션 그룹", "Option groups"), r.OptionGroupsInserted, r.OptionGroupsUpdated) + "\r\n" +
      UiText("주방 라우팅", "Kitchen routes") + ": " + std::to_string(r.KitchenRoutesChanged);
  AppMessageBox(nullptr, text, UiTextNotice(), MB_OK | MB_ICONINFORMATION);
  // Reached after a successful commit alone; the early returns above leave the result unset.
  SetModalResult(mrOk);
}

// The package and validation references are needed just for the constructor, which copies them;
// the service is used for as long as the form runs.
bool TfrmMenuCatalogImportPreview::Execute(QWidget* owner, TMenuCatalogImportService* service,
                                           const TMenuCatalogImportValidationResult& validation,
                                           const std::string& storeProfileId,
                                           const TMenuCatalogImportPackage& package) {
  TfrmMenuCatalogImportPreview form(owner, service, validation, storeProfileId, package);
  return ShowInPopupHost(&form) == mrOk;
}

}  // namespace varnel
