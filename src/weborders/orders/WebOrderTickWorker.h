#pragma once
// The web-order tick worker's body: poll and apply, report, publish the
// snapshot and refresh the mode, the network calls on its own thread and
// every database step on the UI thread.
namespace varnel {

// Installs the body into the consumer's scheduling. Idempotent.
void InstallWebOrderTickWorker();

}  // namespace varnel
