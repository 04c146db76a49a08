// One QApplication for every toolkit test, offscreen, with the program's
// font so that Korean captions render.
#include "support/UiTestMain.h"

int main(int argc, char** argv) { return varnel::test::RunUiTests<QApplication>(argc, argv); }
