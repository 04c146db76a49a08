// The translation text editor filters the whole catalogue on every keystroke
// of its search box: the override lookup, the folded search of the Korean,
// English, built-in and custom texts, and (when the editing language is not
// the screen language) the switch into that language and back. Beside it a
// plain substring scan of the same texts shows what the filter costs on top.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "i18n/AppLanguage.h"
#include "i18n/AppTranslationCatalog.h"
#include "i18n/AppTranslationOverrides.h"

namespace fs = std::filesystem;
using namespace varnel;

namespace {

constexpr size_t kCatalogSize = 2500;

// A fresh data folder for the overrides file, and a catalogue of 2,500
// pairs: the program's own, then made-up screen texts of the same shape.
class TBenchCatalog {
 public:
  TBenchCatalog() {
    std::string tmpl = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    ::setenv("LOCALAPPDATA", dir_.c_str(), 1);
    ResetTextOverridesForTests();
    Catalog = GetTranslationCatalog();
    const char* const koWords[] = {"결제", "주문", "테이블", "영수증", "프린터", "메뉴", "쿠폰", "회원"};
    const char* const enWords[] = {"Payment", "Order", "Table", "Receipt", "Printer", "Menu", "Coupon", "Member"};
    for (size_t i = 0; Catalog.size() < kCatalogSize; ++i) {
      const size_t w = i % 8;
      Catalog.push_back({std::string(koWords[w]) + " 설정 항목 " + std::to_string(i) + "을(를) 확인해 주세요.",
                         "Please check the " + std::string(enWords[w]) + " setting number " + std::to_string(i) + "."});
    }
    // A few overrides in Korean and Japanese, as a store that edited some texts.
    for (size_t i = 0; i < 40; ++i) {
      const auto& e = Catalog[i * 53 % Catalog.size()];
      SetAppLang(TAppLang::Korean);
      SetTextOverride(e.KoText, e.EnText, "매장 문구 " + std::to_string(i));
      SetAppLang(TAppLang::Japanese);
      SetTextOverride(e.KoText, e.EnText, "店の文言 " + std::to_string(i));
    }
    SetAppLang(TAppLang::Korean);
    for (const auto& e : Catalog) {
      Texts.push_back(e.KoText);
      Texts.push_back(e.EnText);
    }
  }
  ~TBenchCatalog() {
    ResetTextOverridesForTests();
    fs::remove_all(dir_);
  }

  TTranslationCatalog Catalog;
  std::vector<std::string> Texts;

 private:
  std::string dir_;
};

// What a manager types, one keystroke at a time: blanks, capitals, Hangul.
std::vector<std::string> Keystrokes() {
  std::vector<std::string> typed;
  const std::string word = "  PAYMENT";
  for (size_t n = 1; n <= word.size(); ++n) typed.push_back(word.substr(0, n));
  const std::string hangul = "영수증";  // three syllables of three bytes
  for (size_t n = 3; n <= hangul.size(); n += 3) typed.push_back(hangul.substr(0, n));
  return typed;
}

void BM_CatalogFilterPerKeystroke(benchmark::State& state) {
  TBenchCatalog bench;
  const TAppLang editLang = ClampAppLang(static_cast<int>(state.range(0)));
  const std::vector<std::string> typed = Keystrokes();
  size_t shown = 0;
  for (auto _ : state) {
    for (const std::string& text : typed) {
      const std::string needle = CatalogSearchNeedle(text);
      // The editor makes the editing language the screen language for the step.
      const TAppLang screen = GetAppLang();
      if (screen != editLang) SetAppLang(editLang);
      std::vector<int> indexes = FilterTranslationCatalog(bench.Catalog, needle, false);
      if (GetAppLang() != screen) SetAppLang(screen);
      shown += indexes.size();
      benchmark::DoNotOptimize(indexes.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * typed.size()));
  state.counters["entries"] = static_cast<double>(bench.Catalog.size());
  state.counters["shown/keystroke"] =
      static_cast<double>(shown) / static_cast<double>(state.iterations() * typed.size());
  state.SetLabel(AppLangCode(editLang));
}
BENCHMARK(BM_CatalogFilterPerKeystroke)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PlainSubstringScan(benchmark::State& state) {
  TBenchCatalog bench;
  const std::vector<std::string> typed = Keystrokes();
  for (auto _ : state) {
    for (const std::string& text : typed) {
      std::vector<int> indexes;
      for (size_t i = 0; i < bench.Texts.size(); i += 2)
        if (bench.Texts[i].find(text) != std::string::npos || bench.Texts[i + 1].find(text) != std::string::npos)
          indexes.push_back(static_cast<int>(i / 2));
      benchmark::DoNotOptimize(indexes.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * typed.size()));
  state.counters["entries"] = static_cast<double>(bench.Texts.size() / 2);
}
BENCHMARK(BM_PlainSubstringScan)->Unit(benchmark::kMicrosecond);

}  // namespace
