// The module structure as the build describes it (varnel_modules.json), held
// against the tree: every quoted include of src/ names a header of its own
// module or of one it links; no folder with sources is left without a module;
// every source is listed; no Qt outside the Qt layers; tests/ mirrors src/.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One entry of the "modules" array. Sources holds bare file names, which is why the tests look
// them up by filename(), and Depends holds direct links only, which Reach follows further.
struct TModule {
  std::string Name;
  std::string Layer;
  bool Qt = false;
  std::string Dir;  // relative to the source tree, "src/core"
  std::set<std::string> Sources;
  std::vector<std::string> Depends;
};

// Folders are the key that joins the build's description to the tree. A folder can belong to one
// module and also hold program sources; programs that share a folder have their sources and links
// merged under it.
struct TTree {
  std::map<std::string, TModule> Modules;          // by name
  std::map<std::string, std::string> DirToModule;  // "src/core" -> "varnel_core"
  std::map<std::string, std::set<std::string>> ProgramSources;  // dir -> file names
  std::map<std::string, std::vector<std::string>> ProgramDepends;  // dir -> modules
};

const fs::path kSource = VARNEL_SOURCE_DIR;
const fs::path kBinary = VARNEL_BINARY_DIR;

// The EXPECT only adds a readable message: with the file missing, parse then throws on the empty
// stream. at() throws on a missing key too, so a changed format fails SetUp instead of leaving an
// empty tree that the loops would pass.
TTree LoadTree() {
  std::ifstream in(kBinary / "varnel_modules.json");
  EXPECT_TRUE(in) << "varnel_modules.json is missing from the build folder";
  nlohmann::json doc = nlohmann::json::parse(in);
  TTree tree;
  for (const auto& m : doc.at("modules")) {
    TModule mod;
    mod.Name = m.at("name");
    mod.Layer = m.at("layer");
    mod.Qt = m.at("qt");
    mod.Dir = m.at("dir");
    for (const auto& s : m.at("sources")) mod.Sources.insert(s.get<std::string>());
    for (const auto& d : m.at("depends")) mod.Depends.push_back(d);
    tree.DirToModule[mod.Dir] = mod.Name;
    tree.Modules[mod.Name] = mod;
  }
  for (const auto& p : doc.at("programs")) {
    std::string dir = p.at("dir");
    for (const auto& s : p.at("sources")) tree.ProgramSources[dir].insert(s.get<std::string>());
    for (const auto& d : p.at("depends")) tree.ProgramDepends[dir].push_back(d);
  }
  return tree;
}

// The module and everything it links, directly or through others.
std::set<std::string> Reach(const TTree& tree, const std::vector<std::string>& roots) {
  // The set doubles as the result and the guard against endless loops. With a linking b and b
  // linking a, the roots {a} give a, then b, then a again, which insert refuses, and the walk ends
  // with {a, b}.
  std::set<std::string> seen;
  std::vector<std::string> todo = roots;
  while (!todo.empty()) {
    std::string m = todo.back();
    todo.pop_back();
    if (!seen.insert(m).second) continue;
    auto it = tree.Modules.find(m);
    // A name that is no module stays in the result but leads nowhere.
    if (it != tree.Modules.end())
      for (const auto& d : it->second.Depends) todo.push_back(d);
  }
  return seen;
}

// The match is exact and case-sensitive; a file with another extension is not looked at by the
// checks that use this.
bool IsSourceFile(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".inc";
}

// generic_string gives forward slashes on every platform, so the result can be compared with the
// "dir" values of the JSON, as in "src/core".
std::string Rel(const fs::path& p) { return fs::relative(p, kSource).generic_string(); }

class LayeringTest : public ::testing::Test {
 protected:
  // Each test gets a fresh tree. The tests look up ProgramSources and ProgramDepends with [],
  // which adds empty entries for folders without a program.
  void SetUp() override { tree_ = LoadTree(); }
  TTree tree_;
};

// Faults are gathered over the whole tree and reported together, so one run shows every include to
// mend.
TEST_F(LayeringTest, EveryIncludeIsOfTheOwnModuleOrOneItLinks) {
  // The raw string needs its own delimiter because the pattern itself contains a bracket followed
  // by a quote. The anchor at the line start keeps commented-out includes from matching.
  const std::regex quoted(R"re(^\s*#\s*include\s+"([^"]+)")re");
  // Matches forms such as <QString> and <QtCore/QString>.
  const std::regex qtHeader(R"re(^\s*#\s*include\s+<Q[A-Za-z]*(/[A-Za-z]+)?>)re");
  std::vector<std::string> faults;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    if (!entry.is_regular_file() || !IsSourceFile(entry.path())) continue;
    // Ownership goes by the exact folder: a file in a subfolder belongs to the subfolder's module,
    // not to the parent's.
    const std::string dir = Rel(entry.path().parent_path());
    auto owner = tree_.DirToModule.find(dir);
    if (owner == tree_.DirToModule.end()) continue;  // reported by the folder test
    const TModule& mod = tree_.Modules.at(owner->second);
    std::vector<std::string> roots{mod.Name};
    // Only a file the program lists gets the program's links as well. Its neighbours in the folder
    // keep to the module's own links, so library code cannot lean on what only the program links.
    if (tree_.ProgramSources[dir].count(entry.path().filename().string()))
      for (const auto& d : tree_.ProgramDepends[dir]) roots.push_back(d);
    const std::set<std::string> allowed = Reach(tree_, roots);

    std::ifstream in(entry.path());
    std::string line;
    for (int no = 1; std::getline(in, line); ++no) {
      const std::string where = Rel(entry.path()) + ":" + std::to_string(no);
      std::smatch m;
      if (!mod.Qt && std::regex_search(line, m, qtHeader)) {
        faults.push_back(where + ": Qt header in the module " + mod.Name + ", which has no Qt");
        continue;
      }
      if (!std::regex_search(line, m, quoted)) continue;
      const std::string inc = m[1];
      const fs::path target = kSource / "src" / inc;
      // Includes are written from src/ down, so a bare "Foo.h" is a fault even when the header
      // lies beside the including file.
      if (inc.find('/') == std::string::npos || !fs::exists(target)) {
        faults.push_back(where + ": \"" + inc + "\" is not a path below src/");
        continue;
      }
      // The header's folder decides its owner: "core/PathUtils.h" becomes "src/core", whose module
      // must be in the allowed set.
      const std::string incDir = Rel(target.parent_path());
      auto incOwner = tree_.DirToModule.find(incDir);
      if (incOwner == tree_.DirToModule.end()) {
        faults.push_back(where + ": \"" + inc + "\" lies in no module");
      } else if (!allowed.count(incOwner->second)) {
        faults.push_back(where + ": \"" + inc + "\" belongs to " + incOwner->second + ", which " + mod.Name +
                         " does not link");
      }
    }
  }
  std::ostringstream all;
  for (const auto& f : faults) all << f << "\n";
  EXPECT_TRUE(faults.empty()) << all.str();
}

TEST_F(LayeringTest, EveryFolderWithSourcesIsAModuleThatListsThemAll) {
  std::vector<std::string> faults;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    if (!entry.is_directory()) continue;
    // Only the folder's direct files count, since the outer loop visits subfolders by themselves.
    // A folder that merely groups others may therefore be without a module.
    bool hasSources = false;
    for (const auto& f : fs::directory_iterator(entry.path()))
      if (f.is_regular_file() && IsSourceFile(f.path())) hasSources = true;
    const std::string dir = Rel(entry.path());
    auto owner = tree_.DirToModule.find(dir);
    if (owner == tree_.DirToModule.end()) {
      if (hasSources) faults.push_back(dir + ": sources in a folder that is no module");
      continue;
    }
    const TModule& mod = tree_.Modules.at(owner->second);
    for (const auto& f : fs::directory_iterator(entry.path())) {
      // Headers and .inc files need no listing; only .cpp files are held against the lists.
      if (!f.is_regular_file() || f.path().extension() != ".cpp") continue;
      const std::string name = f.path().filename().string();
      if (!mod.Sources.count(name) && !tree_.ProgramSources[dir].count(name))
        faults.push_back(dir + "/" + name + ": not listed in " + mod.Name + "'s CMakeLists.txt");
    }
  }
  std::ostringstream all;
  for (const auto& f : faults) all << f << "\n";
  EXPECT_TRUE(faults.empty()) << all.str();
}

TEST_F(LayeringTest, TestsMirrorEveryModuleFolder) {
  std::vector<std::string> faults;
  for (const auto& [dir, name] : tree_.DirToModule) {
    // The leading "src" is swapped for "tests": "src/ai/screens" must have "tests/ai/screens". The
    // check runs one way, so extra folders under tests/ are fine.
    const fs::path mirror = kSource / "tests" / fs::path(dir).lexically_relative("src");
    if (!fs::is_directory(mirror)) faults.push_back(dir + " (" + name + "): no tests/ folder " + Rel(mirror));
  }
  std::ostringstream all;
  for (const auto& f : faults) all << f << "\n";
  EXPECT_TRUE(faults.empty()) << all.str();
}

TEST_F(LayeringTest, QtStaysInTheQtLayers) {
  // A module in one of these layers may still be without Qt; the layer permits it and does not
  // demand it.
  const std::set<std::string> qtLayers{"toolkit", "screens", "app"};
  for (const auto& [name, mod] : tree_.Modules) {
    if (mod.Qt) EXPECT_TRUE(qtLayers.count(mod.Layer)) << name << " uses Qt in the layer " << mod.Layer;
    // Indirect links count too, so Qt cannot come in through a module between. at() throws on an
    // unknown name, so whatever a module without Qt reaches must itself be a module.
    if (!mod.Qt)
      for (const auto& d : Reach(tree_, {name}))
        EXPECT_FALSE(tree_.Modules.at(d).Qt) << name << " reaches the Qt module " << d;
  }
}

}  // namespace
