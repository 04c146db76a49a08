#pragma once
// Which thread is the program's main (UI) thread. Only that thread may use
// the database connection; services ask here before they fall back to it.
#include <thread>

namespace varnel {

// The thread that initialised the program's static data (the one running main).
std::thread::id MainThreadId();
bool IsMainThread();

}  // namespace varnel
