// A counter terminal in a process of its own that queues kitchen tickets and
// is then killed before they print: it opens the database of the given data
// folder (LOCALAPPDATA), stores a kitchen printer at the given loopback port,
// queues the tickets named on the command line through the print pool, says
// "queued" and waits to be killed. Its UI thread serves nothing meanwhile.
// Arguments: data folder, printer port, ticket texts...
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/Database.h"
#include "core/MigrationRunner.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "support/TestUiDispatcher.h"

using namespace varnel;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: print_pool_crash_child <data folder> <printer port> <ticket>...\n");
    return 2;
  }
  ::setenv("LOCALAPPDATA", argv[1], 1);
  test::TTestUiDispatcher dispatcher;  // this thread is the UI thread
  try {
    TdmDatabase::Initialize();
    TLocalMigrationRunner::Run();
    TPrinterProfile kitchen;
    kitchen.PrinterId = "p-kitchen";
    kitchen.PrinterRole = "kitchen";
    kitchen.ProfileCode = "kitchen_hot";
    kitchen.DisplayName = "Hot kitchen";
    kitchen.ConnectionType = "tcp";
    kitchen.ConnectionValue1 = "127.0.0.1";
    kitchen.ConnectionValue2 = argv[2];
    kitchen.PaperWidthMm = 80;
    kitchen.IsEnabled = true;
    TPrinterProfileRepository::Upsert(kitchen);
    TPrinterProfileRepository::GetById("p-kitchen", kitchen);
    for (int i = 3; i < argc; ++i) {
      const std::string text = argv[i];
      TPrintPoolService::EnqueueKitchenTicket(kitchen, TPrintBytes(text.begin(), text.end()), false, nullptr,
                                              "kitchen_hot", "order-" + std::to_string(i - 2), {}, {});
    }
  } catch (const std::exception& e) {
    std::cout << "err " << e.what() << std::endl;
    return 1;
  }
  std::cout << "queued" << std::endl;
  for (;;) ::pause();
}
