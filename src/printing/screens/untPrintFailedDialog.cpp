/*
 * Lists stored print failures in a grid and lets the user print them again or dismiss them.
 * LoadList fills FRecords and rebuilds the grid in the same order, so grid row 0 is record row 1,
 * and record row 0 means that no record is selected. Reprint, Dismiss and DismissAll first change
 * the stored state and then load again, which brings the grid, the buttons and the outside
 * listener into line with it. LoadList also writes the count into the header, so a message about a
 * reprint has to be set after it.
 */
#include "printing/screens/untPrintFailedDialog.h"

#include <QHeaderView>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "i18n/AppLanguage.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kHeaderHeight = 36;
constexpr int kFooterHeight = 68;
constexpr int kRowHeight = 34;
constexpr TColor kPanelColor = 0xF3F4F6;
constexpr TColor kTextColor = 0x1F2937;
// Time, type, what it was for, printer; the reason takes the rest.
constexpr int kColumnWidths[TfrmPrintFailedDialog::kColumnCount - 1] = {118, 100, 220, 120};

void StyleButton(TAppTileButton* b, bool primary) {
  SetButtonColors(b, primary ? kClassicPrimaryButton : kClassicNormalButton);
}

}  // namespace

// NoUpdate leaves the selection as it was when the callback refuses a row. An invalid index or an
// unset callback falls through to the normal Qt behaviour.
QItemSelectionModel::SelectionFlags TPrintFailureGrid::selectionCommand(const QModelIndex& index,
                                                                        const QEvent* event) const {
  if (index.isValid() && OnCanSelectRow && !OnCanSelectRow(index.row())) return QItemSelectionModel::NoUpdate;
  return QTableWidget::selectionCommand(index, event);
}

TfrmPrintFailedDialog::TfrmPrintFailedDialog(QWidget* parent) : TAppForm(parent) { BuildControls(); }

// The callback is set before the first load, so the listener hears of that load too. The dialog is
// owned here and freed when ShowInPopupHost returns.
void TfrmPrintFailedDialog::Execute(QWidget* owner, std::function<void()> onListChanged) {
  auto dialog = std::make_unique<TfrmPrintFailedDialog>(owner);
  dialog->OnListChanged = std::move(onListChanged);
  dialog->LoadList(1);
  ShowInPopupHost(dialog.get());
}

std::string TfrmPrintFailedDialog::KindLabel(const std::string& jobKind) {
  if (SameTextAscii(jobKind, "receipt")) return UiText("영수증", "Receipt");
  if (SameTextAscii(jobKind, "kitchen")) return UiText("주방 주문서", "Kitchen");
  if (SameTextAscii(jobKind, "kitchen_void")) return UiText("주방 취소", "Kitchen Void");
  if (SameTextAscii(jobKind, "drawer")) return UiText("돈통", "Cash Drawer");
  return jobKind;
}

std::string TfrmPrintFailedDialog::TicketText(const TPrintFailureRecord& record) {
  const std::string table = TrimText(record.ticket_table);
  const std::string number = TrimText(record.ticket_no);
  std::string label = table.empty() ? std::string() : UiTextTableShownName(table, UiText("테이블", "Table"));
  // The two bytes are the UTF-8 middle dot, which is used just between a table and a number. A
  // number without a table gives "#0012".
  if (!number.empty()) label += (label.empty() ? "#" : " \xC2\xB7 #") + number;
  if (label.empty()) {
    // The receipt printer's jobs that are no sale's receipt.
    const std::string ref = TrimText(record.ref_id);
    // These references are looked at only when neither a table nor a number is known.
    if (ref == TPrintPoolService::kSampleRef)
      label = UiText("문자 세트 견본", "Character set sample");
    else if (ref == TPrintPoolService::kQuickReportRef)
      label = UiText("영업속보", "Quick report");
  }
  std::string items = TrimText(record.ticket_items);
  // The count of further items is added only behind named items, so it never stands alone.
  if (!items.empty() && record.ticket_more_items > 0)
    items += UiTextFormat(" 외 %d개", " +%d more", {record.ticket_more_items});
  // With one part missing, joining the two gives the other part alone; with both missing the cell
  // shows "-".
  if (label.empty() || items.empty()) return label.empty() && items.empty() ? "-" : label + items;
  return label + "\n" + items;
}

std::string TfrmPrintFailedDialog::TimeText(const std::string& createdAt) {
  TDateTime at = 0;
  // A timestamp that cannot be parsed is shown as stored, so the user sees the raw text and not a
  // made-up date.
  return TAppClock::TryParseTimestamp(createdAt, at) ? FormatShortDateTimeForAppLang(at) : TrimText(createdAt);
}

// The button is a child of FFooter, so the footer has to exist first and left counts from its
// edge. Vertically it is centred: 12 above, 44 high and 12 below make the footer's 68.
TAppTileButton* TfrmPrintFailedDialog::MakeButton(const std::string& korean, const std::string& english,
                                                  bool primary, int left, int width) {
  auto* b = new TAppTileButton(FFooter);
  b->setFont(MakeUiFont(11, true));
  b->SetCaption(ToQ(UiText(korean, english)));
  b->SetCornerRadius(8);
  b->setCursor(Qt::PointingHandCursor);
  StyleButton(b, primary);
  b->setGeometry(left, 12, width, 44);
  return b;
}

// The order matters: the panels come before what they hold, and the buttons before the grid's
// signal is connected, because that signal ends in UpdateButtons, which uses the buttons.
void TfrmPrintFailedDialog::BuildControls() {
  SetCaption(ToQ(UiText("출력 실패 내역", "Failed Print Jobs")));
  SetPosition(TFormPosition::MainFormCenter);
  SetClientSize(kClientWidth, kClientHeight);
  SetColor(clWhite);
  setFont(MakeUiFont(10, false));

  FHeader = new TAppPanel(this);
  FHeader->setObjectName("pnlPrintFailedHeader");
  FHeader->SetColor(kPanelColor);
  FHeader->setGeometry(0, 0, kClientWidth, kHeaderHeight);
  FHeaderLabel = new QLabel(FHeader);
  FHeaderLabel->setObjectName("lblPrintFailedStatus");
  FHeaderLabel->setFont(MakeUiFont(10, true));
  QPalette pal = FHeaderLabel->palette();
  pal.setColor(QPalette::WindowText, ToQColor(kTextColor));
  FHeaderLabel->setPalette(pal);
  FHeaderLabel->setGeometry(20, 9, kClientWidth - 40, 20);
  DisableLabelAccelChar(FHeaderLabel);

  FFooter = new TAppPanel(this);
  FFooter->setObjectName("pnlPrintFailedFooter");
  FFooter->SetColor(kPanelColor);
  FFooter->setGeometry(0, kClientHeight - kFooterHeight, kClientWidth, kFooterHeight);
  FReprintButton = MakeButton("재출력", "Reprint", true, 20, 140);
  FReprintButton->setObjectName("btnPrintFailedReprint");
  FReprintButton->OnClick = [this](TAppBaseButton*) { Reprint(); };
  FDismissButton = MakeButton("삭제", "Dismiss", false, 172, 110);
  FDismissButton->setObjectName("btnPrintFailedDismiss");
  FDismissButton->OnClick = [this](TAppBaseButton*) { Dismiss(); };
  FDismissAllButton = MakeButton("전체 삭제", "Dismiss All", false, 294, 120);
  FDismissAllButton->setObjectName("btnPrintFailedDismissAll");
  FDismissAllButton->OnClick = [this](TAppBaseButton*) { DismissAll(); };
  FCloseButton = MakeButton("닫기", "Close", false, 680, 120);
  FCloseButton->setObjectName("btnPrintFailedClose");
  FCloseButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrClose); };
  SetCancelControl(FCloseButton);

  FGrid = new TPrintFailureGrid(this);
  FGrid->setObjectName("grdPrintFailures");
  // The grid takes what the header and footer leave: 520 - 36 - 68 = 416 pixels.
  FGrid->setGeometry(0, kHeaderHeight, kClientWidth, kClientHeight - kHeaderHeight - kFooterHeight);
  FGrid->setColumnCount(kColumnCount);
  FGrid->setHorizontalHeaderLabels({ToQ(UiText("시각", "Time")), ToQ(UiText("종류", "Type")),
                                    ToQ(UiText("주문", "Order")), ToQ(UiText("프린터", "Printer")),
                                    ToQ(UiText("오류 사유", "Error"))});
  // The four fixed columns take 118 + 100 + 220 + 120 = 558 of the 820 pixels; the stretched last
  // section gets what remains for the reason.
  for (int c = 0; c < kColumnCount - 1; ++c) FGrid->setColumnWidth(c, kColumnWidths[c]);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FGrid->horizontalHeader()->setFixedHeight(kRowHeight);
  FGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FGrid->horizontalHeader()->setHighlightSections(false);
  FGrid->verticalHeader()->setVisible(false);
  // A row is as tall as its longest text wrapped in its column: the whole
  // reason and what the job was for show, never a cut line.
  FGrid->verticalHeader()->setMinimumSectionSize(kRowHeight);
  FGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
  FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FGrid->setWordWrap(true);
  FGrid->OnCanSelectRow = [this](int row) { return GridCanSelectRow(FGrid, row, 0); };
  // Qt counts rows from 0 and reports -1 for none, while UpdateButtons counts from 1 with 0 for
  // none. The placeholder row of an empty list arrives as 1, for which RecordAt finds no record,
  // so the buttons stay disabled.
  connect(FGrid, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { UpdateButtons(row >= 0 ? row + 1 : 0); });
}

// With three records, row 3 gives FRecords[2], while 0 and 4 give null. The pointer leads into
// FRecords and must not be used after the next LoadList.
const TPrintFailureRecord* TfrmPrintFailedDialog::RecordAt(int recordRow) const {
  if (recordRow < 1 || recordRow > static_cast<int>(FRecords.size())) return nullptr;
  return &FRecords[static_cast<size_t>(recordRow - 1)];
}

// An empty list still has its placeholder as current row, and the RecordAt test turns that into 0.
int TfrmPrintFailedDialog::CurrentRecordRow() const {
  const int row = FGrid->currentRow() + 1;
  return RecordAt(row) ? row : 0;
}

// The kept reprints are stored before the list is read, so those accepted now are already up to
// date when it is queried. The returned ids are then taken out of the result, which covers those
// that could not be stored.
void TfrmPrintFailedDialog::LoadList(int selectRow) {
  // Those that printed again but whose status was refused are stored now if they can be, and never listed.
  const std::set<std::string> printed = TPrintFailureRepository::StoreKeptReprinted();
  TPrintFailureRepository::ListFailed(kListLimit, FRecords);
  FRecords.erase(std::remove_if(FRecords.begin(), FRecords.end(),
                                [&printed](const TPrintFailureRecord& r) { return printed.count(r.failure_id) > 0; }),
                 FRecords.end());
  // Filling the grid would otherwise fire currentCellChanged halfway through. The signal stays
  // blocked until the method returns, so both ways out call UpdateButtons themselves.
  QSignalBlocker quiet(FGrid);
  FGrid->clearContents();
  auto cell = [](const std::string& text) {
    auto* item = new QTableWidgetItem(ToQ(text));
    // Leaving out the editable flag keeps the cells read-only.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
  };
  // An empty list gets one row of text with no record behind it, which is why row numbers are
  // always checked through RecordAt.
  if (FRecords.empty()) {
    FGrid->setRowCount(1);
    for (int c = 0; c < kColumnCount - 1; ++c) FGrid->setItem(0, c, cell("-"));
    FGrid->setItem(0, kColumnCount - 1, cell(UiText("실패한 출력 내역이 없습니다.", "No failed print jobs.")));
    FGrid->setCurrentCell(0, 0);
    FHeaderLabel->setText(ToQ(UiText("0건", "0 items")));
    UpdateButtons(0);
    if (OnListChanged) OnListChanged();
    return;
  }
  const int count = static_cast<int>(FRecords.size());
  FGrid->setRowCount(count);
  for (int i = 0; i < count; ++i) {
    const TPrintFailureRecord& r = FRecords[static_cast<size_t>(i)];
    FGrid->setItem(i, 0, cell(TimeText(r.created_at)));
    FGrid->setItem(i, 1, cell(KindLabel(r.job_kind)));
    FGrid->setItem(i, 2, cell(TicketText(r)));
    FGrid->setItem(i, 3, cell(TrimText(r.printer_name).empty() ? r.printer_id : r.printer_name));
    FGrid->setItem(i, 4, cell(r.error_message));
  }
  // The heights depend on the wrapped texts, so they are measured after all cells are filled.
  FGrid->resizeRowsToContents();
  // The wanted row is held within the list. After row 5 of 5 is dismissed, four are left and row 4
  // is selected; after row 2 is dismissed, row 2 is the record that followed it.
  const int row = selectRow < 1 ? 1 : std::min(selectRow, count);
  FGrid->setCurrentCell(row - 1, 0);
  // More open than the list holds: the header says how many there are.
  const int open = count < kListLimit ? count : std::max(count, TPrintFailureRepository::CountFailed());
  // The repository is asked for a count only when the list is full. With 100 listed and 130 open,
  // the header reads "130 items, the latest 100 shown"; with 40 listed it reads "40 items".
  FHeaderLabel->setText(ToQ(open > count ? UiTextFormat("%d건 중 최근 %d건", "%d items, the latest %d shown", {open, count})
                                         : UiTextFormat("%d건", "%d items", {count})));
  UpdateButtons(row);
  if (OnListChanged) OnListChanged();
}

void TfrmPrintFailedDialog::UpdateButtons(int recordRow) {
  const TPrintFailureRecord* record = RecordAt(recordRow);
  // A record without stored bytes can be dismissed but not printed again.
  FReprintButton->setEnabled(record && !TrimText(record->payload_b64).empty());
  FDismissButton->setEnabled(record != nullptr);
  FDismissAllButton->setEnabled(!FRecords.empty());
}

// Sends the stored bytes of the selected record to a printer, marks the record as reprinted and
// loads the list again. Each early return leaves the record's status untouched, so it can be tried
// again.
void TfrmPrintFailedDialog::Reprint() {
  const int row = CurrentRecordRow();
  const TPrintFailureRecord* record = RecordAt(row);
  if (!record) return;
  try {
    std::string data;
    // Bytes that decode to nothing are treated like bytes that cannot be decoded: nothing is sent
    // to the printer.
    if (!Base64Decode(TrimText(record->payload_b64), data) || data.empty()) {
      FHeaderLabel->setText(ToQ(UiText("재출력 데이터가 없습니다.", "No print data to reprint.")));
      return;
    }
    const TPrintBytes bytes(data.begin(), data.end());
    TPrinterProfile profile;
    if (!IsBlank(record->printer_id)) TPrinterProfileRepository::GetById(record->printer_id, profile);
    // A blank id here covers both a record without a printer and one whose printer was not found.
    if (IsBlank(profile.PrinterId)) {
      // The printer the job was meant for is gone: the current printer of its kind.
      if (SameTextAscii(record->job_kind, "receipt") || SameTextAscii(record->job_kind, "drawer"))
        TPrinterProfileRepository::GetReceiptPrinter(profile);
      else
        TPrinterProfileRepository::FindFirstUsableKitchenPrinter(profile);
    }
    // A printer that was found but is disabled is not replaced by another one; the user gets the
    // message instead.
    if (IsBlank(profile.PrinterId) || !profile.IsEnabled) {
      FHeaderLabel->setText(ToQ(UiText("사용 가능한 프린터가 없습니다.", "No enabled printer found.")));
      return;
    }
    // The record pointer ends with the next load, so the id is copied and the status calls below
    // do not depend on it.
    const std::string failureId = record->failure_id;
    // Cut short by the program's stop, it stays listed as this record.
    const TAppPrinterManager::TListedPrintScope listed;
    if (!TAppPrinterManager::PrintProfile(profile, bytes, !SameTextAscii(record->job_kind, "drawer"))) {
      FHeaderLabel->setText(ToQ(UiText("재출력 실패: ", "Reprint failed: ") +
                                TAppPrinterManager::ComposeErrorWithStatus(TAppPrinterManager::GetLastError())));
      return;
    }
    // It printed (or went whole to a printer that cannot tell): whatever
    // happens to its record, it is never offered again.
    const bool sentOnly = TAppPrinterManager::LastPrintWasSentOnly();
    // Empty means that the record and the list are in order; otherwise it holds the reason shown
    // in the header.
    std::string notRecorded;
    // From here on the paper may be out. These inner handlers keep a storage error away from the
    // outer one, which would report a failed reprint and invite a second copy.
    try {
      TPrintFailureRepository::SetStatus(failureId, "reprinted");
    } catch (const std::exception& e) {
      notRecorded = LoggedUserErrorText("PrintFailedDialog.Reprint record", e);
      try {
        // LoadList reads these kept ids back through StoreKeptReprinted and hides their records.
        TPrintFailureRepository::KeepReprinted(failureId);
      } catch (const std::exception& kept) {
        // The data folder refuses it too: the header says the record is not saved.
        LogLine(std::string("PrintFailedDialog: reprinted record not kept either: ") + kept.what());
      }
    }
    try {
      LoadList(row);
    } catch (const std::exception& e) {
      // The list cannot be read back: nothing is offered until it can.
      if (notRecorded.empty()) notRecorded = LoggedUserErrorText("PrintFailedDialog.Reprint list", e);
      // Clearing the records as well as the grid makes UpdateButtons disable all three actions, so
      // an outdated row cannot be printed again.
      FRecords.clear();
      FGrid->clearContents();
      FGrid->setRowCount(0);
      UpdateButtons(0);
    }
    // This follows the load because LoadList has just put the count in the header. A storage
    // problem takes precedence over the plain success texts.
    FHeaderLabel->setText(ToQ(notRecorded.empty()
                                  ? (sentOnly ? UiText("재출력을 보냈습니다. 이 프린터는 인쇄를 확인하지 않습니다.",
                                                       "Reprint sent. This printer does not confirm prints.")
                                              : UiText("재출력 완료", "Reprinted"))
                                  : UiTextFormat("재출력했습니다. 기록은 저장하지 못했습니다: %s",
                                                 "Reprinted. Its record could not be saved: %s", {notRecorded})));
  } catch (const std::exception& e) {
    LogLine(std::string("PrintFailedDialog.Reprint failed: ") + e.what());
    FHeaderLabel->setText(ToQ(UiText("재출력 실패: ", "Reprint failed: ") + UserErrorText(e)));
  }
}

void TfrmPrintFailedDialog::Dismiss() {
  const int row = CurrentRecordRow();
  const TPrintFailureRecord* record = RecordAt(row);
  if (!record) return;
  TPrintFailureRepository::SetStatus(record->failure_id, "dismissed");
  // The same row number now holds the next record, so several can be dismissed one after another.
  LoadList(row);
}

void TfrmPrintFailedDialog::DismissAll() {
  // With nothing listed, the repository is not called and the list is not loaded again.
  if (FRecords.empty()) return;
  TPrintFailureRepository::DismissAll();
  LoadList(1);
}

}  // namespace varnel
