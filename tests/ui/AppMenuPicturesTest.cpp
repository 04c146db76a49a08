// Menu pictures: the preset manifest and where it is found, the scaler's
// cover and contain geometry and its cache, and the user's own pictures:
// import rules, replacing variants, caches, and names that must never leave
// the "menu-images" folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <filesystem>
#include <fstream>

#include "core/LocalSchemaManager.h"
#include "core/MenuImageStore.h"
#include "core/PathUtils.h"
#include "support/UiTestSupport.h"
#include "ui/AppMenuCustomImages.h"
#include "ui/AppMenuPresetAssets.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

// Tests three classes of static functions whose caches outlive a single test: the preset manifest
// with its pictures, the scaled bitmaps, and the user's pictures with their marks for missing
// files. The fixture therefore empties all of them before and after each test. Picture() writes a
// banded image to the temporary folder, ImportImage brings it into the images folder, and
// GetPicture or the scaler reads it back, where the bands tell which part was kept. Preset lookup
// is steered by overriding the program's path.
class MenuPicturesTest : public test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Forget();
  }
  void TearDown() override {
    // The override is process-wide, so it is withdrawn before the caches are emptied; otherwise
    // later tests would look for presets in this test's folder.
    SetExePathOverrideForTests("");
    Forget();
    UiTest::TearDown();
  }
  static void Forget() {
    TAppMenuPresetAssets::Reset();
    TAppMenuImageScaler::ClearCache();
    TAppMenuCustomImages::ClearCaches();
  }
  // A picture in three vertical bands (red, green, blue) saved as a file.
  std::string Picture(const std::string& name, int w, int h, const char* format = "PNG") {
    // The pixels start out uninitialised, so the three bands must cover the whole picture between
    // them.
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 4, h, Qt::red);
    p.fillRect(w / 4, 0, w / 2, h, Qt::green);
    // The last band takes what integer division leaves over. With a width of 50 the bands are 12,
    // 25 and 13 wide, and no column stays unpainted.
    p.fillRect(w / 4 + w / 2, 0, w - w / 4 - w / 2, h, Qt::blue);
    // The painter has to let go of the image before it is saved.
    p.end();
    const std::string path = temp_->File(name);
    // The format is given explicitly, so the file's extension can be spelled freely without
    // changing its bytes.
    EXPECT_TRUE(img.save(QString::fromStdString(path), format));
    return path;
  }
  static QRgb Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
  static int Alpha(const QImage& img, int x, int y) { return qAlpha(img.pixel(x, y)); }
  std::string Dir() const { return TAppMenuCustomImages::GetImagesDirectory(); }
  bool Stored(const std::string& name) const { return FileExists(Dir() + "/" + name); }
  void WriteManifest(const std::string& folder, const std::string& json) {
    fs::create_directories(folder);
    // The stream is a temporary and closes at the end of this statement, so the manifest is
    // complete on disk before anything reads it.
    std::ofstream(folder + "/manifest.json", std::ios::binary) << json;
  }
};

TEST_F(MenuPicturesTest, TheShippedPresetsAreListedAndEveryPictureDecodes) {
  const auto presets = TAppMenuPresetAssets::GetPresets();
  ASSERT_GE(presets.size(), 6u);
  for (const auto& p : presets) {
    EXPECT_FALSE(p.Key.empty());
    EXPECT_FALSE(p.LabelKo.empty());
    EXPECT_FALSE(p.LabelEn.empty());
    // A null pointer would mean an unknown key, a null image a file that could not be read; both
    // are checked.
    const QImage* picture = TAppMenuPresetAssets::GetPresetPicture(p.Key);
    ASSERT_NE(picture, nullptr) << p.Key;
    EXPECT_FALSE(picture->isNull()) << p.Key;
  }
  // Lookup trims the key and ignores its case. An unknown key comes back as its own label, also
  // trimmed.
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetLabel("  COFFEE "), "커피");
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetLabel("  unknown key "), "unknown key");
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetImagePath(" Coffee "),
            TAppMenuPresetAssets::GetPresetsDirectory() + "/coffee.png");
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetImagePath(""), "");
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetImagePath("nope"), "");
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetPicture("nope"), nullptr);

  // One cell of 72 per preset: a picture of 58 with a margin of 7 on each side.
  QImage sheet(presets.size() * 72, 72, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  for (size_t i = 0; i < presets.size(); ++i)
    TAppMenuImageScaler::DrawImage(p, TAppMenuPresetAssets::GetPresetImagePath(presets[i].Key),
                                   QRect(static_cast<int>(i) * 72 + 7, 7, 58, 58), false);
  p.end();
  test::SaveImage(sheet, "menu_presets");
}

TEST_F(MenuPicturesTest, PresetsAreFoundFromABuildFolderThreeLevelsDown) {
  const std::string root = temp_->File("tree");
  // In the second entry labelKo is a number and labelEn is absent; both must read as empty text
  // without costing the entry its place.
  WriteManifest(root + "/assets/menu-presets",
                R"({"presets":[{"key":"Latte","labelKo":"라떼","labelEn":"Latte","category":"drink","file":"latte.png"},)"
                R"({"key":"odd","labelKo":7,"file":"odd.png"}]})");
  fs::create_directories(root + "/out/build/debug");
  // Only the path's folders exist; there is no program file at its end. The search climbs from
  // out/build/debug to the root, three levels up.
  SetExePathOverrideForTests(root + "/out/build/debug/varnel");
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetsDirectory(), root + "/assets/menu-presets");
  const auto presets = TAppMenuPresetAssets::GetPresets();
  ASSERT_EQ(presets.size(), 2u);
  EXPECT_EQ(presets[0].LabelKo, "라떼");
  EXPECT_EQ(presets[1].LabelKo, "") << "a member that is not text reads as empty";
  EXPECT_EQ(presets[1].LabelEn, "");
  // latte.png was never written. The key is known, so a pointer comes back, and the image behind
  // it is null; an unknown key would give no pointer.
  const QImage* missing = TAppMenuPresetAssets::GetPresetPicture("LATTE");
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->isNull()) << "a missing file gives an empty picture";

  // Five levels down is too far: the path beside the program is given.
  fs::create_directories(root + "/a/b/c/d/e");
  SetExePathOverrideForTests(root + "/a/b/c/d/e/varnel");
  // The directory follows the new override without a Reset() in between, unlike the manifest's
  // contents. The returned folder need not exist.
  EXPECT_EQ(TAppMenuPresetAssets::GetPresetsDirectory(), root + "/a/b/c/d/e/assets/menu-presets");
}

TEST_F(MenuPicturesTest, BrokenManifestsGiveNoPresets) {
  const std::string root = temp_->File("broken");
  fs::create_directories(root + "/bin");
  SetExePathOverrideForTests(root + "/bin/varnel");
  // In turn: presets as an object instead of an array, an array with one entry that is no object,
  // JSON that breaks off, an array at the top, and an empty file. The second case shows that one
  // bad entry discards its valid neighbour too.
  for (const char* json : {R"({"presets":{"key":"a"}})", R"({"presets":[{"key":"a"}, 3]})", R"({"presets":[)",
                           R"(["presets"])", ""}) {
    // Without this the first manifest's result would be kept and the other cases would never be
    // parsed.
    TAppMenuPresetAssets::Reset();
    WriteManifest(root + "/bin/assets/menu-presets", json);
    EXPECT_TRUE(TAppMenuPresetAssets::GetPresets().empty()) << json;
  }
  TAppMenuPresetAssets::Reset();
  fs::remove(root + "/bin/assets/menu-presets/manifest.json");
  // An absent manifest counts as read as well: this call stores the empty list that the last check
  // gets back.
  EXPECT_TRUE(TAppMenuPresetAssets::GetPresets().empty());
  // Read once per process: a manifest written later is not seen.
  WriteManifest(root + "/bin/assets/menu-presets", R"({"presets":[{"key":"a"}]})");
  EXPECT_TRUE(TAppMenuPresetAssets::GetPresets().empty());
}

TEST_F(MenuPicturesTest, CoverCutsTheOverflowAndContainLeavesTransparentBands) {
  const std::string wide = Picture("wide.png", 400, 200);
  const QImage cover = TAppMenuImageScaler::GetScaledBitmap(wide, 58, 58, false);
  ASSERT_EQ(cover.size(), QSize(58, 58));
  // Resampled to 116 x 58, its middle 58 columns show: the green middle half.
  for (int x : {1, 29, 56}) EXPECT_EQ(Rgb(cover, x, 29), 0x00FF00u) << x;
  EXPECT_EQ(Alpha(cover, 0, 0), 255);

  // Scaled by 58/400 the picture becomes 58 x 29. The 29 spare rows are split with 14 above, so
  // rows 14 to 42 are opaque and rows 13 and 43 are the first transparent ones.
  const QImage contain = TAppMenuImageScaler::GetScaledBitmap(wide, 58, 58, true);
  ASSERT_EQ(contain.size(), QSize(58, 58));
  EXPECT_EQ(Alpha(contain, 29, 13), 0);
  EXPECT_EQ(Alpha(contain, 29, 14), 255);
  EXPECT_EQ(Alpha(contain, 29, 42), 255);
  EXPECT_EQ(Alpha(contain, 29, 43), 0);
  EXPECT_EQ(Rgb(contain, 2, 29), 0xFF0000u);
  EXPECT_EQ(Rgb(contain, 55, 29), 0x0000FFu);

  const QImage small = TAppMenuImageScaler::GetScaledBitmap(Picture("small.png", 20, 20), 58, 58, true);
  for (auto [x, y] : {std::pair{0, 0}, {57, 57}, {0, 57}}) EXPECT_EQ(Alpha(small, x, y), 255) << "enlarged to fill";

  // With a background colour the result has no transparency: the band shows 0x123456 instead.
  const QImage boxed = TAppMenuImageScaler::CreateBitmap(wide, 58, 58, true, 0x123456);
  EXPECT_EQ(boxed.format(), QImage::Format_RGB32);
  EXPECT_EQ(Rgb(boxed, 29, 5), 0x123456u);
  EXPECT_EQ(Rgb(boxed, 29, 29), 0x00FF00u);
  // A file that cannot be read gives a null image, not a box filled with the background.
  EXPECT_TRUE(TAppMenuImageScaler::CreateBitmap(temp_->File("none.png"), 58, 58, true, 0).isNull());

  QImage canvas(80, 80, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  EXPECT_TRUE(TAppMenuImageScaler::DrawImage(p, wide, QRect(10, 10, 58, 58), true));
  EXPECT_FALSE(TAppMenuImageScaler::DrawImage(p, "", QRect(10, 10, 58, 58), true));
  // A target without width draws nothing and reports false, just like an empty path.
  EXPECT_FALSE(TAppMenuImageScaler::DrawImage(p, wide, QRect(10, 10, 0, 58), true));
  p.end();
  // Canvas row 12 is row 2 of the target at 10, inside the upper band of 14 rows.
  EXPECT_EQ(Rgb(canvas, 39, 12), 0xFFFFFFu) << "the transparent band blends to the canvas";
  EXPECT_EQ(Rgb(canvas, 39, 39), 0x00FF00u);
}

TEST_F(MenuPicturesTest, TheScaledCacheRemembersMissingFilesAndEmptiesPastItsLimit) {
  const std::string later = temp_->File("later.png");
  EXPECT_TRUE(TAppMenuImageScaler::GetScaledBitmap(later, 58, 58, false).isNull());
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 1);
  // Written to the very path that was just remembered as missing.
  Picture("later.png", 40, 40);
  EXPECT_TRUE(TAppMenuImageScaler::GetScaledBitmap(later, 58, 58, false).isNull()) << "cached as nothing";
  EXPECT_FALSE(TAppMenuImageScaler::GetScaledBitmap(later, 58, 58, true).isNull()) << "another mode is its own entry";
  // Two entries exist at this point, one for each mode, and both must go.
  TAppMenuImageScaler::InvalidateFile(later);
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 0) << "every size and mode of the file goes";
  EXPECT_FALSE(TAppMenuImageScaler::GetScaledBitmap(later, 58, 58, false).isNull()) << "tried again";

  const std::string pic = Picture("p.png", 30, 30);
  TAppMenuImageScaler::ClearCache();
  // Each width is an entry of its own, so widths 1 to 96 fill the cache exactly to its limit.
  for (int i = 1; i <= 96; ++i) TAppMenuImageScaler::GetScaledBitmap(pic, i, 10, false);
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 96);
  TAppMenuImageScaler::GetScaledBitmap(pic, 5, 10, false);
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 96) << "a hit adds nothing";
  TAppMenuImageScaler::GetScaledBitmap(pic, 97, 10, false);
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 1) << "the 97th entry empties the cache first";
  EXPECT_TRUE(TAppMenuImageScaler::GetScaledBitmap("", 10, 10, false).isNull());
  // An empty path is turned away before the cache and leaves no entry behind.
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 1);
}

TEST_F(MenuPicturesTest, UserPicturesLiveInTheDataFolder) {
  // Two routes to the same folder must agree, because the picture code and the schema manager each
  // work it out.
  EXPECT_EQ(Dir(), ExpandFileName(GetUserDataBase() + "/VarnelAI/menu-images"));
  EXPECT_EQ(Dir(), TLocalSchemaManager::GetDataDirectory() + "/menu-images");
  // rfind with position 0 is a prefix test. If it failed, these tests would be writing outside
  // their temporary folder.
  EXPECT_EQ(Dir().rfind(temp_->Path(), 0), 0u) << "under the test's own data folder";
}

TEST_F(MenuPicturesTest, ImportsShrinkLargePicturesAndCopySmallOnes) {
  const std::string big = Picture("big.png", 1000, 500);
  // The longer side is brought down to 256, so 1000 x 500 becomes 256 x 128. The result is stored
  // as BMP, whatever the source format was.
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Latte", big), "Latte.bmp");
  QImage stored(QString::fromStdString(Dir() + "/Latte.bmp"));
  EXPECT_EQ(stored.size(), QSize(256, 128));
  // No temporary file may be left beside the finished picture.
  EXPECT_FALSE(FileExists(Dir() + "/Latte.bmp.tmp"));

  // Both sides are within 256, so nothing is re-encoded and the extension stays.
  const std::string small = Picture("small.png", 200, 200);
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Mocha", small), "Mocha.png");
  EXPECT_EQ(test::ReadFileBytes(Dir() + "/Mocha.png"), test::ReadFileBytes(small)) << "copied byte for byte";

  // Every spelling of jpeg is stored under one name, so each round replaces the picture from the
  // round before.
  for (const char* ext : {"jpeg", "JPEG", "Jpeg"}) {
    const std::string jpeg = Picture(std::string("photo.") + ext, 100, 80, "JPEG");
    EXPECT_EQ(TAppMenuCustomImages::ImportImage("Scone", jpeg), "Scone.jpg") << ext;
  }
  const std::string bmp = Picture("plain.BMP", 64, 64, "BMP");
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Bagel", bmp), "Bagel.bmp");
}

TEST_F(MenuPicturesTest, CodeBelowTheToolkitImportsThroughTheInstalledStore) {
  IMenuImageStore* store = MenuImageStore();
  // Asserted because the pointer is used right below.
  ASSERT_NE(store, nullptr) << "the toolkit installs its picture store";
  const std::string small = Picture("soup.png", 120, 90);
  EXPECT_EQ(store->ImportImage("Soup", small), "Soup.png");
  EXPECT_TRUE(FileExists(Dir() + "/Soup.png"));
  store->DeleteImage("Soup.png");
  EXPECT_FALSE(FileExists(Dir() + "/Soup.png"));
}

TEST_F(MenuPicturesTest, ANewPictureReplacesEveryEarlierVariantAndItsCaches) {
  const std::string jpg = Picture("a.jpg", 100, 100, "JPEG");
  ASSERT_EQ(TAppMenuCustomImages::ImportImage("Tart", jpg), "Tart.jpg");
  // Loads the picture into the cache that the next import has to clear. The pointer is only
  // compared with null and not used after that import.
  const QImage* first = TAppMenuCustomImages::GetPicture("Tart.jpg");
  ASSERT_NE(first, nullptr);
  // The scaler's entries go by the full path, so the import must invalidate this path although it
  // writes a different file.
  const std::string jpgPath = TAppMenuCustomImages::GetImagePath("Tart.jpg");
  EXPECT_FALSE(TAppMenuImageScaler::GetScaledBitmap(jpgPath, 58, 58, false).isNull());
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 1);

  ASSERT_EQ(TAppMenuCustomImages::ImportImage("Tart", Picture("b.png", 120, 120)), "Tart.png");
  EXPECT_FALSE(Stored("Tart.jpg"));
  EXPECT_TRUE(Stored("Tart.png"));
  EXPECT_EQ(TAppMenuImageScaler::CacheSize(), 0) << "the old file's scaled bitmaps went";
  EXPECT_EQ(TAppMenuCustomImages::GetPicture("Tart.jpg"), nullptr);
  EXPECT_NE(TAppMenuCustomImages::GetPicture("Tart.png"), nullptr);

  TAppMenuCustomImages::DeleteImage("Tart.png");
  EXPECT_FALSE(Stored("Tart.png"));
  EXPECT_EQ(TAppMenuCustomImages::GetPicture("Tart.png"), nullptr) << "remembered as missing";
  // The same stored name as the one just looked up in vain: without clearing that mark the new
  // file would stay invisible.
  ASSERT_EQ(TAppMenuCustomImages::ImportImage("Tart", Picture("c.png", 50, 50)), "Tart.png");
  EXPECT_NE(TAppMenuCustomImages::GetPicture("Tart.png"), nullptr) << "the import forgot the missing mark";
}

TEST_F(MenuPicturesTest, FiveMebibytesAreAcceptedAndOneByteMoreIsRefused) {
  const std::string pic = Picture("pad.png", 64, 64);
  std::string bytes = test::ReadFileBytes(pic);
  // 5242880 is 5 x 1024 x 1024, and the limit is inclusive. The decoder still accepts the padded
  // file, so size alone decides between the two imports.
  bytes.resize(5242880, '\0');  // trailing bytes after the picture's end
  test::WriteFileBytes(pic, bytes);
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Exact", pic), "Exact.png");
  bytes.push_back('\0');
  test::WriteFileBytes(pic, bytes);
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Over", pic), "");
  EXPECT_FALSE(Stored("Over.png"));
}

TEST_F(MenuPicturesTest, BaseNamesKeepOnlySafeCharacters) {
  const std::string pic = Picture("s.png", 40, 40);
  // ASCII letters, digits, underscore and hyphen survive; spaces, dots, slashes and Korean letters
  // are dropped. "../../etc/passwd" is left as "etcpasswd". A name with nothing left is refused
  // with an empty result, and a long one is cut at 96 characters before the extension.
  const std::pair<std::string, std::string> cases[] = {
      {" 아이스 Latte 2 ", "Latte2.png"}, {"../../etc/passwd", "etcpasswd.png"}, {"카페라떼", ""},
      {"   ", ""},                      {"a_b-c", "a_b-c.png"},                 {std::string(120, 'x'), std::string(96, 'x') + ".png"},
  };
  for (const auto& [base, stored] : cases) EXPECT_EQ(TAppMenuCustomImages::ImportImage(base, pic), stored) << base;
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Ghost", temp_->File("missing.png")), "");
  // Every stored file must sit directly in the folder, whatever the base name looked like.
  for (const auto& e : fs::directory_iterator(Dir())) EXPECT_EQ(e.path().parent_path().string(), Dir());
}

TEST_F(MenuPicturesTest, HostileNamesStayInsideTheFolderAndUndecodablePicturesAreRefused) {
  // A file beside the folder that a hostile name would reach.
  fs::create_directories(Dir());
  Picture("x.png", 10, 10);
  // This decoy sits one level above the images folder, exactly where "../x.png" points, so a
  // lookup that leaves the folder would find a real picture.
  fs::copy_file(temp_->File("x.png"), TLocalSchemaManager::GetDataDirectory() + "/x.png");
  const std::string folder = Dir() + "/";
  for (const char* name : {"../x.png", "..\\x.png", "/tmp/x.png", "C:\\Windows\\x.png", "sub/../../x.png"}) {
    const std::string path = TAppMenuCustomImages::GetImagePath(name);
    // Two answers are allowed: a refusal, or the last part of the name inside the folder. No x.png
    // exists there, so GetPicture must return null in both cases.
    EXPECT_TRUE(path.empty() || path == folder + "x.png") << name << " -> " << path;
    EXPECT_EQ(TAppMenuCustomImages::GetPicture(name), nullptr) << "nothing outside the folder is read: " << name;
  }
  // These are refused outright rather than cleaned up, unlike the base names given to ImportImage.
  for (const char* name : {"..", ".", "a..png", "bad name.png", ""})
    EXPECT_EQ(TAppMenuCustomImages::GetImagePath(name), "") << name;
  TAppMenuCustomImages::DeleteImage("../x.png");
  EXPECT_TRUE(FileExists(TLocalSchemaManager::GetDataDirectory() + "/x.png")) << "never deleted from outside";

  // Text dressed as a picture, and a truncated PNG, are refused on import and on reading.
  test::WriteFileBytes(temp_->File("fake.png"), "this is not a picture");
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Fake", temp_->File("fake.png")), "");
  std::string png = test::ReadFileBytes(Picture("cut.png", 300, 300));
  // Forty bytes hold the PNG signature (8) and the header chunk (25) but no complete pixel data.
  // The file looks like a PNG at its start, so only decoding it reveals the damage.
  test::WriteFileBytes(temp_->File("cut.png"), png.substr(0, 40));
  EXPECT_EQ(TAppMenuCustomImages::ImportImage("Cut", temp_->File("cut.png")), "");
  EXPECT_FALSE(Stored("Fake.png"));
  EXPECT_FALSE(Stored("Cut.png"));
  // Written straight into the folder, past the import and its checks, so that reading has to
  // refuse it on its own.
  test::WriteFileBytes(Dir() + "/Junk.png", "junk");
  EXPECT_EQ(TAppMenuCustomImages::GetPicture("Junk.png"), nullptr);
  EXPECT_TRUE(TAppMenuImageScaler::GetScaledBitmap(Dir() + "/Junk.png", 58, 58, false).isNull());
}

}  // namespace
}  // namespace varnel
