#pragma once
// A stop of the program asked for from outside it (a terminate signal).
// From then on nothing open waits for a person's answer: a payment not yet
// covered is cancelled the way the cashier's close cancels it, without its
// question, and an approved card is left for payment recovery. Any thread.
namespace varnel {

void RequestProgramStop();
bool ProgramStopRequested();
// For tests that stop a window and go on in the same process.
void ResetProgramStopForTests();

}  // namespace varnel
