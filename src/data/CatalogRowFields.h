#pragma once
// The members of the catalog's rows in the back office's words, which the
// catalog merger reads: the push to the back office and the main's catalog
// its sub terminals merge carry the same members, so each row kind's are
// listed here once. Each document puts its own (the row's posUid, when it
// was last synced, server ids, the tax treatment, colours) before, between
// or after these runs, in the order it has always sent them.
#include "core/RowJson.h"

namespace varnel::catalog_rows {

using namespace row_json;

// A category's members after its posUid.
inline constexpr TRowJsonField kCategoryFields[] = {
    {"categoryCode", "category_code", kTextOrNull},
    {"name", "name", kText},
    {"sortOrder", "sort_order", kInt},
    {"isActive", "is_active", kFlag},
    {"isDeleted", "is_deleted", kFlag},
    {"defaultTaxTreatment", "default_tax_treatment", kTextOrNull},
    {"kitchenPrinterProfileCode", "kitchen_printer_profile_code", kTextOrNull},
};
// An option group's members after its posUid (its items follow them).
inline constexpr TRowJsonField kOptionGroupFields[] = {
    {"groupCode", "group_code", kTextOrNull},
    {"name", "name", kText},
    {"selectionType", "selection_type", kText},
    {"minSelectCount", "min_select_count", kInt},
    {"maxSelectCount", "max_select_count", kInt},
    {"allowDuplicate", "allow_duplicate", kFlag},
    {"sortOrder", "sort_order", kInt},
    {"isActive", "is_active", kFlag},
    {"isDeleted", "is_deleted", kFlag},
};
// An option item, whole.
inline constexpr TRowJsonField kOptionItemFields[] = {
    {"posUid", "option_item_id", kText},
    {"itemCode", "item_code", kTextOrNull},
    {"name", "name", kText},
    {"priceDelta", "price_delta", kInt},
    {"isDefault", "is_default", kFlag},
    {"isHidden", "is_hidden", kFlag},
    {"sortOrder", "sort_order", kInt},
    {"isDeleted", "is_deleted", kFlag},
};
// A menu's name and price, after its category.
inline constexpr TRowJsonField kMenuNameFields[] = {
    {"menuCode", "menu_code", kTextOrNull},
    {"name", "name", kText},
    {"description", "description", kTextOrNull},
    {"basePrice", "base_price", kInt},
};
// A menu's automatic discount after its kind, its flags and its printer and
// image.
inline constexpr TRowJsonField kMenuDiscountAndFlagFields[] = {
    {"autoDiscountValue", "auto_discount_value", kInt},
    {"autoDiscountMinQuantity", "auto_discount_min_quantity", kInt},
    {"autoDiscountReason", "auto_discount_reason", kTextOrNull},
    {"isRecommended", "is_recommended", kFlag},
    {"isSoldOut", "is_sold_out", kFlag},
    {"isHidden", "is_hidden", kFlag},
    {"isDeleted", "is_deleted", kFlag},
    {"sortOrder", "sort_order", kInt},
    {"kitchenPrinterProfileCode", "kitchen_printer_profile_code", kTextOrNull},
    {"imagePresetKey", "image_preset_key", kTextOrNull},
};
// A menu's link to an option group: its order and overrides, after the ids.
inline constexpr TRowJsonField kLinkOverrideFields[] = {
    {"sortOrder", "sort_order", kInt},
    {"isRequiredOverride", "is_required_override", kFlagOrNull},
    {"minSelectOverride", "min_select_override", kIntOrNull},
    {"maxSelectOverride", "max_select_override", kIntOrNull},
};

}  // namespace varnel::catalog_rows
