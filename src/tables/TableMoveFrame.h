#pragma once
// The frame every table move runs in: refused on a sub terminal, checked,
// checked again inside one write transaction (joining the caller's), written
// and committed; a refusal or a failed write rolls everything back, and an
// exception is raised again after the rollback.
#include <cstdint>
#include <functional>
#include <string>

namespace varnel {

struct TTableMoveSteps {
  std::string Service;  // log prefix, "TableTransferService"
  std::function<uint8_t()> Validate;
  std::function<bool()> Write;  // false: a write step failed
  std::function<std::string(uint8_t)> Message;
  uint8_t WriteFailedCode = 0;
};

// True when the move was committed; otherwise message is the user's text.
bool RunTableMove(const TTableMoveSteps& steps, std::string& message);

}  // namespace varnel
