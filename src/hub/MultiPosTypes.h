#pragma once
// Types of the multi-terminal setup and their stored texts.
#include <cstdint>
#include <string>

namespace varnel {

enum class TMultiPosRole : std::uint8_t { Standalone = 0, Main = 1, Sub = 2 };

// Trimmed and lower-cased: "main", "sub"; anything else is standalone.
TMultiPosRole TextToMultiPosRole(const std::string& text);
std::string MultiPosRoleToText(TMultiPosRole role);

}  // namespace varnel
