#pragma once
// The program's entry and exit: the five logged bootstrap steps with the
// start-up recoveries, and the shutdown procedure that stops every
// background service in its fixed, timed order and frees the database last.
#include <exception>
#include <string>

namespace varnel {

class TAppBootstrap {
 public:
  // True when the database and the store context are ready; false with a
  // user-facing text otherwise (the database module is then freed). Never throws.
  static bool TryInitialize(std::string& errorText);
};

bool IsDatabaseLockedError(const std::exception& e);

// The shutdown procedure itself.
void FinalizeAppDatabase();
// Registration as the exit procedure, and its one run at process end.
void RegisterFinalizeAppDatabase();
// Runs FinalizeAppDatabase when it was registered and has not run yet.
void RunRegisteredShutdown();

}  // namespace varnel
