#pragma once
// The built-in translation tables, generated at build time from data/*.json.
#include <cstddef>

#include "i18n/AppLanguage.h"

namespace varnel {

struct TTranslationRow {
  const char* English;
  const char* Translation;
};

// One registration group; groups run in step order, rows in file order.
struct TTranslationGroup {
  int Step;
  const char* Title;
  const TTranslationRow* Rows;
  size_t Count;
};

struct TTranslationTable {
  const TTranslationGroup* Groups;
  size_t Count;
};

// The groups of a language; an empty table for Korean, English and any other value.
TTranslationTable BuiltInTranslationTable(TAppLang lang);

}  // namespace varnel
