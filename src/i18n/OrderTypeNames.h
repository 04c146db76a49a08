#pragma once
// What an order's type is called on every screen and every paper, in the
// current UI language: a counter sale ("store" as the sale flow writes it,
// also "counter" and "sale"), a table ("table", "dine_in"), a takeaway
// ("takeout", "take_out", "pickup") and a delivery. Keys are trimmed and
// compared ignoring ASCII case; a blank key is "-" and a key this program
// does not know is "Other", so that no raw key reaches a screen or a receipt.
#include <string>

namespace varnel {

std::string OrderTypeName(const std::string& orderType);

}  // namespace varnel
