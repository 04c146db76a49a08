#pragma once
// The Pix copy-and-paste payload of a receipt's QR code: a static
// merchant-presented EMV payload with the central bank's Pix account
// template, its merchant key checked and normalised and its CRC appended.
// Pure functions.
#include <cstdint>
#include <string>

namespace varnel {

enum TPixKeyType : int {
  pktNone = 0,  // not a valid key
  pktCpf = 1,
  pktCnpj = 2,
  pktPhone = 3,
  pktEmail = 4,
  pktRandom = 5,  // a UUID
};

// The key's type and its normalised text; type 0 and an empty text when invalid.
void NormalizePixKey(const std::string& key, int& keyType, std::string& normalized);
// "CPF", "CNPJ", "Telefone", "E-mail", "Chave aleatoria"; empty otherwise.
void PixKeyTypeName(int keyType, std::string& label);
// False (and an empty payload) for an invalid key, an empty cleaned merchant
// name or an amount not within 1 .. 99,999,999,999 centavos.
bool BuildPixPayload(const std::string& key, const std::string& merchantName, const std::string& merchantCity,
                     int64_t amountCents, const std::string& txId, std::string& payload);

// CRC-16/CCITT-FALSE (0x1021, start 0xFFFF): 0x29B1 for "123456789".
uint16_t PixCrc16(const std::string& data);
// The merchant name (limit 25) or city (limit 15) in plain ASCII letters.
std::string CleanPixText(const std::string& text, size_t limit);
// Letters and digits only, the last 25; "***" when nothing is left.
std::string CleanPixTxId(const std::string& txId);

}  // namespace varnel
