/*
 * Edits the stored kitchen printers through a working copy. FPrinters holds the profiles as
 * stored, while FDraft and FConnection hold the one on screen; SelectPrinter fills them,
 * RefreshForm writes them into the controls and CaptureForm reads the name and use flag back. A
 * stored printer is changed field by field through CommitInline, HandleEncodingChange and
 * HandleCannotReportStatusChange; a new one joins the list through HandleConnectionSaved. FLoading
 * is up while code fills the controls, so that their change signals are not taken for user edits.
 * RebuildTabs has to follow a change of list, selection or stored name.
 */
#include "settings/screens/untSettingsKitchenSection.h"

#include <QKeyEvent>

#include <algorithm>
#include <exception>

#include "core/Database.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/PrinterSettingsService.h"
#include "printing/screens/untPrinterConnectionDialog.h"
#include "settings/screens/SettingsControls.h"
#include "ui/CompatDialogs.h"
#include "ui/ControlCompat.h"
#include "ui/FormKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTextColor = 0x1F2937;
constexpr TColor kNoteColor = 0x6B7280;
constexpr TColor kSavedColor = 0x216835;

TAppBaseButton* NewButton(QWidget* parent, const char* name, bool accent) {
  TAppBaseButton* b = NewPrinterSectionButton(parent, name, accent);
  b->setMinimumHeight(40);
  return b;
}

// The layouts size a button by its minimum, so it is set from the caption.
void FitButton(TAppBaseButton* b) {
  // The 40 is room around the measured caption and 100 is the floor: a caption 90 wide gives 130,
  // one 30 wide gives 100 instead of 70.
  const QFont font = b->font();
  b->setMinimumWidth(std::max(MeasureTextWidth(&font, b->Caption()) + 40, 100));
}

void Fail(const char* action, const std::exception& e) { ShowSettingsFailureWith(action, "", e); }

}  // namespace

TfraSettingsKitchenSection::TfraSettingsKitchenSection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsKitchenSection");
  SetColor(kWhite);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 16, 24, 16);

  pnlPrinterTabs = NewNamedPanel(this, "pnlPrinterTabs", kWhite);
  auto* tabRow = new QHBoxLayout(pnlPrinterTabs);
  tabRow->setContentsMargins(0, 0, 0, 0);
  pnlTabHost = NewNamedPanel(pnlPrinterTabs, "pnlTabHost", kWhite);
  FTabs = new QHBoxLayout(pnlTabHost);
  FTabs->setContentsMargins(0, 0, 0, 0);
  FTabs->setAlignment(Qt::AlignLeft);
  tabRow->addWidget(pnlTabHost, 1);
  btnAddKitchen = NewButton(pnlPrinterTabs, "btnAddKitchen", true);
  btnAddKitchen->OnClick = [this](TAppBaseButton*) { HandleAddKitchenClick(); };
  tabRow->addWidget(btnAddKitchen);
  root->addWidget(pnlPrinterTabs);

  pnlBasicSettings = NewNamedPanel(this, "pnlBasicSettings", kWhite);
  auto* rows = new QGridLayout(pnlBasicSettings);
  auto label = [this](const char* name) { return NewSectionLabel(pnlBasicSettings, name, 11, false, kTextColor); };
  lblRowEnabled = label("lblRowEnabled");
  chkKitchenEnabled = NewNamedControl<QCheckBox>(pnlBasicSettings, "chkKitchenEnabled");
  // Set before the signal is connected, so the starting tick does not run CommitInline.
  chkKitchenEnabled->setChecked(true);
  // toggled also fires when code calls setChecked, as RefreshForm does for each printer it shows;
  // FLoading tells the two apart.
  connect(chkKitchenEnabled, &QCheckBox::toggled, this, [this] {
    if (!FLoading) CommitInline(true);
  });
  pnlEnabledSaved = NewSectionLabel(pnlBasicSettings, "pnlEnabledSaved", 9, false, kSavedColor);
  pnlEnabledSaved->hide();
  rows->addWidget(lblRowEnabled, 0, 0);
  rows->addWidget(chkKitchenEnabled, 0, 1);
  rows->addWidget(pnlEnabledSaved, 0, 2);

  lblRowName = label("lblRowName");
  edtKitchenName = NewNamedControl<QLineEdit>(pnlBasicSettings, "edtKitchenName");
  edtKitchenName->setFont(MakeUiFont(11, false));
  // Routes the field's key presses through eventFilter, where Enter saves the name.
  edtKitchenName->installEventFilter(this);
  connect(edtKitchenName, &QLineEdit::textChanged, this, [this] { HandleNameChanged(); });
  btnSaveKitchenName = NewButton(pnlBasicSettings, "btnSaveKitchenName", true);
  btnSaveKitchenName->OnClick = [this](TAppBaseButton*) { CommitInline(false); };
  pnlNameSaved = NewSectionLabel(pnlBasicSettings, "pnlNameSaved", 9, false, kSavedColor);
  pnlNameSaved->hide();
  rows->addWidget(lblRowName, 1, 0);
  rows->addWidget(edtKitchenName, 1, 1);
  rows->addWidget(btnSaveKitchenName, 1, 2);
  rows->addWidget(pnlNameSaved, 1, 3);

  lblEncoding = label("lblKitchenPrinterEncoding");
  cboKitchenPrinterEncoding = NewNamedControl<QComboBox>(pnlBasicSettings, "cboKitchenPrinterEncoding");
  cboKitchenPrinterEncoding->setFont(MakeUiFont(11, false));
  connect(cboKitchenPrinterEncoding, &QComboBox::currentIndexChanged, this, [this] { HandleEncodingChange(); });
  lblEncodingNote = NewSectionLabel(pnlBasicSettings, "lblKitchenEncodingNote", 10, false, kNoteColor);
  lblEncodingNote->setWordWrap(true);
  rows->addWidget(lblEncoding, 2, 0);
  rows->addWidget(cboKitchenPrinterEncoding, 2, 1);
  rows->addWidget(lblEncodingNote, 3, 1, 1, 3);
  rows->setColumnStretch(1, 1);

  fraConnectionCard = new TfraPrinterConnectionCard(pnlBasicSettings);
  fraConnectionCard->setObjectName("fraConnectionCard");
  fraConnectionCard->setMinimumHeight(96);
  fraConnectionCard->OnCardClick = [this] { OpenConnectionDialog(); };
  fraConnectionCard->OnCannotReportStatusChange = [this](bool cannot) { HandleCannotReportStatusChange(cannot); };
  rows->addWidget(fraConnectionCard, 4, 0, 1, 4);
  root->addWidget(pnlBasicSettings);

  lblRoutingPlaceholder = NewSectionLabel(this, "lblRoutingPlaceholder", 10, false, kNoteColor);
  lblRoutingPlaceholder->setWordWrap(true);
  root->addWidget(lblRoutingPlaceholder);
  root->addStretch(1);

  auto* footer = NewNamedPanel(this, "pnlFooter", kWhite);
  auto* footRow = new QHBoxLayout(footer);
  footRow->addStretch(1);
  btnDeleteKitchen = NewButton(footer, "btnDeleteKitchen", false);
  btnDeleteKitchen->OnClick = [this](TAppBaseButton*) { HandleDeleteKitchenClick(); };
  // Off until a stored printer is shown: LoadDraft and AcceptSavedProfile turn it on, InitNewDraft
  // turns it off again.
  btnDeleteKitchen->setEnabled(false);
  btnSaveKitchen = NewButton(footer, "btnSaveKitchen", true);
  btnSaveKitchen->OnClick = [this](TAppBaseButton*) { OpenConnectionDialog(); };
  btnSaveKitchen->hide();
  footRow->addWidget(btnDeleteKitchen);
  footRow->addWidget(btnSaveKitchen);
  root->addWidget(footer);

  // Each badge has its own timer, so saving the name does not shorten or prolong the badge beside
  // the use flag. Being single-shot, a timer hides its badge once, 3000 ms after the last start.
  FNameTimer = new QTimer(this);
  FNameTimer->setInterval(3000);
  FNameTimer->setSingleShot(true);
  connect(FNameTimer, &QTimer::timeout, pnlNameSaved, &QWidget::hide);
  FEnabledTimer = new QTimer(this);
  FEnabledTimer->setInterval(3000);
  FEnabledTimer->setSingleShot(true);
  connect(FEnabledTimer, &QTimer::timeout, pnlEnabledSaved, &QWidget::hide);
  // Comes last because it touches nearly everything built above: captions, badges, the character
  // set list, the connection card and the tabs.
  ApplyLanguageStrings();
}

void TfraSettingsKitchenSection::ApplyLanguageStrings() {
  ApplySectionTexts({
      {btnAddKitchen, "프린터 추가", "Add Printer"},
      {btnSaveKitchenName, "이름 저장", "Save name"},
      {lblRowEnabled, "프린터 사용", "Enabled"},
      {lblRowName, "프린터 이름", "Printer Name"},
      {lblEncoding, "프린터 문자 세트", "Printer character set"},
      {edtKitchenName, "예) 주방 프린터 1", "e.g. Kitchen Printer 1"},
      {lblRoutingPlaceholder,
       "매장 주방 프린터입니다. 메인 POS에서만 설정·출력합니다. 연결 정보는 이 단말에만 저장되며 동기화하지 않습니다.",
       "Store kitchen printers. Configure and print on the main POS only. Connection details stay on this terminal "
       "and are not synced."},
      {btnSaveKitchen, "저장", "Save"},
      {btnDeleteKitchen, "삭제", "Delete"},
  });
  // Widths depend on the caption, so they are measured again after each change of language.
  for (auto* b : {btnAddKitchen, btnSaveKitchenName, btnSaveKitchen, btnDeleteKitchen}) FitButton(b);
  // A badge's text is set when it shows: one still in the former language goes.
  pnlNameSaved->hide();
  pnlEnabledSaved->hide();
  // The list is filled before RefreshForm, which then selects the draft's own row in it. The tabs
  // follow because a new draft's tab takes its caption from the name field that RefreshForm
  // writes.
  FillEncodingCombo();
  RefreshForm();
  RebuildTabs();
  LayoutSection();
}

// Rebuilds the list in the current language and keeps the selected row by position. An empty combo
// box reports row -1, which becomes 0, and the upper limit is the last row: with 5 entries a
// remembered row 4 stays 4.
void TfraSettingsKitchenSection::FillEncodingCombo() {
  const bool was = FLoading;
  // clear() and addItem() move the current row and so signal a change. Without the flag
  // HandleEncodingChange would store a character set nobody chose. The former value is put back
  // rather than false, so a caller that is itself loading stays guarded.
  FLoading = true;
  const int index = std::max(cboKitchenPrinterEncoding->currentIndex(), 0);
  cboKitchenPrinterEncoding->clear();
  for (int i = 0; i < PrinterEncodingCount(); ++i) {
    std::string label;
    TPrinterSettingsService::GetEncodingLabel(GetPrinterEncoding(i).Code, label);
    cboKitchenPrinterEncoding->addItem(ToQ(label));
  }
  cboKitchenPrinterEncoding->setCurrentIndex(std::min(index, cboKitchenPrinterEncoding->count() - 1));
  FLoading = was;
}

void TfraSettingsKitchenSection::LoadSection() {
  ReloadPrinters();
  LayoutSection();
}

void TfraSettingsKitchenSection::LayoutSection() { updateGeometry(); }

// Reads the list again and finds the open printer by its id, since its position may have changed.
// If B was open in A, B, C and the new list is A, C, nothing matches and A is opened. An empty
// list, which is also what a failed read leaves, leads to a new draft.
void TfraSettingsKitchenSection::ReloadPrinters() {
  std::string remembered;
  if (!FNewDraft && HasSelection()) remembered = FPrinters[FSelectedIndex].PrinterId;
  try {
    FPrinters = TPrinterProfileRepository::ListKitchenPrinters();
  } catch (const std::exception& e) {
    FPrinters.clear();
    Fail("SettingsKitchen.ReloadPrinters", e);
  }
  int found = -1;
  for (size_t i = 0; i < FPrinters.size(); ++i)
    if (!remembered.empty() && FPrinters[i].PrinterId == remembered) found = static_cast<int>(i);
  if (FNewDraft || FPrinters.empty())
    SelectPrinter(-1, true);
  else
    SelectPrinter(found >= 0 ? found : 0, false);
}

// The one place that switches between printers and new-draft mode. It replaces the draft without
// asking, so a caller with possible unsaved edits runs ConfirmDiscard first. In draft mode the
// index is forced to -1, which makes HasSelection false.
void TfraSettingsKitchenSection::SelectPrinter(int index, bool newDraft) {
  pnlNameSaved->hide();
  pnlEnabledSaved->hide();
  FSelectedIndex = newDraft ? -1 : index;
  FNewDraft = newDraft;
  if (FNewDraft)
    InitNewDraft();
  else if (HasSelection())
    LoadDraft(FPrinters[FSelectedIndex]);
  // Must come after the draft is loaded: the caption of a new draft's tab is read from the name
  // field.
  RebuildTabs();
  // Disabled while a draft is open, so a second one cannot be started over it.
  btnAddKitchen->setEnabled(!FNewDraft);
}

void TfraSettingsKitchenSection::InitNewDraft() {
  FDraft = TPrinterProfile{};
  // The suggested number is the list size plus one: with 2 printers listed the name ends in 3.
  FDraft.DisplayName = UiText("주방 프린터 ", "Kitchen Printer ") + std::to_string(FPrinters.size() + 1);
  FDraft.IsEnabled = true;
  FDraft.PaperWidthMm = 80;
  FConnection = PrinterConnectionOf(FDraft);
  // An untouched draft counts as clean and can be left without a question. RefreshForm fills the
  // fields under FLoading, so HandleNameChanged does not mark it dirty again.
  FDirty = false;
  RefreshForm();
  btnDeleteKitchen->setEnabled(false);
}

// Takes a copy, so edits to the draft do not reach the entry in FPrinters until a save succeeds.
// CommitInline also calls it after a failed save to throw the edit away.
void TfraSettingsKitchenSection::LoadDraft(const TPrinterProfile& profile) {
  FDraft = profile;
  FConnection = PrinterConnectionOf(profile);
  FDirty = false;
  RefreshForm();
  btnDeleteKitchen->setEnabled(true);
}

void TfraSettingsKitchenSection::RefreshForm() {
  lblEncodingNote->setText(ToQ(FNewDraft ? UiText("연결 설정을 저장하면 프린터가 등록됩니다.",
                                                  "Save the connection settings to register this printer.")
                                         : UiText("사용 여부와 문자 세트는 자동 저장됩니다.",
                                                  "Changes to printer use and character set are saved automatically.")));
  const bool was = FLoading;
  FLoading = true;
  const std::string code = FindPrinterEncoding(FDraft.TextEncoding).Code;
  // The draft holds a code, the combo box works with rows, so the code is looked up in the table
  // that filled the list. Row 0 stands when no entry matches.
  int row = 0;
  for (int i = 0; i < PrinterEncodingCount(); ++i)
    if (GetPrinterEncoding(i).Code == code) row = i;
  cboKitchenPrinterEncoding->setCurrentIndex(row);
  chkKitchenEnabled->setChecked(FDraft.IsEnabled);
  edtKitchenName->setText(ToQ(FDraft.DisplayName));
  fraConnectionCard->SetConnection(FConnection);
  fraConnectionCard->SetCannotReportStatus(FDraft.CannotReportStatus);
  FLoading = was;
}

// Covers the name and the use flag. The character set goes into the draft in HandleEncodingChange,
// and connection details are kept in FConnection.
void TfraSettingsKitchenSection::CaptureForm() {
  FDraft.DisplayName = TrimText(FromQ(edtKitchenName->text()));
  FDraft.IsEnabled = chkKitchenEnabled->isChecked();
}

// Returns true when the caller may go on: at once for a clean draft, otherwise after a Yes. It
// changes the draft by capturing the form but does not reset it; on Yes the caller's SelectPrinter
// does that.
bool TfraSettingsKitchenSection::ConfirmDiscard() {
  CaptureForm();
  if (!FDirty) return true;
  return CompatMessageDlg(UiText("저장하지 않은 변경 사항이 있습니다. 버리시겠습니까?",
                                 "You have unsaved changes. Discard them?"),
                          mtConfirmation, mbYesNo, 0) == mrYes;
}

void TfraSettingsKitchenSection::RebuildTabs() {
  // A tab's own click rebuilds the tabs, so the old buttons go once it returns.
  for (auto* b : TabButtons) {
    b->hide();
    FTabs->removeWidget(b);
    b->deleteLater();
  }
  // The pointers are dropped together with the buttons, since deleteLater frees them once control
  // is back in the event loop.
  TabButtons.clear();
  auto add = [this](const std::string& caption, int index, bool selected) {
    auto* b = NewButton(pnlTabHost, "btnKitchenTab", selected);
    b->SetCaption(ToQ(caption));
    FitButton(b);
    // The button keeps the index it was built with. That is why the tabs are built anew after the
    // list changes, or a click could open another printer.
    b->OnClick = [this, index](TAppBaseButton*) {
      // A click on the stored printer that is already open ends here, so it neither asks about
      // unsaved edits nor reloads them away.
      if (index == FSelectedIndex && !FNewDraft) return;
      if (!ConfirmDiscard()) return;
      SelectPrinter(index, false);
    };
    FTabs->addWidget(b);
    TabButtons.push_back(b);
  };
  for (size_t i = 0; i < FPrinters.size(); ++i)
    add(FPrinters[i].DisplayName, static_cast<int>(i), !FNewDraft && static_cast<int>(i) == FSelectedIndex);
  if (FNewDraft) add(TrimText(FromQ(edtKitchenName->text())), -1, true);
}

bool TfraSettingsKitchenSection::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtKitchenName && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
      CommitInline(false);
      // Returning true consumes the key, so Enter saves the name and does nothing else in the
      // field or its parents.
      return true;
    }
  }
  return TAppPanel::eventFilter(watched, event);
}

void TfraSettingsKitchenSection::HandleNameChanged() {
  if (FLoading) return;
  pnlNameSaved->hide();
  // A new draft has no stored name to compare with, so an edit makes it dirty outright. For a
  // stored printer the trimmed texts are compared: with "Bar" stored, typing "Bar 2" makes it
  // dirty and going back to "Bar " makes it clean.
  if (FNewDraft) {
    CaptureForm();
    FDirty = true;
  } else if (HasSelection()) {
    FDirty = TrimText(FromQ(edtKitchenName->text())) != FPrinters[FSelectedIndex].DisplayName;
  }
}

// Stores one field, the use flag or the name, and leaves the other as stored. For a new draft
// nothing is written: the value goes into FDraft and the badge says it is not saved yet.
void TfraSettingsKitchenSection::CommitInline(bool fromCheckBox) {
  if (FLoading) return;
  if (FNewDraft) {
    CaptureForm();
    FDirty = true;
    if (fromCheckBox) {
      ShowSavedBadge(pnlEnabledSaved, FEnabledTimer, false);
    } else {
      RebuildTabs();
      ShowSavedBadge(pnlNameSaved, FNameTimer, false);
    }
    return;
  }
  if (!HasSelection()) return;
  // Starts from the stored profile and not from FDraft, which may have captured a name not yet
  // saved. If "Grill" is stored, "Grill 2" is typed and the box is clicked, the flag is written
  // with the name "Grill".
  TPrinterProfile copy = FPrinters[FSelectedIndex];
  if (fromCheckBox)
    copy.IsEnabled = chkKitchenEnabled->isChecked();
  else
    copy.DisplayName = TrimText(FromQ(edtKitchenName->text()));
  const TPrinterProfile& stored = FPrinters[FSelectedIndex];
  // Nothing changed means no write and no badge, for instance on Enter in an untouched name field.
  if (copy.DisplayName == stored.DisplayName && copy.IsEnabled == stored.IsEnabled) return;
  try {
    TPrinterSettingsService::UpdateKitchenPrinter(copy);
  } catch (const std::exception& e) {
    // Nothing was stored: the form goes back to the stored printer.
    Fail("SettingsKitchen.SavePrinter", e);
    LoadDraft(FPrinters[FSelectedIndex]);
    return;
  }
  const std::string typedName = TrimText(FromQ(edtKitchenName->text()));
  AcceptSavedProfile(copy);
  if (fromCheckBox) {
    // AcceptSavedProfile has just cleared FDirty. A name typed but not saved is still in the
    // field, so the flag is worked out again; for the same reason RefreshForm is left out here, as
    // it would overwrite that text.
    FDirty = typedName != copy.DisplayName;
  } else {
    RefreshForm();
  }
  RebuildTabs();
  if (fromCheckBox)
    ShowSavedBadge(pnlEnabledSaved, FEnabledTimer, true);
  else
    ShowSavedBadge(pnlNameSaved, FNameTimer, true);
}

void TfraSettingsKitchenSection::ShowSavedBadge(QLabel* badge, QTimer* timer, bool stored) {
  badge->setText(ToQ(stored ? UiText("✓ 저장되었습니다", "✓ Saved") : UiText("아직 저장되지 않았습니다", "Not saved yet")));
  SetTextColorOf(badge, stored ? kSavedColor : kNoteColor);
  badge->hide();
  badge->show();
  badge->raise();
  // start() on a running timer begins the interval anew, so a second save within three seconds
  // shows its badge for the full time.
  timer->start();
}

void TfraSettingsKitchenSection::HandleEncodingChange() {
  if (FLoading) return;
  const std::string code = GetPrinterEncoding(cboKitchenPrinterEncoding->currentIndex()).Code;
  if (FNewDraft) {
    FDraft.TextEncoding = code;
    FDirty = true;
    return;
  }
  if (!HasSelection()) return;
  try {
    TPrinterProfileRepository::SetTextEncoding(FDraft.PrinterId, code);
  } catch (const std::exception& e) {
    Fail("SettingsKitchen.SaveEncoding", e);
    return;
  }
  // Both copies change only after the write has succeeded. CommitInline builds its profile from
  // FPrinters, so an entry left behind would carry the old character set into the next save.
  FDraft.TextEncoding = code;
  FPrinters[FSelectedIndex].TextEncoding = code;
}

// Opens the connection dialog for the draft, new or stored. The name is checked first because the
// dialog's save step stores the whole printer, name included.
void TfraSettingsKitchenSection::OpenConnectionDialog() {
  CaptureForm();
  const std::string name = TrimText(FDraft.DisplayName);
  if (name.empty()) {
    RefuseField("프린터 이름을 입력하세요.", "Enter a printer name.", edtKitchenName);
    return;
  }
  const std::string caption = UiText("프린터 연결 설정", "Printer Connection Settings") + " - " + name;
  // The dialog works on a copy, so cancelling leaves FConnection as it was.
  TPrinterConnectionConfig edited = FConnection;
  if (!TfrmPrinterConnectionDialog::Execute(
          this, edited, caption, [this](const TPrinterConnectionConfig& c) { HandleConnectionSaved(c); },
          FDraft.CannotReportStatus))
    return;
  // HandleConnectionSaved has replaced the draft from within the dialog by the time a save gets
  // here, so form, tabs and the add button are set from the new state.
  RefreshForm();
  RebuildTabs();
  btnAddKitchen->setEnabled(!FNewDraft);
  fraConnectionCard->ShowSavedMark();
}

void TfraSettingsKitchenSection::HandleCannotReportStatusChange(bool cannot) {
  // Only a stored printer shows the box.
  if (FLoading || FNewDraft || !HasSelection()) return;
  try {
    TPrinterProfileRepository::SetCannotReportStatus(FDraft.PrinterId, cannot);
  } catch (const std::exception& e) {
    // The draft still holds the last stored value, so the box goes back to it before the message
    // appears.
    fraConnectionCard->SetCannotReportStatus(FDraft.CannotReportStatus);
    Fail("SettingsKitchen.SaveStatusReport", e);
    return;
  }
  FDraft.CannotReportStatus = cannot;
  FPrinters[FSelectedIndex].CannotReportStatus = cannot;
  fraConnectionCard->ShowSavedMark();
}

// Builds the whole profile from the draft, the form's current name and use flag, and the dialog's
// connection, then stores it. It works on a copy: if the store throws, FDraft, FPrinters and
// FNewDraft are untouched and the user can try again.
void TfraSettingsKitchenSection::HandleConnectionSaved(const TPrinterConnectionConfig& connection) {
  TPrinterProfile copy = FDraft;
  copy.DisplayName = TrimText(FromQ(edtKitchenName->text()));
  copy.IsEnabled = chkKitchenEnabled->isChecked();
  copy.ConnectionType = connection.ConnectionType;
  copy.ConnectionValue1 = connection.ConnectionValue1;
  copy.ConnectionValue2 = connection.ConnectionValue2;
  const std::string encoding = TrimText(FDraft.TextEncoding);
  // The printer and its character set are stored together or not at all, so
  // that saving again after a refusal does not make a second printer. A
  // refusal propagates to the dialog, which shows it and stays open.
  DbWrite([&] {
    // The printer goes first because the character set is written under copy.PrinterId. An empty
    // code means there is no character set to write, and the second step is skipped.
    TPrinterSettingsService::AddKitchenPrinter(copy);
    if (!encoding.empty()) {
      TPrinterProfileRepository::SetTextEncoding(copy.PrinterId, encoding);
      copy.TextEncoding = encoding;
    }
  });
  AcceptSavedProfile(copy);
  RefreshForm();
  RebuildTabs();
  btnAddKitchen->setEnabled(true);
}

// Makes a profile that was just stored the current state: appended for a new draft, replaced in
// place otherwise. With 2 printers listed, a new one lands at index 2. The argument must not be an
// element of FPrinters, because push_back may move the elements and the profile is read again
// afterwards.
void TfraSettingsKitchenSection::AcceptSavedProfile(const TPrinterProfile& profile) {
  if (FNewDraft) {
    FPrinters.push_back(profile);
    FSelectedIndex = static_cast<int>(FPrinters.size()) - 1;
  } else if (HasSelection()) {
    FPrinters[FSelectedIndex] = profile;
  }
  FDraft = profile;
  FNewDraft = false;
  FConnection = PrinterConnectionOf(FDraft);
  FDirty = false;
  btnDeleteKitchen->setEnabled(true);
}

void TfraSettingsKitchenSection::HandleAddKitchenClick() {
  if (!ConfirmDiscard()) return;
  // The draft is opened before the dialog, so after a cancel it stays on screen as a new, unsaved
  // printer.
  SelectPrinter(-1, true);
  OpenConnectionDialog();
}

void TfraSettingsKitchenSection::HandleDeleteKitchenClick() {
  if (FNewDraft || !HasSelection()) return;
  if (CompatMessageDlg(UiText("이 프린터를 삭제할까요?", "Delete this printer?"), mtConfirmation, mbYesNo, 0) != mrYes)
    return;
  try {
    TPrinterProfileRepository::Delete(FPrinters[FSelectedIndex].PrinterId);
  } catch (const std::exception& e) {
    Fail("SettingsKitchen.DeletePrinter", e);
    return;
  }
  CompatShowMessage(UiText("주방 프린터가 삭제되었습니다", "Kitchen printer has been deleted."));
  FDirty = false;
  FNewDraft = false;
  // With no selection to remember, ReloadPrinters opens the first printer left, or a new draft
  // when none is.
  FSelectedIndex = -1;
  ReloadPrinters();
}

}  // namespace varnel
