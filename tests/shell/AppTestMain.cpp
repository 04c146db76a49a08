// The program's own application object, offscreen, for the tests of what it
// does with an exception that escapes an event handler.
#include "shell/AppExceptionDisplay.h"
#include "support/UiTestMain.h"

int main(int argc, char** argv) { return varnel::test::RunUiTests<varnel::TVarnelApplication>(argc, argv); }
