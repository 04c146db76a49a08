#pragma once
// The text catalogue's rows, generated at build time from the program's
// sources by data/gen_catalog.py.
#include <cstddef>

namespace varnel {

struct TCatalogRow {
  const char* KoText;
  const char* EnText;
};

struct TCatalogRows {
  const TCatalogRow* Rows;
  size_t Count;
};

// Single-line pairs, each once, ascending by the Korean text's UTF-8 bytes.
TCatalogRows BuiltInCatalogRows();

}  // namespace varnel
