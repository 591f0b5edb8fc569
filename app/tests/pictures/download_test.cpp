// Web pictures fetched from a loopback server: a good picture lands under its local name
// with no ".part" left; errors, other schemes, oversized bodies and web pages leave nothing.
#include <fstream>

#include "editor/media/download.h"
#include "editor/media/images.h"
#include "pictures/support.h"

namespace download_test {

namespace fs = std::filesystem;
using editor::image::download;
using editor::image::MAX_PICTURE_BYTES;
using pictures_test::Response;

// Each test gets its own library folder and server. The target folder is only named here, not
// created, so a test that needs it beforehand has to make it.
class Download : public ::testing::Test {
 protected:
  ed_test::TempLibrary library;
  pictures_test::HttpServer server;
  fs::path dir = library.root / "assets" / "remote";

  std::vector<fs::path> files() {
    std::vector<fs::path> out;
    // With an error code the iterator starts at its end when the folder is missing, so the list is
    // empty instead of the test failing on an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path().filename());
    return out;
  }
};

TEST_F(Download, KeepsOnlyReadablePicturesWithinTheLimits) {
  std::string png = pictures_test::encoded(6, 6);
  server.route("/ok.png", {200, png, "", false});
  server.route("/moved", {302, "", server.url("/ok.png"), false});
  // Both redirects start at the test server, so they show that the scheme is checked on the
  // redirect target too, not just on the address passed in.
  server.route("/to-ftp", {302, "", "ftp://127.0.0.1/ok.png", false});
  server.route("/to-file", {302, "", "file:///etc/hostname", false});
  server.route("/page", {200, "<html>hello</html>", "", false});
  server.route("/big", {200, png + std::string(MAX_PICTURE_BYTES, 'x'), "", false});
  server.route("/big-unsized", {200, png + std::string(MAX_PICTURE_BYTES, 'x'), "", true});
  // Padded to exactly MAX_PICTURE_BYTES, which is still accepted; "/big" goes over by the length
  // of the png.
  server.route("/limit", {200, png + std::string(MAX_PICTURE_BYTES - png.size(), 'x'), "", false});

  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {server.url("/ok.png"), true},
      {server.url("/moved"), true},
      {server.url("/limit"), true},
      {server.url("/missing"), false},
      {server.url("/to-ftp"), false},
      {server.url("/to-file"), false},
      {server.url("/page"), false},
      {server.url("/big"), false},
      {server.url("/big-unsized"), false},
      {"ftp://127.0.0.1/ok.png", false},
      {"file:///etc/hostname", false},
  };
  for (const auto& c : cases) {
    std::string name = editor::image::remote_name(c.url);
    EXPECT_EQ(download(c.url, dir / name), c.ok) << c.url;
    EXPECT_EQ(fs::exists(dir / name), c.ok) << c.url;
    // Good pictures of earlier cases stay in the folder, so the check is on the extension and not
    // on an empty folder.
    for (const fs::path& f : files()) EXPECT_NE(f.extension(), ".part") << c.url;
  }
  EXPECT_EQ(fs::file_size(dir / editor::image::remote_name(server.url("/ok.png"))), png.size());
}

TEST_F(Download, AFailedDownloadLeavesAnEarlierCopyAlone) {
  fs::path dest = dir / "0123456789abcdef";
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the bytes are written before the
  // download starts.
  std::ofstream(dest, std::ios::binary) << "earlier";
  EXPECT_FALSE(download(server.url("/missing"), dest));
  std::ifstream in(dest);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "earlier");
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(Download, AStoppedDownloadAsksNothingAndLeavesNothing) {
  server.route("/ok.png", {200, pictures_test::encoded(6, 6), "", false});
  EXPECT_FALSE(download(server.url("/ok.png"), dir / "0123456789abcdef", [] { return true; }));
  // The stop callback is true from the start, so it has to be consulted before the first request
  // goes out.
  EXPECT_EQ(server.hits("/ok.png"), 0);
  EXPECT_TRUE(files().empty());
}

}  // namespace download_test
