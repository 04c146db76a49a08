/*
 * Ties each CSV column name to the row member that holds its text. The writer walks a table to
 * print the header and then the cells of each row; the reader walks the same table, finds each
 * name in the file's header and fills the member. Because the reader goes by name, a changed
 * column order still reads older packages, but a renamed column comes back empty from them without
 * an error. Names must stay lower case: the reader lowers the header's names before it compares
 * them exactly.
 */
#pragma once
// The files of a menu catalog CSV package and their columns, in written
// order, shared by the reader and the writer so the two cannot drift apart.
#include <string>
#include <utility>
#include <vector>

#include "data/MenuCatalogImportTypes.h"

namespace varnel::menu_csv {

// The parser's manifest messages and the writer's README text spell file names out, so a rename
// has to be carried there too.
inline constexpr char kManifestFile[] = "manifest.csv";
inline constexpr char kCategoriesFile[] = "categories.csv";
inline constexpr char kMenusFile[] = "menus.csv";
inline constexpr char kOptionGroupsFile[] = "option_groups.csv";
inline constexpr char kOptionItemsFile[] = "option_items.csv";
inline constexpr char kLinksFile[] = "menu_option_links.csv";
// The one table a package may lack: the parser does not require it, and the writer skips it when
// there are no rows.
inline constexpr char kKitchenPrintersFile[] = "kitchen_printers_lookup.csv";
// Written for people; the parser does not open it.
inline constexpr char kReadmeFile[] = "README.txt";

// A column's name and a pointer to its member. The same pointer serves both ways: the writer reads
// row.*field and the parser assigns to it. Only std::string members fit, which keeps numbers and
// flags as the text found in the file until the validator sees them.
template <typename Row>
using TColumns = std::vector<std::pair<const char*, std::string Row::*>>;

// Names only, since the manifest has int members that TColumns cannot point to. The writer lists
// its values by hand in this order, so a column added or moved here must be moved there as well;
// ReadManifest looks each one up by its literal name.
inline const std::vector<const char*>& ManifestColumns() {
  static const std::vector<const char*> c = {"format_version",      "exported_at",          "store_profile_id",
                                             "store_name",          "currency_code",        "currency_minor_unit",
                                             "currency_display_decimals", "import_mode_hint"};
  return c;
}

inline const TColumns<TMenuCatalogImportCategoryRow>& CategoryColumns() {
  using R = TMenuCatalogImportCategoryRow;
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The same goes for the other tables.
  static const TColumns<R> c = {{"category_code", &R::CategoryCode},
                                {"name", &R::Name},
                                {"sort_order", &R::SortOrder},
                                {"is_active", &R::IsActive},
                                {"default_tax_treatment", &R::DefaultTaxTreatment},
                                {"kitchen_printer_profile_code", &R::KitchenPrinterProfileCode}};
  return c;
}

// Prices and discounts pass through as text: a base_price of "4.50" is stored as those four
// characters, and nothing is rounded or scaled on the way in or out.
inline const TColumns<TMenuCatalogImportMenuRow>& MenuColumns() {
  using R = TMenuCatalogImportMenuRow;
  static const TColumns<R> c = {{"menu_code", &R::MenuCode},
                                {"name", &R::Name},
                                {"category_code", &R::CategoryCode},
                                {"base_price", &R::BasePrice},
                                {"description", &R::Description},
                                {"sort_order", &R::SortOrder},
                                {"is_open_price", &R::IsOpenPrice},
                                {"is_sold_out", &R::IsSoldOut},
                                {"is_hidden", &R::IsHidden},
                                {"is_recommended", &R::IsRecommended},
                                {"tax_treatment", &R::TaxTreatment},
                                {"auto_discount_kind", &R::AutoDiscountKind},
                                {"auto_discount_value", &R::AutoDiscountValue},
                                {"auto_discount_min_quantity", &R::AutoDiscountMinQuantity},
                                {"auto_discount_reason", &R::AutoDiscountReason},
                                {"kitchen_printer_profile_code", &R::KitchenPrinterProfileCode}};
  return c;
}

// The group_code here is the column name that option items and links carry too; the parser does
// not check that the codes match.
inline const TColumns<TMenuCatalogImportOptionGroupRow>& OptionGroupColumns() {
  using R = TMenuCatalogImportOptionGroupRow;
  static const TColumns<R> c = {{"group_code", &R::GroupCode},           {"name", &R::Name},
                                {"selection_type", &R::SelectionType},   {"min_select_count", &R::MinSelectCount},
                                {"max_select_count", &R::MaxSelectCount}, {"allow_duplicate", &R::AllowDuplicate},
                                {"sort_order", &R::SortOrder},           {"is_active", &R::IsActive}};
  return c;
}

inline const TColumns<TMenuCatalogImportOptionItemRow>& OptionItemColumns() {
  using R = TMenuCatalogImportOptionItemRow;
  static const TColumns<R> c = {{"group_code", &R::GroupCode}, {"item_code", &R::ItemCode},
                                {"name", &R::Name},            {"price_delta", &R::PriceDelta},
                                {"is_default", &R::IsDefault}, {"is_hidden", &R::IsHidden},
                                {"sort_order", &R::SortOrder}};
  return c;
}

// An empty override cell and an override column that is absent both arrive as an empty string, so
// code after the parser cannot tell them apart.
inline const TColumns<TMenuCatalogImportMenuOptionLinkRow>& LinkColumns() {
  using R = TMenuCatalogImportMenuOptionLinkRow;
  static const TColumns<R> c = {{"menu_code", &R::MenuCode},
                                {"group_code", &R::GroupCode},
                                {"link_sort_order", &R::LinkSortOrder},
                                {"required_override", &R::RequiredOverride},
                                {"min_select_override", &R::MinSelectOverride},
                                {"max_select_override", &R::MaxSelectOverride}};
  return c;
}

// These rows are read like the others, but a header without rows, or no file at all, simply leaves
// the list empty.
inline const TColumns<TMenuCatalogImportKitchenPrinterRow>& KitchenPrinterColumns() {
  using R = TMenuCatalogImportKitchenPrinterRow;
  static const TColumns<R> c = {{"profile_code", &R::ProfileCode},
                                {"display_name", &R::DisplayName},
                                {"station_code", &R::StationCode},
                                {"is_enabled", &R::IsEnabled}};
  return c;
}

}  // namespace varnel::menu_csv
