#pragma once
// What the scraper's delivery tasks hand back, read into the program's own
// records: the stores of a delivery account, and a delivery platform's menu
// turned into a catalog import package that the CSV import's validation,
// preview and commit then handle like any package.
//
// Payloads (our own shape):
//   stores: {"stores": [{"store_id", "store_name", "owner_id"}]}
//   menu:   {"channel_code", "store_name", "captured_at",
//            "categories": [{"id", "name", "sort_order"}],
//            "option_groups": [{"id", "name", "min_select", "max_select", "sort_order"}],
//            "option_items": [{"id", "group_id", "name", "price", "is_sold_out", "sort_order"}],
//            "menus": [{"id", "category_id", "name", "price", "description", "image_url",
//                       "is_sold_out", "sort_order"}],
//            "menu_option_links": [{"menu_id", "group_id", "sort_order"}]}
// Ids are texts or whole numbers; prices whole numbers of the store's minor unit.
#include <cstdint>
#include <string>
#include <vector>

#include "data/MenuCatalogImportTypes.h"

namespace varnel {

struct TDeliveryStoreInfo {
  std::string store_id;
  std::string store_name;
  std::string owner_id;
};

// The hint every delivery-menu package carries (the preview's captions follow it).
inline constexpr char kDeliveryImportModeHint[] = "delivery_merge_upsert";
// Larger payloads are refused unread.
inline constexpr size_t kMaxDeliveryPayloadBytes = 16u * 1024u * 1024u;

// Stores with a store id; empty when the payload lists none or is not JSON.
std::vector<TDeliveryStoreInfo> ParseDeliveryStoreList(const std::string& payloadJson);

// False with an error text when the payload cannot become a package. Codes
// are made from the names as the export makes them (unique per file, item
// codes unique per group). minorUnit -1, an empty currency code and an empty
// store id stand for the local store's own.
bool NormalizeDeliveryMenuJson(const std::string& payloadJson, TMenuCatalogImportPackage& package,
                               std::string& storeName, int32_t minorUnit, const std::string& currencyCode,
                               const std::string& storeProfileId, std::string& errorText);

}  // namespace varnel
