// The menu screen's package and delivery-menu import and its CSV export:
// the three header buttons, the folder choices, the export mode popup, and
// the delivery import's stages polled on a timer while the scraper works.
#include <QListWidget>
#include <QTimer>

#include "channels/ChannelScraperService.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/MessageBoxCompat.h"
#include "core/PlatformSeams.h"
#include "core/PathUtils.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "menu/MenuCatalogExportService.h"
#include "menu/MenuCatalogFolders.h"
#include "menu/MenuCatalogImportService.h"
#include "menu/screens/MenuDialogKit.h"
#include "menu/screens/untMenuCatalogExportModePopup.h"
#include "menu/screens/untMenuCatalogImportPreview.h"
#include "menu/screens/untMenuManagement.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr const char* kChannel = "BAEMIN";
constexpr int kPollMs = 250;
constexpr int kCollectPauseMs = 450;
constexpr int kDeliveryMinWidth = 140;

void Notice(const std::string& text, unsigned icon) { AppMessageBox(nullptr, text, UiTextNotice(), MB_OK | icon); }

std::string DeliveryCaption() { return UiText("배달앱 가져오기", "Import Delivery"); }

}  // namespace

// The store picker's two buttons; nothing happens without a form.
class TDeliveryStorePickerHandlers {
 public:
  TAppForm* Form = nullptr;
  void SelectClick() {
    if (Form) Form->SetModalResult(1);
  }
  void CancelClick() {
    if (Form) Form->SetModalResult(2);
  }
};

void TfrmMenuManagement::BuildImportButtons() {
  auto make = [this](const char* name, std::function<void()> click) {
    auto* b = new TAppTileButton(this);
    b->setObjectName(name);
    ApplyMenuNormalStyle(b);
    b->resize(118, 36);
    b->OnClick = [this, name, click](TAppBaseButton*) { Guarded(std::string("MenuManagement.") + name, click); };
    return b;
  };
  btnImportDelivery = make("btnImportDelivery", [this] { StartDeliveryImport(); });
  btnImportDelivery->setFont(MakeUiFont(9, true));
  btnImportDelivery->setCursor(Qt::PointingHandCursor);
  btnImportCsv = make("btnImportCsv", [this] { ImportCsv(); });
  btnExportCsv = make("btnExportCsv", [this] { ExportCsv(); });
  tmrDeliveryImport = new QTimer(this);
  tmrDeliveryImport->setObjectName("tmrDeliveryImport");
  tmrDeliveryImport->setSingleShot(true);
  tmrDeliveryImport->setInterval(kPollMs);
  connect(tmrDeliveryImport, &QTimer::timeout, this, [this] { Guarded("MenuManagement.DeliveryTimerTick", [this] { DeliveryTimerTick(); }); });
  FImportService = std::make_unique<TMenuCatalogImportService>();
  FExportService = std::make_unique<TMenuCatalogExportService>();
}

void TfrmMenuManagement::ApplyImportStrings() {
  btnImportCsv->SetCaption(ToQ(UiText("CSV 가져오기", "Import CSV")));
  btnExportCsv->SetCaption(ToQ(UiText("CSV 내보내기", "Export CSV")));
  if (!FDeliveryBusy) SetDeliveryButton(DeliveryCaption(), CanEditCatalog());
}

bool TfrmMenuManagement::CanEditCatalog() const {
  return TStoreContextService::IsMasterTerminal() && TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;
}

void TfrmMenuManagement::SetDeliveryButton(const std::string& caption, bool enabled) {
  btnImportDelivery->SetCaption(ToQ(caption));
  btnImportDelivery->setEnabled(enabled);
  const int width = std::max(kDeliveryMinWidth, btnImportDelivery->PreferredWidth(kDeliveryMinWidth, 24));
  if (btnImportDelivery->width() != width) {
    btnImportDelivery->resize(width, btnImportDelivery->height());
    LayoutScreen();
  }
}

void TfrmMenuManagement::RunImportPreview(const TMenuCatalogImportPackage& package) {
  const std::string store = TStoreContextService::GetStoreId();
  TMenuCatalogImportValidationResult validation;
  FImportService->ValidatePackage(package, store, validation);
  if (TfrmMenuCatalogImportPreview::Execute(this, FImportService.get(), validation, store, package)) LoadCatalog();
}

void TfrmMenuManagement::ImportCsv() {
  std::string folder;
  if (!PickFolder(UiText("CSV 패키지 폴더 선택", "Select CSV package folder"), DefaultCatalogImportFolder(), folder))
    return;
  try {
    TMenuCatalogImportPackage package;
    FImportService->LoadPackage(folder, package);
    RunImportPreview(package);
  } catch (const std::exception& e) {
    LogLine(std::string("MenuManagement.ImportCsv failed: ") + e.what());
    Notice(UserErrorText(e), MB_ICONERROR);
  }
}

void TfrmMenuManagement::ExportCsv() {
  const int mode = TfrmMenuCatalogExportModePopup::Execute(this);
  if (mode == TfrmMenuCatalogExportModePopup::kNone) return;
  std::string folder;
  if (!PickFolder(UiText("CSV 패키지 저장 폴더 선택", "Select CSV export folder"), DefaultCatalogExportFolder(), folder))
    return;
  const std::string target = IncludeTrailingPathDelimiter(folder) + FormatDateTime("yyyymmdd-hhnnss", NowLocal());
  try {
    FExportService->ExportPackage(TStoreContextService::GetStoreId(), target,
                                  mode == TfrmMenuCatalogExportModePopup::kEmptyTemplate);
    const std::string ask = UiText("CSV 패키지를 저장했습니다.\r\n" + target + "\r\n폴더를 열까요?",
                                   "CSV package saved.\r\n" + target + "\r\nOpen the folder?");
    if (AppMessageBox(nullptr, ask, UiTextNotice(), MB_YESNO | MB_ICONINFORMATION) == IDYES)
      OpenFolderInShell(target);
  } catch (const std::exception& e) {
    LogLine(std::string("MenuManagement.ExportCsv failed: ") + e.what());
    Notice(UserErrorText(e), MB_ICONERROR);
  }
}

void TfrmMenuManagement::StartDeliveryImport() {
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    return Notice(UiText("상품정보 가져오기는 메인포스에서만 실행할 수 있습니다.",
                         "Delivery menu import is allowed on the main POS only."),
                  MB_ICONWARNING);
  if (FDeliveryBusy || TChannelScraperService::IsBusy())
    return Notice(UiText("다른 배달앱 수집 작업이 진행 중입니다. 잠시 후 다시 시도해 주세요.",
                         "Another delivery scraper task is running. Please try again shortly."),
                  MB_ICONINFORMATION);
  const std::string ask = UiText(
      "배달의민족 사장님 사이트에 로그인해 메뉴와 옵션을 가져옵니다.\r\n로그인이 필요하면 브라우저 창이 열립니다. "
      "계속할까요?",
      "Sign in to BAEMIN Self-Service to import menus and options. Continue?");
  if (AppMessageBox(nullptr, ask, UiTextNotice(), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  FDeliveryStage = "list_stores";
  FDeliveryBusy = true;
  SetDeliveryButton(UiText("매장 조회 중...", "Loading stores..."), false);
  if (TChannelScraperService::StartListStores(kChannel, "", "")) {
    tmrDeliveryImport->start(kPollMs);
    return;
  }
  FDeliveryBusy = false;
  FDeliveryStage.clear();
  SetDeliveryButton(DeliveryCaption(), CanEditCatalog());
  Notice(UiText("배달앱 스크래퍼를 시작할 수 없습니다. 잠시 후 다시 시도해 주세요.",
                "Could not start the delivery scraper."),
         MB_ICONERROR);
}

void TfrmMenuManagement::ResetDeliveryImport() {
  tmrDeliveryImport->stop();
  tmrDeliveryImport->setInterval(kPollMs);
  FDeliveryBusy = false;
  FDeliveryStage.clear();
  FDeliveryStoreId.clear();
  FDeliveryOwnerId.clear();
  SetDeliveryButton(DeliveryCaption(), CanEditCatalog());
}

void TfrmMenuManagement::DeliveryTimerTick() {
  tmrDeliveryImport->stop();
  if (!isVisible()) return ResetDeliveryImport();  // the scraper task itself runs on
  if (FDeliveryStage == "delay_collect_menu") {
    tmrDeliveryImport->setInterval(kPollMs);
    FDeliveryStage = "collect_menu";
    if (TChannelScraperService::StartCollectMenu(kChannel, "", "", FDeliveryStoreId, FDeliveryOwnerId)) {
      tmrDeliveryImport->start(kPollMs);
      return;
    }
    ResetDeliveryImport();
    return Notice(UiText("메뉴 수집을 시작하지 못했습니다. 잠시 후 다시 시도해 주세요.",
                         "Could not start menu collection."),
                  MB_ICONERROR);
  }
  TChannelScraperTaskResult result;
  if (!TChannelScraperService::TryTakeResult(result)) {
    tmrDeliveryImport->start(kPollMs);
    return;
  }
  if (!result.Success) {
    ResetDeliveryImport();
    if (result.ErrorCode == "webview2_loader_missing" || result.ErrorCode == "webview2_init_failed")
      return Notice(UiText("현재 PC에서 WebView2 브라우저를 실행할 수 없습니다 (Windows 7 등).\r\nWindows 10 이상 "
                           "PC에서 가져오거나 CSV 가져오기 기능을 이용해 주세요.",
                           "WebView2 is unavailable on this PC. Please use CSV import or Windows 10+."),
                    MB_ICONWARNING);
    return Notice(UiText("배달앱 메뉴 가져오기에 실패했습니다: ", "Delivery menu import failed: ") + result.Message,
                  MB_ICONERROR);
  }
  if (FDeliveryStage == "list_stores") {
    const std::vector<TDeliveryStoreInfo> stores = ParseDeliveryStoreList(result.PayloadJson);
    if (stores.empty()) {
      ResetDeliveryImport();
      return Notice(UiText("배달의민족 계정에서 매장을 찾지 못했습니다.", "No stores were found in the BAEMIN account."),
                    MB_ICONWARNING);
    }
    const int index = PickDeliveryStore(stores);
    if (index < 0 || index >= static_cast<int>(stores.size())) return ResetDeliveryImport();
    FDeliveryStoreId = stores[static_cast<size_t>(index)].store_id;
    FDeliveryOwnerId = stores[static_cast<size_t>(index)].owner_id;
    FDeliveryStage = "delay_collect_menu";
    SetDeliveryButton(UiText("메뉴 수집 중...", "Collecting menus..."), false);
    tmrDeliveryImport->start(kCollectPauseMs);
    return;
  }
  if (FDeliveryStage == "collect_menu") {
    ResetDeliveryImport();
    TMenuCatalogImportPackage package;
    std::string storeName, error;
    if (!NormalizeDeliveryMenuJson(result.PayloadJson, package, storeName, -1, "", "", error))
      return Notice(error, MB_ICONERROR);
    try {
      RunImportPreview(package);
    } catch (const std::exception& e) {
      LogLine(std::string("MenuManagement.ImportDelivery failed: ") + e.what());
      Notice(UserErrorText(e), MB_ICONERROR);
    }
    return;
  }
  ResetDeliveryImport();  // a result that fits no stage
}

int TfrmMenuManagement::PickDeliveryStore(const std::vector<TDeliveryStoreInfo>& stores) {
  if (stores.empty()) return -1;
  if (stores.size() == 1) return 0;
  TAppForm form(this);
  form.setObjectName("frmDeliveryStorePicker");
  form.SetPosition(TFormPosition::MainFormCenter);
  form.SetCaption(ToQ(UiText("가져올 배달앱 매장 선택", "Select Delivery Store")));
  form.SetColor(0xFFFFFF);
  form.setFont(MakeUiFont(10, false));
  form.SetClientSize(420, 296);
  auto* label = new QLabel(&form);
  label->setObjectName("lblStorePrompt");
  label->setTextFormat(Qt::PlainText);
  label->setFont(MakeUiFont(10, false));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, ToQColor(0x1F2937));
  label->setPalette(p);
  label->setGeometry(16, 14, 388, 22);
  label->setText(ToQ(UiText("메뉴를 가져올 매장을 선택해 주세요.", "Select the store to import menus from.")));
  auto* list = new QListWidget(&form);
  list->setObjectName("lstStores");
  list->setFont(MakeUiFont(10, false));
  list->setGeometry(16, 42, 388, 184);
  for (const TDeliveryStoreInfo& s : stores) list->addItem(ToQ(s.store_name + " (" + s.store_id + ")"));
  list->setCurrentRow(0);
  TDeliveryStorePickerHandlers handlers;
  handlers.Form = &form;
  auto button = [&form](const char* name, int left, TColor base, TColor hover, TColor text) {
    auto* b = new TAppTileButton(&form);
    b->setObjectName(name);
    b->setGeometry(left, 240, 90, 40);
    b->SetBaseColor(base);
    b->SetHoverColor(hover);
    b->SetPressedColor(hover);
    b->SetBorderColor(base == 0xFFFFFF ? 0xD1D5DB : base);
    b->SetTextColor(text);
    b->SetCornerRadius(8);
    b->SetShadow(false);
    return b;
  };
  TAppTileButton* select = button("btnSelectStore", 216, 0x3B82F6, 0x2578E9, 0xFFFFFF);
  select->SetCaption(ToQ(UiText("선택", "Select")));
  select->OnClick = [&handlers](TAppBaseButton*) { handlers.SelectClick(); };
  TAppTileButton* cancel = button("btnCancelStore", 314, 0xFFFFFF, 0xF3F4F6, 0x1F2937);
  cancel->SetCaption(ToQ(UiText("취소", "Cancel")));
  cancel->OnClick = [&handlers](TAppBaseButton*) { handlers.CancelClick(); };
  form.SetCancelControl(cancel);
  if (ShowInPopupHost(&form) != 1) return -1;
  return list->currentRow();
}

}  // namespace varnel
