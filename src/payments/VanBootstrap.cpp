#include "payments/VanBootstrap.h"

#include <memory>
#include <optional>

#include "payments/VanProviderClipPinPad.h"
#include "payments/VanProviderDaouVC.h"
#include "payments/VanProviderKcpCat.h"
#include "payments/VanProviderManual.h"
#include "payments/VanProviderMercadoPagoPoint.h"
#include "payments/VanProviderRegistry.h"
#include "payments/VanProviderStub.h"

namespace varnel {

namespace {

template <typename T>
void RegisterClass(const char* id) {
  TVanProviderRegistry::RegisterProvider(id, [] { return std::make_shared<T>(); });
}

void RegisterStub(const char* id, const char* displayName, TVanConnectionKind kind,
                  std::optional<TVanCapabilities> announced = std::nullopt) {
  std::string providerId = id;
  std::string name = displayName;
  TVanProviderRegistry::RegisterProvider(providerId, [providerId, name, kind, announced] {
    return std::make_shared<TVanProviderStub>(providerId, name, kind, announced);
  });
}

}  // namespace

void TVanBootstrap::RegisterAllProviders() {
  using K = TVanConnectionKind;
  RegisterClass<TVanProviderManual>(TVanProviderManual::kProviderId);
  RegisterClass<TVanProviderDaouVC>(TVanProviderDaouVC::kProviderId);
  RegisterStub("daou_cat", "DAOU (CAT)", K::vckTcpAgent);
  RegisterStub("koces_cat", "KOCES (CAT)", K::vckTcpAgent);
  RegisterStub("kis_vc", "KIS (IC)", K::vckComDll);
  RegisterStub("kis_cat", "KIS (CAT)", K::vckTcpAgent);
  RegisterClass<TVanProviderKcpCat>(TVanProviderKcpCat::kProviderId);
  RegisterStub("kicc_vc", "KICC (IC)", K::vckComDll);
  RegisterStub("kovan_vc", "KOVAN (IC)", K::vckComDll);
  RegisterStub("kg_inicis_cat", "KG Inicis (CAT)", K::vckTcpAgent);
  RegisterStub("kg_inicis_vc", "KG Inicis (IC)", K::vckComDll);
  RegisterClass<TVanProviderMercadoPagoPoint>(TVanProviderMercadoPagoPoint::kProviderId);
  RegisterClass<TVanProviderClipPinPad>(TVanProviderClipPinPad::kProviderId);
}

}  // namespace varnel
