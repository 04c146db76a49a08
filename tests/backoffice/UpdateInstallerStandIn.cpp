// Stands in for a release's installer: writes the arguments it was started
// with, one per line, into the file named by VARNEL_TEST_INSTALLER_RECORD.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* record = std::getenv("VARNEL_TEST_INSTALLER_RECORD");
  if (!record) return 2;
  const char* tmp = std::getenv("VARNEL_TEST_INSTALLER_RECORD_TMP");
  FILE* f = std::fopen(tmp ? tmp : record, "w");
  if (!f) return 3;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  // Appears whole: the test waits for this name.
  if (tmp) std::rename(tmp, record);
  return 0;
}
