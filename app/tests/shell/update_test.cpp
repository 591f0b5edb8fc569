// The updater: versions, the manifest and its check, the schedule on a manual clock, the
// signed download into the private folder, and the installer script on a dummy install.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <set>
#include <nlohmann/json.hpp>

#include "base/localize.h"
#include "base/log.h"
#include "base/version.h"
#include "prefs/prefs.h"
#include "support/files.h"
#include "testing/test_platform.h"
#include "update/update.h"

namespace update_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_files::ScopedEnv;
using test_files::TempDir;

std::string b64(const std::vector<unsigned char>& raw) {
  std::string out(sodium_base64_ENCODED_LEN(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), raw.data(), raw.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// A signing key in minisign's forms.
struct Key {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  std::array<unsigned char, 8> id;
  explicit Key(unsigned char tag) {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    id.fill(tag);
  }
  std::string text() const {
    std::vector<unsigned char> raw{'E', 'd'};
    raw.insert(raw.end(), id.begin(), id.end());
    raw.insert(raw.end(), pk, pk + sizeof pk);
    return "untrusted comment: minisign public key test\n" + b64(raw) + "\n";
  }
  std::string sign(std::string_view data, const std::string& comment, bool legacy = false) const {
    std::vector<unsigned char> msg(data.begin(), data.end());
    if (!legacy) {
      msg.assign(crypto_generichash_BYTES_MAX, 0);
      crypto_generichash(msg.data(), msg.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
    }
    std::vector<unsigned char> sig(crypto_sign_BYTES);
    crypto_sign_detached(sig.data(), nullptr, msg.data(), msg.size(), sk);
    std::vector<unsigned char> raw{'E', legacy ? static_cast<unsigned char>('d') : static_cast<unsigned char>('D')};
    raw.insert(raw.end(), id.begin(), id.end());
    raw.insert(raw.end(), sig.begin(), sig.end());
    std::vector<unsigned char> global_msg = sig;
    global_msg.insert(global_msg.end(), comment.begin(), comment.end());
    std::vector<unsigned char> global(crypto_sign_BYTES);
    crypto_sign_detached(global.data(), nullptr, global_msg.data(), global_msg.size(), sk);
    return "untrusted comment: signature from minisign secret key\n" + b64(raw) + "\ntrusted comment: " + comment +
           "\n" + b64(global) + "\n";
  }
};

const Key& test_key() {
  static Key k(0x11);
  return k;
}

// Serves bodies by address in 5 chunks, failing as the program's client does: offline fails
// every request, and a stalled address stops after its first chunk.
struct Server {
  std::map<std::string, std::string> bodies;
  std::set<std::string> stalled;
  std::vector<std::string> asked;
  bool offline = false;
  std::function<void()> after_chunk;
  update::Network net() {
    return [this](const update::Transfer& t, gui::StopToken) -> gui::Result<void> {
      asked.push_back(t.url);
      if (offline) return gui::error(update::unreachable("Could not resolve host"));
      auto it = bodies.find(t.url);
      if (it == bodies.end()) return gui::error(update::unreachable("404"));
      std::string_view body = it->second;
      size_t step = body.size() / 5 + 1;
      for (size_t at = 0; at < body.size(); at += step) {
        if (!t.sink(body.substr(at, step))) return gui::error(update::unreachable("stopped"));
        if (after_chunk) after_chunk();
        if (stalled.contains(t.url)) return gui::error("The connection stalled: nothing arrived for 15 seconds");
      }
      return {};
    };
  }
};

constexpr const char* kBase = "https://updates.test/x";
const std::string kManifestUrl = "https://updates.test/x/update-linux-x86_64.json";

std::string package_url(const std::string& version) {
  return "https://updates.test/pkg/" + update::package_name(version);
}

update::Manifest manifest_for(const std::string& version, const std::string& package, const Key& key = test_key()) {
  return {version, package_url(version), package.size(), key.sign(package, update::trusted_comment(version))};
}

std::string body_of(const update::Manifest& m) {
  return nlohmann::json{{"version", m.version}, {"url", m.url}, {"size", m.size}, {"signature", m.signature}}.dump();
}

std::string result_text(const update::CheckResult& r) {
  if (std::holds_alternative<update::NotNewer>(r)) return "not newer";
  if (std::holds_alternative<update::Unsupported>(r)) return "unsupported";
  if (auto* m = std::get_if<update::Manifest>(&r)) return "manifest " + m->version;
  return std::get<std::string>(r);
}

// A private cache, the test key, an endpoint override and the fake server, for one test.
class Updates : public ::testing::Test {
 protected:
  void SetUp() override {
    update::set_key_for_tests(test_key().text());
    update::set_network(server.net());
    settings::Preferences p;
    p.auto_update = true;
    settings::apply(p);
  }
  void TearDown() override {
    update::set_network({});
    update::set_key_for_tests(std::nullopt);
    update::set_executable_for_tests(std::nullopt);
    update::set_announcer({});
    update::set_extra_ca("");
    settings::PREFS.write([](auto& p) { p.reset(); });
  }
  void serve(const update::Manifest& m) { server.bodies[kManifestUrl] = body_of(m); }

  TempDir tmp;
  ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
  ScopedEnv endpoint{"VELTO_MD_UPDATE_URL", std::string(kBase)};
  ScopedEnv home{"VELTO_MD_HOME", std::nullopt};
  bool english_before = settings::ENGLISH.exchange(true);
  Server server;
  ~Updates() override { settings::ENGLISH = english_before; }
};

// A window root that draws nothing.
struct Blank {
  gui::AnyElement render(gui::Window&, gui::EntityCx<Blank>&) { return gui::div(); }
};

}  // namespace update_test

using namespace update_test;

TEST(UpdateVersions, Newer) {
  struct Case {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"1.10", "1.9", true},          {"1.9", "1.10", false},     {"1.2", "1.2.0", false},
      {"1.2.0", "1.2", false},        {"1.2.1", "1.2", true},     {"2", "1.99.99", true},
      {"+1.3", "1.2", true},          {"v1.3", "1.2", false},     {"1..3", "1.2", false},
      {"1.3.", "1.2", false},         {"1.3-beta", "1.2", false}, {"18446744073709551616", "1", false},
      {"18446744073709551615", "1", true}, {"+", "0", false},     {"-1", "0", false},
      {"", "0", false},               {"1.3", "x", false},        {"0.2.0", "0.1.9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(update::newer(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST(UpdateSignatures, MinisignsOwnSignatureVerifiesWithTheBuiltInKey) {
  // Made by the minisign tool with the secret half of the built-in key.
  const std::string sig =
      "untrusted comment: signature from minisign secret key\n"
      "RURowIf2s/1v3OU7JMxR5JihYbb+zMP17Qd51Y/skXrJDEFE+iEjgNWd49HdwjxknOWyv+IEUHC//r0R8QZ9KnZr6fJfKCZDtgE=\n"
      "trusted comment: velto-md 0.2.0 linux-x86_64\n"
      "t0R3Uy6H9wYAYw+9dXtH504w3wla69ivnDNYy8mY/JEvhCfK1hXLd1Umqq9/eEoE+33XcGnK4WEPURkGB7PxDw==\n";
  TempDir tmp;
  test_files::write(tmp / "data", "a release\n");
  auto key = update::public_key();
  ASSERT_TRUE(key);
  EXPECT_TRUE(update::signed_file(tmp / "data", sig, "velto-md 0.2.0 linux-x86_64", *key));
  EXPECT_FALSE(update::signed_file(tmp / "data", sig, "velto-md 0.2.1 linux-x86_64", *key));
  test_files::write(tmp / "data", "a release!\n");
  EXPECT_FALSE(update::signed_file(tmp / "data", sig, "velto-md 0.2.0 linux-x86_64", *key));
}

TEST_F(Updates, ManifestReadingAndChecks) {
  const auto good = manifest_for("0.2.0", "package");
  auto with = [&](std::function<void(nlohmann::json&)> edit) {
    auto j = nlohmann::json::parse(body_of(good));
    edit(j);
    return j.dump();
  };
  auto url = [&](std::string u) { return with([u](nlohmann::json& j) { j["url"] = u; }); };
  auto size = [&](nlohmann::json s) { return with([s](nlohmann::json& j) { j["size"] = s; }); };
  struct Case {
    std::string body;
    std::string expect;  // the whole message, or the start of it when it ends in "…"
  } cases[] = {
      {body_of(good), "manifest 0.2.0"},
      {with([](nlohmann::json& j) { j["notes"] = "extra"; }), "manifest 0.2.0"},
      {nlohmann::json::array({good.version, good.url, good.size, good.signature}).dump(), "manifest 0.2.0"},
      {size("12"), "Unrecognised update information: …"},
      {R"({"version":"0.2.0","url":"a","url":"b","size":1,"signature":"s"})", "Unrecognised update information: …"},
      {R"({"version":"0.2.0"})", "Unrecognised update information: …"},
      {"{} x", "Unrecognised update information: …"},
      {size(0), "Invalid update information: size"},
      {size(1'073'741'825), "Invalid update information: size"},
      {url("http://updates.test/pkg/" + update::package_name("0.2.0")), "Invalid update information: url"},
      {url("-o/tmp/x/" + update::package_name("0.2.0")), "Invalid update information: url"},
      {url("https://updates.test/pkg/other.tar.gz"), "Invalid update information: url"},
      {with([](nlohmann::json& j) { j["version"] = "v0.2.0"; }), "Invalid update information: version"},
      {with([](nlohmann::json& j) { j["signature"] = "nonsense"; }), "Invalid update information: signature"},
      {with([](nlohmann::json& j) { j["signature"] = test_key().sign("package", "velto-md 0.3.0 linux-x86_64"); }),
       "Invalid update information: signature"},
      {body_of(manifest_for(std::string(base::version()), "package")), "not newer"},
  };
  for (const auto& c : cases) {
    server.bodies[kManifestUrl] = c.body;
    std::string got = result_text(update::check_task({}));
    if (c.expect.ends_with("…")) {
      std::string head = c.expect.substr(0, c.expect.size() - std::string_view("…").size());
      EXPECT_TRUE(got.starts_with(head) && got.size() > head.size()) << c.body << " -> " << got;
    } else {
      EXPECT_EQ(got, c.expect) << c.body;
    }
  }
  // The size limits themselves pass; the order of the keys does not matter.
  for (std::uint64_t s : {std::uint64_t{1}, std::uint64_t{1'073'741'824}}) {
    auto m = good;
    m.size = s;
    EXPECT_FALSE(update::invalid_field(m)) << s;
  }
}

TEST_F(Updates, WhereTheManifestIsAsked) {
  server.offline = true;
  struct Case {
    std::optional<std::string> override;
    std::string asked;
  } cases[] = {
      {"https://127.0.0.1:8443/x///", "https://127.0.0.1:8443/x/update-linux-x86_64.json"},
      {"https://127.0.0.1:8443/x", "https://127.0.0.1:8443/x/update-linux-x86_64.json"},
  };
  for (const auto& c : cases) {
    ScopedEnv over("VELTO_MD_UPDATE_URL", c.override);
    server.asked.clear();
    EXPECT_EQ(result_text(update::check_task({})), "Could not reach the update server: Could not resolve host");
    EXPECT_EQ(server.asked, std::vector<std::string>{c.asked});
  }
  EXPECT_EQ(update::manifest_url(std::nullopt), std::string(update::DEFAULT_BASE) + "/update-linux-x86_64.json");

  // Without the override only an install folder may check, and a key must read.
  ScopedEnv none("VELTO_MD_UPDATE_URL", "");
  update::set_executable_for_tests(tmp / "loose" / "velto-md");
  EXPECT_EQ(result_text(update::check_task({})), "unsupported");
  test_files::write(tmp / "inst" / "velto-md.install", "");
  test_files::write(tmp / "inst" / "bin" / "velto-md", "");
  update::set_executable_for_tests(tmp / "inst" / "bin" / "velto-md");
  EXPECT_EQ(update::install_dir(), tmp / "inst");
  server.asked.clear();
  update::check_task({});
  EXPECT_EQ(server.asked, std::vector<std::string>{update::manifest_url(std::nullopt)});
  update::set_key_for_tests("not a key");
  EXPECT_EQ(result_text(update::check_task({})), "unsupported");
}

TEST_F(Updates, ScheduleAndWindowActivation) {
  gui::testing::TestApp t;
  update::init(t.app());
  auto checks = [&] { return server.asked.size(); };
  serve(manifest_for(std::string(base::version()), "package"));
  t.advance_clock(9999ms);
  EXPECT_EQ(checks(), 0u);
  update::check_if_stale(t.app());  // nothing before the first scheduled check
  t.run_until_parked();
  EXPECT_EQ(checks(), 0u);
  t.advance_clock(1ms);
  EXPECT_EQ(checks(), 1u);
  EXPECT_TRUE(std::holds_alternative<update::UpToDate>(update::state(t.app())));

  t.advance_clock(59min);
  update::check_if_stale(t.app());
  t.run_until_parked();
  EXPECT_EQ(checks(), 1u);
  t.advance_clock(1min);
  update::check_if_stale(t.app());
  t.run_until_parked();
  EXPECT_EQ(checks(), 2u);

  t.advance_clock(43'200s - 60min - 1ms);
  EXPECT_EQ(checks(), 2u);
  t.advance_clock(1ms);
  EXPECT_EQ(checks(), 3u);

  auto p = settings::prefs();
  p.auto_update = false;
  settings::apply(p);
  t.advance_clock(43'200s);
  update::check_if_stale(t.app());
  t.run_until_parked();
  EXPECT_EQ(checks(), 3u);
}

TEST_F(Updates, AnnouncedOnceAndOnlyBySilentChecks) {
  gui::testing::TestApp t;
  t.open_window<Blank>({800, 600}, [](gui::Window&, gui::App& app) { return app.insert_entity(Blank{}); });
  std::vector<std::string> toasts;
  update::set_announcer([&](gui::AnyWindowHandle, const std::string& text, gui::App&) { toasts.push_back(text); });
  t.app().set_global(update::Updater{});
  auto check = [&](bool manual, const char* version) {
    serve(manifest_for(version, "package"));
    update::check(manual, t.app());
    t.run_until_parked();
  };
  check(false, "0.2.0");
  check(false, "0.2.0");
  EXPECT_EQ(toasts, std::vector<std::string>{"Velto.md 0.2.0 is available. Click Update at the top of the sidebar."});
  check(false, "0.2.1");
  EXPECT_EQ(toasts.size(), 2u);
  check(true, "0.2.2");
  EXPECT_EQ(toasts.size(), 2u);
  auto* avail = std::get_if<update::Available>(&t.app().global<update::Updater>().state);
  ASSERT_TRUE(avail);
  EXPECT_EQ(avail->manifest.version, "0.2.2");
  check(false, "0.2.2");
  EXPECT_EQ(toasts.size(), 3u);
  settings::ENGLISH = false;
  EXPECT_EQ(update::announcement("0.3.0"), "Velto.md 0.3.0 已发布，点侧栏顶部的「更新」安装");
}

TEST_F(Updates, FailuresAndLateResults) {
  gui::testing::TestApp t;
  t.app().set_global(update::Updater{});
  auto& u = t.app().global<update::Updater>();
  server.offline = true;
  update::check(false, t.app());
  t.run_until_parked();
  EXPECT_TRUE(std::holds_alternative<update::Idle>(u.state));  // a silent failure shows nothing
  update::check(true, t.app());
  EXPECT_TRUE(std::holds_alternative<update::Checking>(u.state));
  t.run_until_parked();
  auto* failed = std::get_if<update::Failed>(&u.state);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "Could not reach the update server: Could not resolve host");
  // A later silent check leaves the failure in view; the person's own check replaces it.
  server.offline = false;
  serve(manifest_for("0.2.0", "package"));
  update::check(false, t.app());
  t.run_until_parked();
  ASSERT_TRUE(std::holds_alternative<update::Failed>(u.state));
  EXPECT_EQ(std::get<update::Failed>(u.state).message, "Could not reach the update server: Could not resolve host");
  update::check(true, t.app());
  t.run_until_parked();
  EXPECT_TRUE(std::holds_alternative<update::Available>(u.state));

  // A check that started before a download must not take the download's state away.
  server.offline = false;
  serve(manifest_for("0.2.0", "package"));
  update::check(false, t.app());
  const update::Manifest m = manifest_for("0.2.0", "package");
  u.state = update::Downloading{m};
  t.run_until_parked();
  EXPECT_TRUE(std::holds_alternative<update::Downloading>(u.state));
  size_t asked = server.asked.size();
  update::check(true, t.app());  // the check button while downloading does nothing
  t.run_until_parked();
  EXPECT_EQ(server.asked.size(), asked);

  // Unsupported: only manual checks start, and end there again.
  ScopedEnv none("VELTO_MD_UPDATE_URL", std::nullopt);
  update::set_executable_for_tests(tmp / "loose" / "velto-md");
  u.state = update::Idle{};
  update::check(false, t.app());
  t.run_until_parked();
  EXPECT_TRUE(std::holds_alternative<update::Unsupported>(u.state));
  update::check(true, t.app());
  EXPECT_TRUE(std::holds_alternative<update::Checking>(u.state));
  t.run_until_parked();
  EXPECT_TRUE(std::holds_alternative<update::Unsupported>(u.state));
}

namespace update_test {

// A program that answers --version as the real one does.
std::string says_version(const std::string& version) {
  return "#!/bin/sh\n[ \"$1\" = --version ] && echo 'velto-md " + version + "'\n";
}

// A release in its packed form: the marker and the program, or the members given.
std::string pack(const fs::path& work, const std::vector<std::pair<std::string, std::string>>& files = {
                                           {"velto-md.install", ""}, {"bin/velto-md", says_version("0.2.0")}}) {
  fs::path src = work / "src";
  fs::remove_all(src);
  for (const auto& [name, bytes] : files) {
    test_files::write(src / name, bytes);
    if (bytes.starts_with("#!")) fs::permissions(src / name, fs::perms::owner_all);
  }
  fs::path out = work / "pkg.tar.gz";
  QProcess tar;
  tar.start("tar", {"-czf", QString::fromStdString(out.string()), "-C", QString::fromStdString(src.string()),
                    "--transform", "s,^\\./,,", "."});
  EXPECT_TRUE(tar.waitForFinished(20'000));
  return test_files::read(out);
}

// An install folder of this test for the running program.
fs::path fake_install(const fs::path& root) {
  test_files::write(root / "velto-md.install", "");
  test_files::write(root / "bin" / "velto-md", "");
  update::set_executable_for_tests(root / "bin" / "velto-md");
  return root;
}

}  // namespace update_test

TEST_F(Updates, DownloadIsCheckedBeforeAnythingIsUnpacked) {
  fs::path inst = fake_install(tmp / "apps" / "velto");
  const fs::path unpacked = tmp / "apps" / (".velto.md-new-" + std::to_string(::getpid()));
  const std::string package = pack(tmp / "work");
  const Key other(0x22);
  struct Case {
    const char* name;
    std::function<update::Manifest()> manifest;
    std::string served;
    std::optional<std::string> key;  // replaces the built-in key
    const char* failure;             // none: it unpacks
    bool stalls = false;
  } cases[] = {
      {"good", [&] { return manifest_for("0.2.0", package); }, package, {}, nullptr},
      // The server was reached: the message says it stalled, not that it could not be reached.
      {"stalled", [&] { return manifest_for("0.2.0", package); }, package, {},
       "The connection stalled: nothing arrived for 15 seconds", true},
      {"a byte short", [&] { return manifest_for("0.2.0", package); }, package.substr(1), {},
       "The update package failed verification: size"},
      {"a byte long", [&] { return manifest_for("0.2.0", package); }, package + "x", {},
       "The update package failed verification: size"},
      {"another key", [&] { return manifest_for("0.2.0", package, other); }, package, {},
       "The update package failed verification: signature"},
      {"another comment",
       [&] {
         auto m = manifest_for("0.2.0", package);
         m.signature = test_key().sign(package, "velto-md 0.2.0 linux-x86_64 ");
         return m;
       },
       package, {}, "The update package failed verification: signature"},
      {"legacy signature",
       [&] {
         auto m = manifest_for("0.2.0", package);
         m.signature = test_key().sign(package, update::trusted_comment("0.2.0"), true);
         return m;
       },
       package, {}, "The update package failed verification: signature"},
      {"bad built-in key", [&] { return manifest_for("0.2.0", package); }, package, "RWQ=",
       "The update package failed verification: key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    update::set_key_for_tests(c.key ? *c.key : test_key().text());
    fs::remove_all(unpacked);
    auto m = c.manifest();
    server.bodies[m.url] = c.served;
    server.stalled.clear();
    if (c.stalls) server.stalled.insert(m.url);
    auto r = update::fetch_package(m, {});
    if (!c.failure) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, unpacked);
      EXPECT_TRUE(fs::is_regular_file(unpacked / "bin" / "velto-md"));
      EXPECT_TRUE(fs::is_empty(update::updates_dir()));  // the package is gone
      struct stat st{};
      ASSERT_EQ(::lstat(update::updates_dir().c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.failure);
      EXPECT_FALSE(fs::exists(unpacked));
      // Neither the partial file nor the refused package stays in the cache.
      EXPECT_FALSE(fs::exists(update::updates_dir()));
    }
  }
  EXPECT_TRUE(fs::exists(inst / "velto-md.install"));
}

TEST_F(Updates, UnpackedProgramMustBeTheManifestsVersion) {
  fake_install(tmp / "apps" / "velto");
  const fs::path unpacked = tmp / "apps" / (".velto.md-new-" + std::to_string(::getpid()));
  struct Case {
    const char* name;
    std::string program;
    bool installs;
  } cases[] = {
      {"the manifest's version", says_version("0.2.0"), true},
      {"the same version written longer", says_version("0.2.0.0"), true},
      {"the running version", says_version(std::string(base::version())), false},
      {"a later version", says_version("0.2.1"), false},
      {"no answer", "#!/bin/sh\n", false},
      {"an answer that is no version", "#!/bin/sh\necho 'velto-md next'\n", false},
      {"a program that fails", "#!/bin/sh\necho 'velto-md 0.2.0'\nexit 3\n", false},
      {"not a program", "velto-md 0.2.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string package = pack(tmp / "work", {{"velto-md.install", ""}, {"bin/velto-md", c.program}});
    auto m = manifest_for("0.2.0", package);
    server.bodies[m.url] = package;
    auto r = update::fetch_package(m, {});
    if (c.installs) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_TRUE(fs::exists(unpacked / "bin" / "velto-md"));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), "The update package failed verification: version");
      EXPECT_FALSE(fs::exists(unpacked));  // nothing is left beside the install
    }
  }
}

TEST_F(Updates, PackagesMayNotReachOutsideTheirFolder) {
  fake_install(tmp / "apps" / "velto");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"no marker", {{"bin/velto-md", ""}}},
      {"parent member", {{"velto-md.install", ""}, {"bin/velto-md", ""}, {"x/../../escape", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string package;
    if (std::string(c.name) == "parent member") {
      // tar would normalise the name while packing; write the member name as given.
      fs::path src = tmp / "work" / "src";
      fs::remove_all(tmp / "work");
      for (const auto& [name, bytes] : c.files) test_files::write(src / name, bytes);
      fs::path out = tmp / "work" / "pkg.tar.gz";
      QProcess tar;
      tar.start("tar", {"-czPf", QString::fromStdString(out.string()), "-C", QString::fromStdString(src.string()),
                        "velto-md.install", "bin/velto-md", "x/../../escape"});
      ASSERT_TRUE(tar.waitForFinished(20'000));
      package = test_files::read(out);
    } else {
      package = pack(tmp / "work", c.files);
    }
    auto m = manifest_for("0.2.0", package);
    server.bodies[m.url] = package;
    auto r = update::fetch_package(m, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The update package failed verification: package");
  }
  EXPECT_FALSE(fs::exists(tmp / "apps" / "escape"));
}

TEST_F(Updates, ProgressFollowsThePartialFile) {
  fake_install(tmp / "apps" / "velto");
  const std::string package = pack(tmp / "work");
  auto m = manifest_for("0.2.0", package);
  server.bodies[m.url] = package;
  std::vector<float> seen;
  server.after_chunk = [&] { seen.push_back(update::progress(m)); };
  EXPECT_EQ(update::progress(m), 0.f);
  ASSERT_TRUE(update::fetch_package(m, {}));
  ASSERT_GE(seen.size(), 2u);
  EXPECT_GT(seen.front(), 0.f);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.f);
  EXPECT_EQ(update::progress(m), 0.f);  // moved to its final name, then removed
  m.size = 0;
  EXPECT_EQ(update::progress(m), 0.f);
}

TEST_F(Updates, UpdatesFolderThatIsALinkIsRefused) {
  fake_install(tmp / "apps" / "velto");
  const std::string package = pack(tmp / "work");
  auto m = manifest_for("0.2.0", package);
  server.bodies[m.url] = package;
  fs::create_directories(tmp / "elsewhere");
  test_files::write(tmp / "elsewhere" / "keep", "x");
  fs::create_directories(update::updates_dir().parent_path());
  fs::create_directory_symlink(tmp / "elsewhere", update::updates_dir());
  auto r = update::fetch_package(m, {});
  ASSERT_FALSE(r);
  EXPECT_TRUE(fs::exists(tmp / "elsewhere" / "keep"));
  EXPECT_TRUE(server.asked.empty());
}

TEST_F(Updates, DownloadStatesThroughTheApp) {
  gui::testing::TestApp t;
  fake_install(tmp / "apps" / "velto");
  t.app().set_global(update::Updater{});
  auto& u = t.app().global<update::Updater>();
  const std::string package = pack(tmp / "work");
  auto m = manifest_for("0.2.0", package);
  server.bodies[m.url] = package;
  update::download(t.app());  // nothing outside Available
  EXPECT_TRUE(std::holds_alternative<update::Idle>(u.state));
  u.state = update::Available{m};
  update::download(t.app());
  EXPECT_TRUE(std::holds_alternative<update::Downloading>(u.state));
  t.run_until_parked();
  auto* ready = std::get_if<update::Ready>(&u.state);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(fs::exists(ready->folder / "velto-md.install"));

  server.bodies[m.url] = package.substr(1);
  u.state = update::Available{m};
  testing::internal::CaptureStderr();
  update::download(t.app());
  t.run_until_parked();
  auto* failed = std::get_if<update::Failed>(&u.state);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "The update package failed verification: size");

  // Cancelled while the package arrives: offered again, nothing unpacked.
  fs::remove_all(tmp / "apps" / (".velto.md-new-" + std::to_string(::getpid())));
  server.bodies[m.url] = package;
  server.after_chunk = [&] { update::cancel_download(t.app()); };
  u.state = update::Available{m};
  update::download(t.app());
  t.run_until_parked();
  server.after_chunk = {};
  auto* again = std::get_if<update::Available>(&u.state);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->manifest, m);
  EXPECT_FALSE(fs::exists(tmp / "apps" / (".velto.md-new-" + std::to_string(::getpid()))));
  EXPECT_FALSE(fs::exists(update::updates_dir()));  // nor what had arrived

  // A folder that cannot take the new version is said before anything is fetched.
  const fs::path probe = tmp / "apps" / (".velto.md-update-" + std::to_string(::getpid()));
  fs::create_directory(probe);
  server.asked.clear();
  update::download(t.app());
  t.run_until_parked();
  fs::remove(probe);
  ASSERT_TRUE(std::holds_alternative<update::Failed>(u.state));
  EXPECT_EQ(std::get<update::Failed>(u.state).message, update::no_permission(tmp / "apps"));
  EXPECT_TRUE(server.asked.empty());

  // Each step leaves its line in the log.
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* line : {"download of 0.2.0 failed: The update package failed verification: size",
                           "download of 0.2.0 cancelled", "download of 0.2.0 refused: cannot write to "}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(Updates, RollbackIsSaidOnceByTheProgramPutBack) {
  gui::testing::TestApp t;
  t.open_window<Blank>({800, 600}, [](gui::Window&, gui::App& app) { return app.insert_entity(Blank{}); });
  std::vector<std::string> toasts;
  update::set_announcer([&](gui::AnyWindowHandle, const std::string& text, gui::App&) { toasts.push_back(text); });
  ScopedEnv rolled("VELTO_MD_UPDATE_ROLLED_BACK", "0.2.0");
  testing::internal::CaptureStderr();
  update::init(t.app());
  t.run_until_parked();
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string notice = "Velto.md 0.2.0 did not start, so version " + std::string(base::version()) + " was put back.";
  EXPECT_EQ(update::rollback_notice("0.2.0"), notice);
  EXPECT_EQ(toasts, std::vector<std::string>{notice});
  ASSERT_TRUE(std::holds_alternative<update::Failed>(update::state(t.app())));
  EXPECT_EQ(std::get<update::Failed>(update::state(t.app())).message, notice);
  EXPECT_NE(log.find("rollback: 0.2.0 ended before its first frame"), std::string::npos) << log;
  EXPECT_EQ(std::getenv("VELTO_MD_UPDATE_ROLLED_BACK"), nullptr);  // not passed on to what it starts
}

TEST_F(Updates, AVersionThatDidNotStartIsNotOfferedAgainUntilANewerOne) {
  std::vector<std::string> toasts;
  update::set_announcer([&](gui::AnyWindowHandle, const std::string& text, gui::App&) { toasts.push_back(text); });
  const std::string notice = update::rollback_notice("0.2.0");
  {
    gui::testing::TestApp t;
    t.open_window<Blank>({800, 600}, [](gui::Window&, gui::App& app) { return app.insert_entity(Blank{}); });
    ScopedEnv rolled("VELTO_MD_UPDATE_ROLLED_BACK", "0.2.0");
    testing::internal::CaptureStderr();
    update::init(t.app());
    t.run_until_parked();
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(update::rolled_back_version(), "0.2.0");
  toasts.clear();

  // The next start: neither a silent check nor the person's own offers it.
  gui::testing::TestApp t;
  t.open_window<Blank>({800, 600}, [](gui::Window&, gui::App& app) { return app.insert_entity(Blank{}); });
  t.app().set_global(update::Updater{});
  auto check = [&](bool manual, const char* version) {
    serve(manifest_for(version, "package"));
    update::check(manual, t.app());
    t.run_until_parked();
    return update::state(t.app());
  };
  EXPECT_TRUE(std::holds_alternative<update::Idle>(check(false, "0.2.0")));
  EXPECT_TRUE(toasts.empty());
  auto failed = check(true, "0.2.0.0");  // the same version written longer
  ASSERT_TRUE(std::holds_alternative<update::Failed>(failed));
  EXPECT_EQ(std::get<update::Failed>(failed).message, notice);
  EXPECT_EQ(update::rolled_back_version(), "0.2.0");

  // A newer one is offered and announced, and the one that failed is forgotten.
  auto offered = check(true, "0.2.1");
  ASSERT_TRUE(std::holds_alternative<update::Available>(offered));
  EXPECT_EQ(std::get<update::Available>(offered).manifest.version, "0.2.1");
  EXPECT_FALSE(update::rolled_back_version());
  EXPECT_FALSE(fs::exists(update::rolled_back_file()));
  t.app().set_global(update::Updater{});
  EXPECT_TRUE(std::holds_alternative<update::Available>(check(false, "0.2.0")));
  EXPECT_EQ(toasts, std::vector<std::string>{update::announcement("0.2.0")});

  // What the file may hold: only a version later than this one is kept.
  struct Case {
    std::string stored;
    std::optional<std::string> kept;
  } cases[] = {
      {"0.2.0\n", "0.2.0"},
      {std::string(base::version()), std::nullopt},  // this copy is that version by now
      {"0.0.1", std::nullopt},
      {"next", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    test_files::write(update::rolled_back_file(), c.stored);
    EXPECT_EQ(update::rolled_back_version(), c.kept) << c.stored;
    EXPECT_EQ(fs::exists(update::rolled_back_file()), c.kept.has_value()) << c.stored;
  }
}

TEST_F(Updates, InstallRefusals) {
  gui::testing::TestApp t;
  t.app().set_global(update::Updater{});
  auto& u = t.app().global<update::Updater>();
  const update::Manifest m = manifest_for("0.2.0", "package");
  bool quit = false;
  update::set_quit([&](gui::App&) { quit = true; });
  update::install(t.app());  // nothing outside Ready
  EXPECT_TRUE(std::holds_alternative<update::Idle>(u.state));

  update::set_executable_for_tests(tmp / "loose" / "velto-md");
  u.state = update::Ready{m, tmp / "new"};
  update::install(t.app());
  ASSERT_TRUE(std::holds_alternative<update::Failed>(u.state));
  EXPECT_EQ(std::get<update::Failed>(u.state).message, "Could not find the running app");

  fs::path inst = fake_install(tmp / "apps" / "velto");
  fs::create_directory(tmp / "apps" / (".velto.md-update-" + std::to_string(::getpid())));
  u.state = update::Ready{m, tmp / "new"};
  update::install(t.app());
  ASSERT_TRUE(std::holds_alternative<update::Failed>(u.state));
  EXPECT_EQ(std::get<update::Failed>(u.state).message,
            "No permission to write to " + (tmp / "apps").string() + ". Download the new version from the website instead.");
  t.run_until_parked();
  EXPECT_FALSE(quit);
  update::set_quit({});
}

namespace update_test {

// The pid of a process that has ended.
long ended_pid() {
  pid_t p = ::fork();
  if (p == 0) ::_exit(0);
  ::waitpid(p, nullptr, 0);
  return p;
}

// A dummy install with the real swap helper: its program appends "<tag> <VELTO_MD_HOME>" (and
// " after <version>" when started after a rollback) to $OUT, after the shell lines `first`; the
// new one also removes the old copy as the real program does after its first frame, unless
// told not to.
void dummy(const fs::path& dir, const std::string& tag, bool removes_old, const std::string& first = "",
           bool helper = true) {
  test_files::write(dir / "velto-md.install", "");
  test_files::write(dir / "tag", tag);
  std::string script = "#!/bin/sh\n" + first + "printf '%s %s%s\\n' " + tag +
                       " \"$VELTO_MD_HOME\" \"${VELTO_MD_UPDATE_ROLLED_BACK:+ after $VELTO_MD_UPDATE_ROLLED_BACK}\" >>\"$OUT\"\n";
  if (removes_old) script += "[ -n \"$VELTO_MD_UPDATE_OLD\" ] && rm -rf -- \"$VELTO_MD_UPDATE_OLD\"\n";
  test_files::write(dir / "bin" / "velto-md", script);
  fs::permissions(dir / "bin" / "velto-md", fs::perms::owner_all);
  if (helper) {
    fs::create_directories((dir / std::string(update::SWAP_HELPER)).parent_path());
    fs::copy_file(VELTO_SWAP_PROGRAM, dir / std::string(update::SWAP_HELPER));
  }
}

// Runs the installer script to its end (or its death), without VELTO_MD_HOME in its own
// environment, for the program `pid`.
void run_installer(const fs::path& app, const fs::path& fresh, const fs::path& old, const fs::path& out,
                   long pid = ended_pid(), const std::optional<fs::path>& tools = std::nullopt) {
  QProcess sh;
  auto env = QProcessEnvironment::systemEnvironment();
  env.remove("VELTO_MD_HOME");
  env.insert("OUT", QString::fromStdString(out.string()));
  env.insert("REAL_SWAP", VELTO_SWAP_PROGRAM);
  if (tools) env.insert("PATH", QString::fromStdString(tools->string()) + ":" + env.value("PATH"));
  sh.setProcessEnvironment(env);
  QStringList args;
  for (const auto& a : update::installer_args(app, fresh, old, pid, "0.2.0")) args << QString::fromStdString(a);
  sh.start("/bin/sh", args);
  ASSERT_TRUE(sh.waitForFinished(20'000)) << "the installer did not end";
}

// A whole program: the marker and the program file.
bool whole(const fs::path& dir) {
  return fs::is_regular_file(dir / "velto-md.install") && fs::is_regular_file(dir / "bin" / "velto-md");
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace update_test

TEST_F(Updates, InstallerSwapsAndFallsBack) {
  const fs::path base = tmp / "my apps 'a\"b";
  const fs::path app = base / "velto", fresh = base / ".velto.md-new-1", old = base / ".velto.md-old-1";
  ScopedEnv lib("VELTO_MD_HOME", "/home/u/My Notes");
  struct Case {
    const char* name;
    bool has_new;
    bool new_starts;
    bool helper;  // the running install has the swap helper (else two renames)
    bool zombie;  // the program that quit is left as a zombie by its parent
    std::string app_tag;
    std::string out;
  } cases[] = {
      {"swapped", true, true, true, false, "new", "new /home/u/My Notes\n"},
      {"swapped after a zombie", true, true, true, true, "new", "new /home/u/My Notes\n"},
      {"swapped by two renames", true, true, false, false, "new", "new /home/u/My Notes\n"},
      {"new folder missing", false, true, true, false, "old", "old /home/u/My Notes\n"},
      {"new folder missing, two renames", false, true, false, false, "old", "old /home/u/My Notes\n"},
      {"new ends before its first frame", true, false, true, false, "old",
       "new /home/u/My Notes\nold /home/u/My Notes after 0.2.0\n"},
      {"new ends before its first frame, two renames", true, false, false, false, "old",
       "new /home/u/My Notes\nold /home/u/My Notes after 0.2.0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base);
    dummy(app, "old", false, "", c.helper);
    if (c.has_new) dummy(fresh, "new", c.new_starts, "", c.helper);
    long pid = 0;
    if (c.zombie) {
      pid = ::fork();
      if (pid == 0) ::_exit(0);
    }
    run_installer(app, fresh, old, tmp / "out", c.zombie ? pid : ended_pid());
    if (c.zombie) ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
    EXPECT_EQ(test_files::read(app / "tag"), c.app_tag);
    EXPECT_TRUE(whole(app));
    EXPECT_EQ(test_files::read(tmp / "out"), c.out);
    EXPECT_FALSE(fs::exists(old));
    fs::remove(tmp / "out");
  }
  // The old copy's name must be the installer's own, never the install folder itself.
  fs::remove_all(base);
  dummy(app, "old", false);
  dummy(fresh, "new", true);
  run_installer(app, fresh, app, tmp / "out");
  EXPECT_EQ(test_files::read(app / "tag"), "old");
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(tmp / "out"));
}

TEST_F(Updates, InstallerKilledBetweenStepsLeavesAWholeProgram) {
  const fs::path base = tmp / "apps";
  const std::string gone = std::to_string(ended_pid());
  const fs::path app = base / "velto", fresh = base / (".velto.md-new-" + gone), old = base / (".velto.md-old-" + gone);
  // A `mv` that kills the installer once it has moved something.
  test_files::write(tmp / "tools" / "mv", "#!/bin/sh\n/bin/mv \"$@\"\nkill -9 \"$PPID\"\n");
  fs::permissions(tmp / "tools" / "mv", fs::perms::owner_all);
  struct Case {
    const char* name;
    std::optional<std::string> helper;  // replaces the old install's swap helper
    bool killing_mv;                    // the first rename is the installer's last step
    std::string new_first;              // the new program's first lines
    std::string app_tag;
  } cases[] = {
      {"before the exchange", "#!/bin/sh\nkill -9 \"$PPID\"\nexit 1\n", false, "", "old"},
      {"after the exchange", "#!/bin/sh\n\"$REAL_SWAP\" \"$@\"\nkill -9 \"$PPID\"\n", false, "", "new"},
      {"after the first rename", std::nullopt, true, "", "new"},
      {"while the new program starts", std::nullopt, false, "kill -9 \"$PPID\"\n", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base);
    dummy(app, "old", false);
    dummy(fresh, "new", false, c.new_first);
    if (c.helper) {
      test_files::write(app / std::string(update::SWAP_HELPER), *c.helper);
      fs::permissions(app / std::string(update::SWAP_HELPER), fs::perms::owner_all);
    }
    run_installer(app, fresh, old, tmp / "out", ended_pid(),
                  c.killing_mv ? std::optional<fs::path>(tmp / "tools") : std::nullopt);
    // Whatever step it died at, the install path holds one whole program.
    EXPECT_TRUE(whole(app));
    EXPECT_EQ(test_files::read(app / "tag"), c.app_tag);
    // The next start (after its first frame) takes the leftovers away.
    update::set_executable_for_tests(app / "bin" / "velto-md");
    update::remove_stale_copies();
    EXPECT_EQ(names_in(base), std::vector<std::string>{"velto"});
  }
}

TEST_F(Updates, StaleCopiesBesideTheInstallAreRemoved) {
  const fs::path base = tmp / "apps";
  fake_install(base / "velto");
  const std::string gone = std::to_string(ended_pid()), own = std::to_string(::getpid()),
                    running = std::to_string(::getppid());
  test_files::write(tmp / "elsewhere" / "keep", "x");
  struct Entry {
    std::string name;
    enum { Folder, File, Link } kind;
    bool removed;
  } entries[] = {
      {".velto.md-new-" + gone, Entry::Folder, true},
      {".velto.md-old-" + gone, Entry::Folder, true},
      {".velto.md-update-" + gone, Entry::Folder, true},
      {".velto.md-new-" + own, Entry::Folder, false},      // our own download
      {".velto.md-new-" + running, Entry::Folder, false},  // a running process's
      {".velto.md-new-" + gone + "x", Entry::Folder, false},
      {".velto.md-new-", Entry::Folder, false},
      {".velto.md-old-" + gone + "0", Entry::Link, false},  // a link, never followed
      {".velto.md-old-" + gone + "1", Entry::File, false},
      {"other", Entry::Folder, false},
  };
  for (const auto& e : entries) {
    if (e.kind == Entry::Folder) test_files::write(base / e.name / "bin" / "velto-md", "");
    else if (e.kind == Entry::File) test_files::write(base / e.name, "");
    else fs::create_directory_symlink(tmp / "elsewhere", base / e.name);
  }
  testing::internal::CaptureStderr();
  update::remove_stale_copies();
  const std::string log = testing::internal::GetCapturedStderr();
  for (const auto& e : entries) {
    EXPECT_EQ(fs::exists(fs::symlink_status(base / e.name)), !e.removed) << e.name;
    if (e.removed) {
      EXPECT_NE(log.find("removed the stale " + (base / e.name).string()), std::string::npos) << log;
    }
  }
  EXPECT_TRUE(whole(base / "velto"));
  EXPECT_TRUE(fs::exists(tmp / "elsewhere" / "keep"));
}

namespace update_test {

// A throwaway certificate for 127.0.0.1, trusted only through update::set_extra_ca.
constexpr const char* kLoopbackCert = R"(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUYiOD/sIfZrM/kJjeVbQ5SndTS1owCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNDE4MjU1OFoYDzIxMjYxMTIw
MTgyNTU4WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATjZlVfSwixfD4YuS3Urux1ckcsRLsVRLwRePOWMrSPVG4+QbfMAK0q
gPPKEO5Sbr4Zh1AiLYTo8QmigesPZexlo2QwYjAdBgNVHQ4EFgQUcCbsidObU0Fn
Uu5DLw9jtHvz7r4wHwYDVR0jBBgwFoAUcCbsidObU0FnUu5DLw9jtHvz7r4wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IQC41Jihu64HrIkuD4jmtoi5FIHRHvzvLr6EDPWgAw6nEgIgOwbrT6cncyQ9BMyH
fULdnQfnvX0Ew0xE/IghjwMqDqc=
-----END CERTIFICATE-----
)";
constexpr const char* kLoopbackKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQg1ZW5PQCLhRddvQkY
v1P1IdHdszU78888Y4vgGokPbWWhRANCAATjZlVfSwixfD4YuS3Urux1ckcsRLsV
RLwRePOWMrSPVG4+QbfMAK0qgPPKEO5Sbr4Zh1AiLYTo8QmigesPZexl
-----END PRIVATE KEY-----
)";

// An HTTPS server on the loopback address, serving bodies and redirects by path. It runs on
// the test thread: the client's own event loop serves it while a request waits.
class Loopback {
 public:
  Loopback() {
    auto conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(QByteArray(kLoopbackCert)));
    conf.setPrivateKey(QSslKey(QByteArray(kLoopbackKey), QSsl::Ec));
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(conf);
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) serve(s);
    });
  }
  std::string base(const char* scheme = "https") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_.serverPort());
  }
  std::map<std::string, std::string> bodies, redirects;
  std::set<std::string> stalled;  // answered with a length, then nothing more
  std::function<void()> on_request;

 private:
  void serve(QTcpSocket* s) {
    auto got = std::make_shared<QByteArray>();
    auto answer = [this, s, got] {
      got->append(s->readAll());
      if (!got->contains("\r\n\r\n")) return;
      std::string path = got->split(' ').value(1).toStdString();
      got->clear();
      if (on_request) on_request();
      QByteArray out;
      if (stalled.contains(path)) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst bytes");
        return;
      }
      if (auto r = redirects.find(path); r != redirects.end()) {
        out = "HTTP/1.1 302 Found\r\nLocation: " + QByteArray::fromStdString(r->second) +
              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      } else if (auto b = bodies.find(path); b != bodies.end()) {
        out = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(qsizetype(b->second.size())) +
              "\r\nConnection: close\r\n\r\n" + QByteArray::fromStdString(b->second);
      } else {
        out = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      }
      s->write(out);
      s->disconnectFromHost();
    };
    QObject::connect(s, &QTcpSocket::readyRead, s, answer);
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    answer();
  }
  QSslServer server_;
};

// One GET through the program's client; the body, or the error.
std::string get(const std::string& url, std::uint64_t max_bytes = update::MAX_MANIFEST,
                std::chrono::milliseconds stall = 15s, gui::StopToken stop = {}) {
  std::string body;
  update::Transfer t;
  t.url = url;
  t.max_bytes = max_bytes;
  t.stall = stall;
  t.sink = [&](std::string_view chunk) {
    body.append(chunk);
    return true;
  };
  auto r = update::qt_get(t, stop);
  return r ? body : "error: " + r.error();
}

}  // namespace update_test

TEST_F(Updates, ThroughTheProgramsClientOverLoopbackHttps) {
  update::set_network({});
  Loopback srv;
  update::set_extra_ca(kLoopbackCert);
  fake_install(tmp / "apps" / "velto");
  const std::string package = pack(tmp / "work");
  auto m = manifest_for("0.2.0", package);
  m.url = srv.base() + "/pkg/" + update::package_name("0.2.0");
  m.signature = test_key().sign(package, update::trusted_comment("0.2.0"));
  srv.bodies["/pkg/" + update::package_name("0.2.0")] = package;
  srv.bodies["/x/update-linux-x86_64.json"] = body_of(m);

  ScopedEnv over("VELTO_MD_UPDATE_URL", srv.base() + "/x///");
  EXPECT_EQ(result_text(update::check_task({})), "manifest 0.2.0");
  auto r = update::fetch_package(m, {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(fs::exists(*r / "bin" / "velto-md"));

  srv.redirects["/to-https"] = srv.base() + "/x/update-linux-x86_64.json";
  srv.redirects["/to-http"] = srv.base("http") + "/x/update-linux-x86_64.json";
  const std::string manifest = body_of(m);
  // A server that takes the connection and never answers, not even its handshake.
  QTcpServer mute;
  ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
  const std::string mute_url = "https://127.0.0.1:" + std::to_string(mute.serverPort()) + "/x";
  srv.stalled.insert("/stalled");
  const std::string unreachable = "error: Could not reach the update server: ";
  struct Case {
    std::string url;
    std::uint64_t max_bytes;
    std::string expect;  // the body, or the start of the error
    std::chrono::milliseconds stall = 15s;
  } cases[] = {
      {srv.base() + "/to-https", update::MAX_MANIFEST, manifest},
      {srv.base() + "/to-http", update::MAX_MANIFEST, unreachable + "redirected to an address that is not https"},
      {srv.base("http") + "/x/update-linux-x86_64.json", update::MAX_MANIFEST, unreachable + "only https addresses"},
      {srv.base() + "/x/update-linux-x86_64.json", 10, unreachable + "more than 10 bytes"},
      {srv.base() + "/missing", update::MAX_MANIFEST, unreachable},
      // Stalled after the server answered (a second leaves its handshake time on a busy
      // machine): said in its own words, not as a server out of reach.
      {srv.base() + "/stalled", update::MAX_MANIFEST, "error: The connection stalled: nothing arrived for 1 seconds",
       1s},
      {mute_url, update::MAX_MANIFEST, unreachable + "The connection stalled: nothing arrived for 1 seconds", 50ms},
  };
  for (const auto& c : cases) {
    std::string got = get(c.url, c.max_bytes, c.stall);
    if (c.expect.starts_with("error: ")) EXPECT_TRUE(got.starts_with(c.expect)) << c.url << " -> " << got;
    else EXPECT_EQ(got, c.expect) << c.url;
  }
  // A transfer that stops arriving ends when it is cancelled.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  srv.on_request = [stop] { stop->store(true); };
  EXPECT_EQ(get(srv.base() + "/stalled", update::MAX_MANIFEST, 60s, gui::StopToken(stop)), unreachable + "cancelled");
  srv.on_request = {};
  // The throwaway certificate is trusted only through the test setting.
  update::set_extra_ca("");
  EXPECT_TRUE(get(srv.base() + "/x/update-linux-x86_64.json").starts_with("error: ")) << "untrusted certificate accepted";
}
