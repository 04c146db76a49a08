#pragma once
// This POS terminal's card-terminal registration: one van_terminals row per
// POS terminal. The processor secrets of the cloud providers (the Mercado
// Pago access token, the Clip API key and refund bearer token) are sealed in
// the table and opened only on their way into a configuration; logs show
// them masked. Host, port and serial values stay plain.
#include <string>

#include "data/VanTypes.h"

namespace varnel {

class TVanTerminalRepository {
 public:
  // The row of the terminal; false with a cleared config when there is none.
  // NULL texts read as empty; a sealed value that does not open reads empty.
  static bool TryGetByTerminal(const std::string& terminalId, TVanTerminalConfig& config);
  // Inserts the default manual row when the terminal has none (its own write,
  // or the caller's). Secrets an older build left in clear are sealed here.
  static void EnsureTerminal(const std::string& terminalId);
  // INSERT OR REPLACE of the terminal's row; created_at is kept from the
  // existing row of the same terminal. A blank row id keeps the existing one
  // (or gets a new one).
  static void Save(const TVanTerminalConfig& config);

  // Whether connection value 1 or 2 of a provider holds a processor secret.
  static bool IsSecretValue(const std::string& providerId, int valueIndex);
  // The registration with every secret masked, for logs and screens.
  static TVanTerminalConfig MaskedForDisplay(const TVanTerminalConfig& config);
  static std::string DescribeForLog(const TVanTerminalConfig& config);
};

// "****" and at most the last four characters (none for short values); empty
// stays empty.
std::string MaskVanSecret(const std::string& secret);

}  // namespace varnel
