/*
 * Checks how ids, library paths and image sources are turned into names and locations, mostly by
 * comparing spellings that must or must not give the same result. The tests of ids, hashes and
 * image_path_in pass strings and create no files. The tests of root_dir and export_path_in work in
 * scratch folders, because their results depend on what is on disk. Environment overrides are
 * EnvVar objects, so each one is undone when its scope ends.
 */
#include "test_util.h"

namespace {

using namespace store_test;

TEST(ValidId, OnlySingleComponents) {
  for (const char* good : {"a", "0b8f4c1e-1d2a-4c5b-9a7e-123456789abc", "..a", "a.b", "名"})
    EXPECT_TRUE(store::valid_id(good)) << good;
  // The explicit length 3 keeps the NUL inside the last string; built from a plain literal it
  // would end after "a" and be a valid id.
  for (std::string bad : {std::string(""), std::string("."), std::string(".."), std::string("../x"),
                          std::string("a/b"), std::string("/abs"), std::string("a\0b", 3)})
    EXPECT_FALSE(store::valid_id(bad)) << bad;
}

TEST(LibraryHash, MatchesTheComponentStream) {
  // "tmplib" followed by the rotated length sum 00 00 00 00 00 00 00 F0.
  EXPECT_EQ(store::library_hash("/tmp/lib"), 0x5b3838c7af2dff57ULL);
  EXPECT_EQ(store::library_hash("/tmp/lib/"), store::library_hash("/tmp/lib"));
  EXPECT_EQ(store::library_hash("/tmp/./lib"), store::library_hash("/tmp/lib"));
  EXPECT_EQ(store::library_hash("//tmp//lib"), store::library_hash("/tmp/lib"));
  // Both paths hold the letters "tmplib", so the length sum is what keeps them apart.
  EXPECT_NE(store::library_hash("/tmplib"), store::library_hash("/tmp/lib"));
  EXPECT_EQ(store::library_hash("/ab"), 0xaeb469ec6751986dULL);
  EXPECT_NE(store::library_hash("./lib"), store::library_hash("lib"));  // a leading "." counts
}

TEST(RecoveryDir, UnderXdgDataWithHexHash) {
  EnvVar data("XDG_DATA_HOME", "/data");
  EXPECT_EQ(store::Store::recovery_dir("/tmp/lib"), fs::path("/data/velto-md/recovery/5b3838c7af2dff57"));
  // The hash follows the path as spelled, so a relative path and its absolute form get different
  // recovery folders.
  EXPECT_NE(store::Store::recovery_dir("lib"), store::Store::recovery_dir(fs::absolute("lib")));
}

TEST(RootDir, FollowsEnvironmentThenXdgThenHome) {
  char templ[] = "/tmp/velto-root-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  fs::path home = templ;
  EnvVar h("HOME", home.string());
  // With this unset the lookup falls back to .config under the overridden HOME, where the test
  // writes user-dirs.dirs.
  EnvVar cfg("XDG_CONFIG_HOME", std::nullopt);
  {
    EnvVar v("VELTO_MD_HOME", "rel/x");
    EXPECT_EQ(store::Store::root_dir(), fs::path("rel/x"));
  }
  {
    // A variable that is set but empty still wins; the fallbacks start when it is unset.
    EnvVar v("VELTO_MD_HOME", "");
    EXPECT_EQ(store::Store::root_dir(), fs::path(""));
  }
  EnvVar v("VELTO_MD_HOME", std::nullopt);
  EXPECT_EQ(store::Store::root_dir(), home / "Documents" / "Velto.md");
  spit(home / ".config" / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n");
  EXPECT_EQ(store::Store::root_dir(), home / "文档" / "Velto.md");
  spit(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(store::Store::root_dir(), fs::path("/srv/docs/Velto.md"));
  fs::remove_all(home);
}

TEST(ImagePath, Cases) {
  const fs::path root = "/lib";
  struct Case {
    const char* source;
    std::optional<fs::path> want;
  } cases[] = {
      {"file:///abs/a.png", fs::path("/abs/a.png")},
      {"/abs/a.png", fs::path("/abs/a.png")},
      {"file://rel/a.png", std::nullopt},
      {"assets/a.png", fs::path("/lib/assets/a.png")},
      {"a.png", std::nullopt},
      {"", std::nullopt},
      {"https://x/a.png", std::nullopt},
      {"data:image/png;base64,xx", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(store::image_path_in(root, c.source), c.want) << c.source;
}

using ExportPath = StoreTest;

TEST_F(ExportPath, OnlyRegularFilesInsideTheRoot) {
  spit(root_ / "assets" / "a.png", "x");
  spit(tmp_ / "outside.png", "x");
  // The link's name lies inside the root but its target does not.
  fs::create_symlink(tmp_ / "outside.png", root_ / "assets" / "link.png");
  fs::path canon = fs::canonical(root_ / "assets" / "a.png");
  EXPECT_EQ(store::export_path_in(root_, "assets/a.png"), canon);
  EXPECT_EQ(store::export_path_in(root_, "file://" + canon.string()), canon);
  // This resolves to tmp_/outside.png, which exists, so the refusal comes from the location and
  // not from a missing file.
  EXPECT_EQ(store::export_path_in(root_, "assets/../../outside.png"), std::nullopt);
  EXPECT_EQ(store::export_path_in(root_, (tmp_ / "outside.png").string()), std::nullopt);
  EXPECT_EQ(store::export_path_in(root_, "assets/link.png"), std::nullopt);
  EXPECT_EQ(store::export_path_in(root_, "assets"), std::nullopt);
  EXPECT_EQ(store::export_path_in(root_, "assets/none.png"), std::nullopt);
  EXPECT_EQ(store::export_path_in(tmp_ / "no-root", "a"), std::nullopt);
}

}  // namespace
