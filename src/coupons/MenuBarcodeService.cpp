#include "coupons/MenuBarcodeService.h"

#include <algorithm>
#include <utility>

#include "core/Database.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"

namespace varnel {

TMenuBarcodeService::TMenuBarcodeService(std::shared_ptr<IMenuBarcodeRepository> repository)
    : repository_(repository ? std::move(repository) : TMenuBarcodeRepository::Create()) {}

void TMenuBarcodeService::ListByMenu(const std::string& menuId, std::vector<TMenuBarcodeInfo>& barcodes) {
  repository_->ListByMenu(menuId, barcodes);
}

bool TMenuBarcodeService::FindMenuByBarcode(const std::string& storeProfileId, const std::string& barcode,
                                            std::string& menuId) {
  return repository_->FindMenuIdByBarcode(storeProfileId, barcode, menuId);
}

void TMenuBarcodeService::EnsureMainPos() {
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub)
    throw EMenuBarcodeEditNotAllowed("바코드는 메인 포스에서만 수정할 수 있습니다.");
}

void TMenuBarcodeService::SaveMenuBarcodes(const std::string& storeProfileId, const std::string& menuId,
                                           const std::vector<std::string>& barcodes) {
  EnsureMainPos();
  if (IsBlank(storeProfileId)) throw EMenuBarcodeInvalid("매장 정보가 없습니다.");
  if (IsBlank(menuId)) throw EMenuBarcodeInvalid("메뉴가 없습니다.");

  std::vector<std::string> accepted;
  for (const auto& given : barcodes) {
    const std::string v = NormalizeBarcodeValue(given);
    if (v.empty()) continue;
    if (v.size() > kMaxBarcodeBytes) throw EMenuBarcodeInvalid("바코드가 너무 깁니다.");
    if (std::find(accepted.begin(), accepted.end(), v) != accepted.end())
      throw EMenuBarcodeDuplicate("같은 바코드가 목록에 두 번 있습니다.");
    std::string other;
    if (repository_->FindOtherMenuWithBarcode(storeProfileId, v, other, menuId))
      throw EMenuBarcodeDuplicate("이미 다른 상품에 등록된 바코드입니다.");
    accepted.push_back(v);
  }

  DbWrite([&] {
    std::vector<TMenuBarcodeInfo> existing;
    repository_->ListByMenu(menuId, existing);
    std::vector<std::string> kept;
    for (const auto& v : accepted) {
      const auto row = std::find_if(existing.begin(), existing.end(),
                                    [&](const TMenuBarcodeInfo& b) { return b.BarcodeValue == v; });
      if (row != existing.end()) {
        kept.push_back(row->BarcodeId);
        continue;
      }
      TMenuBarcodeInfo info;
      info.StoreProfileId = storeProfileId;
      info.MenuId = menuId;
      info.BarcodeValue = v;
      info.BarcodeKind = IsGtinLikeBarcode(v) ? TMenuBarcodeKind::mbkGtin : TMenuBarcodeKind::mbkInternal;
      repository_->Save(info);
      kept.push_back(info.BarcodeId);
    }
    repository_->SoftDeleteMenuExcept(menuId, kept);
  });
}

}  // namespace varnel
