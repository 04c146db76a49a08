#pragma once
// Start-up registration of every card-terminal provider (bootstrap step 3).
// Touches no database.
namespace varnel {

class TVanBootstrap {
 public:
  // Registers, in this order: manual, daou_vc, daou_cat, koces_cat, kis_vc,
  // kis_cat, kcp_cat, kicc_vc, kovan_vc, kg_inicis_cat, kg_inicis_vc,
  // mx_mercadopago_point, mx_clip_pinpad. Running it again registers the
  // same factories again.
  static void RegisterAllProviders();
};

}  // namespace varnel
