// Program entry.
#include "shell/AppMain.h"

int main(int argc, char* argv[]) { return varnel::RunApplication(argc, argv); }
