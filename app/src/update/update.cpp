/*
 * Finds, downloads, checks and installs newer builds of the program. The Updater global holds the
 * state, which moves from a check to Available, Downloading, Ready and Installing; slow work runs
 * in background tasks whose results are applied to that state through the app. A download is
 * written to a part file, compared with the manifest's size and signature, unpacked and asked for
 * its version before it counts as Ready. Installing starts a detached shell script that waits for
 * this process to end, exchanges the folders and starts the new program. Environment variables
 * tell the next start about an old folder or a rollback.
 */
#include "update/update.h"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/localize.h"
#include "base/log.h"
#include "base/version.h"
#include "prefs/prefs.h"
#include "store/files.h"
#include "update_key.h"  // generated: VELTO_UPDATE_PUBLIC_KEY

namespace fs = std::filesystem;

namespace update {
namespace {

using settings::localized;

std::string verify_failed(std::string_view detail) {
  return std::string(localized("更新包校验失败")) + ": " + std::string(detail);
}

// Takes the number as an argument so that callers can save errno before other calls overwrite it.
std::string sys_error(int err) { return std::error_code(err, std::generic_category()).message(); }

// Hooks, set from the main thread; the background work takes copies when it starts. All of
// them, g_downloaded too, are read and written under g_hooks only.
std::mutex g_hooks;
Network g_network;
std::string g_extra_ca;
Announcer g_announcer;
std::function<void(gui::App&)> g_quit;
std::optional<fs::path> g_exe;
bool g_exe_set = false;

// Returns a copy, so the lock is released before the transfer begins. qt_get takes g_hooks itself,
// and calling it with the mutex held would block forever.
Network network() {
  std::lock_guard l(g_hooks);
  return g_network ? g_network : Network(qt_get);
}

// Converts to QString and back: bytes that are not UTF-8 turn into replacement characters on the
// way and no longer match the input.
bool valid_utf8(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toUtf8() ==
         QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string strip_reader_tag(std::string what) {
  // "[json.exception.parse_error.101] parse error at ..." reads better without the tag.
  if (what.starts_with("[json.exception.")) {
    auto end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  return what;
}

// Accepts text that decodes to exactly `expect` bytes and is used up to its last character. The
// buffer has 8 spare bytes, so a slightly longer value still decodes and is then refused by the
// length test. No characters are ignored, so a blank inside the text is refused as well.
std::optional<std::vector<unsigned char>> base64(std::string_view text, size_t expect) {
  std::vector<unsigned char> buf(expect + 8);
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(buf.data(), buf.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size() || len != expect)
    return std::nullopt;
  buf.resize(len);
  return buf;
}

// "a\r\nb\n" gives "a" and "b": the last break does not open an empty line, and an empty text
// gives no lines. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto nl = text.find('\n');
    auto line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// The casts matter because std::isspace is undefined for negative values, which bytes of UTF-8
// text can be where char is signed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A folder of our own: a real folder (no link) owned by this user.
bool own_folder(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Runs a command to its end with an argument list; its standard output, or the trimmed
// standard error (the system's description when it cannot start).
gui::Result<std::string> run(const QString& program, const QStringList& args) {
  // The arguments reach the program without a shell, so blanks and quotes in paths need no
  // escaping. Both waits have no time limit and block the calling thread, which is why this
  // belongs in background work.
  QProcess p;
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(program, args);
  if (!p.waitForStarted(-1)) return gui::error(p.errorString().toStdString());
  p.waitForFinished(-1);
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    return gui::error(std::string(trim(QString::fromUtf8(p.readAllStandardError()).toStdString())));
  }
  return p.readAllStandardOutput().toStdString();
}

// A member name of the package that stays inside the folder it is unpacked into.
bool safe_member(std::string_view name) {
  // Looks at whole path components: "a/../b" is refused, while "a..b" is an ordinary name. Empty
  // names and absolute paths are refused too.
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(std::string(name))) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

// ---- Versions and the manifest ----

std::optional<std::vector<std::uint64_t>> parse_version(std::string_view v) {
  // "0.1.10" gives {0, 1, 10}. An empty piece, as in "1..2" or "1.", a suffix such as "-beta" and
  // a number beyond 64 bits make the whole text unreadable.
  std::vector<std::uint64_t> out;
  while (true) {
    auto dot = v.find('.');
    auto piece = v.substr(0, dot);
    // One plus sign before a number is tolerated, since from_chars does not accept it; "++1" still
    // fails.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    out.push_back(n);
    if (dot == std::string_view::npos) break;
    v.remove_prefix(dot + 1);
  }
  return out;
}

// Compares number by number, so 0.1.10 is newer than 0.1.9. If either text is unreadable the
// answer is false, whichever way round the question is put.
bool newer(std::string_view candidate, std::string_view current) {
  auto a = parse_version(candidate);
  auto b = parse_version(current);
  if (!a || !b) return false;
  size_t n = std::max(a->size(), b->size());
  // The shorter version is filled up with zeros, which makes 1.2 and 1.2.0 equal.
  a->resize(n, 0);
  b->resize(n, 0);
  return *a > *b;
}

bool same_version(std::string_view a, std::string_view b) {
  // Both must be readable first: newer says false for unreadable text in both directions, which
  // would otherwise pass as equal.
  return parse_version(a) && parse_version(b) && !newer(a, b) && !newer(b, a);
}

// The manifest's address has to end in this name, and the part file and the finished package in
// the updates folder are named after it.
std::string package_name(std::string_view version) {
  return "velto-md-" + std::string(version) + "-" + std::string(PLATFORM) + ".tar.gz";
}

// The comment that the signature must carry. It names version and platform, so a signature made
// for one release or platform does not match another.
std::string trusted_comment(std::string_view version) {
  return "velto-md " + std::string(version) + " " + std::string(PLATFORM);
}

// Reads either an object with four named fields or an array of the same four values in the order
// version, url, size, signature. Problems come back as text, including the exceptions thrown by
// the parser and by the type checks; whether the values make sense is left to invalid_field.
gui::Result<Manifest> read_manifest(std::string_view body) {
  using nlohmann::json;
  std::string repeated;
  // The parser keeps one value of a repeated key without complaint, so this callback collects the
  // keys of the outermost object and remembers the first repetition. Keys of nested objects have a
  // greater depth and are ignored. Returning true keeps the parsed value.
  json::parser_callback_t cb = [&, keys = std::vector<std::string>()](int depth, json::parse_event_t event,
                                                                      json& parsed) mutable {
    if (depth == 1 && event == json::parse_event_t::key) {
      auto k = parsed.get<std::string>();
      if (std::find(keys.begin(), keys.end(), k) != keys.end() && repeated.empty()) repeated = k;
      keys.push_back(k);
    }
    return true;
  };
  try {
    json j = json::parse(body.begin(), body.end(), cb);
    if (!repeated.empty()) return gui::error("duplicate field `" + repeated + "`");
    Manifest m;
    auto size_of = [](const json& v) {
      // Refuses negative numbers, fractions and numbers written as strings, which a plain get
      // could convert or report less clearly.
      if (!v.is_number_unsigned()) throw std::runtime_error("size: expected an unsigned 64-bit integer");
      return v.get<std::uint64_t>();
    };
    auto text_of = [](const json& v, const char* key) {
      if (!v.is_string()) throw std::runtime_error(std::string(key) + ": expected a string");
      return v.get<std::string>();
    };
    if (j.is_object()) {
      for (const char* key : {"version", "url", "size", "signature"}) {
        // Missing fields are reported before wrong types. Additional fields in an object are
        // ignored, whereas an array must have exactly four values.
        if (!j.contains(key)) return gui::error(std::string("missing field `") + key + "`");
      }
      m.version = text_of(j["version"], "version");
      m.url = text_of(j["url"], "url");
      m.size = size_of(j["size"]);
      m.signature = text_of(j["signature"], "signature");
    } else if (j.is_array()) {
      if (j.size() != 4) return gui::error("expected an array of 4 values, found " + std::to_string(j.size()));
      m.version = text_of(j[0], "version");
      m.url = text_of(j[1], "url");
      m.size = size_of(j[2]);
      m.signature = text_of(j[3], "signature");
    } else {
      return gui::error("expected an object or an array");
    }
    return m;
  } catch (const std::exception& e) {
    return gui::error(strip_reader_tag(e.what()));
  }
}

// Returns the name of the first field that does not hold, or nothing. The version comes first
// because the expected file name and signature comment are built from it. The signature is only
// read and its comment compared here; signed_file tests it against the bytes once the package has
// been downloaded.
std::optional<std::string> invalid_field(const Manifest& m) {
  if (!parse_version(m.version)) return "version";
  if (!m.url.starts_with("https://") || !m.url.ends_with("/" + package_name(m.version))) return "url";
  if (m.size < 1 || m.size > MAX_PACKAGE) return "size";
  auto sig = read_signature(m.signature);
  if (!sig || sig->trusted_comment != trusted_comment(m.version)) return "signature";
  return std::nullopt;
}

std::optional<std::string> override_url() {
  // Unset, empty and not UTF-8 all count as no override. An override also lets a copy without an
  // install folder check for updates, as check_task shows.
  const char* v = std::getenv("VELTO_MD_UPDATE_URL");
  if (!v || !*v || !valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// Slashes at the end of the base are dropped, so the result has one slash before the file name
// whether or not the base ended in some.
std::string manifest_url(const std::optional<std::string>& override) {
  std::string base = override ? *override : std::string(DEFAULT_BASE);
  while (base.ends_with('/')) base.pop_back();
  return base + "/update-" + std::string(PLATFORM) + ".json";
}

// ---- Signatures ----

namespace {
// Set by tests before they start a check, which reads it on its worker: starting the worker
// orders the write before every read. Never set in the program.
std::optional<std::string> g_key_text;
}

void set_key_for_tests(std::optional<std::string> text) { g_key_text = std::move(text); }

// A view of the replaced text or of the built-in constant; it stays valid until set_key_for_tests
// is called again.
std::string_view builtin_key_text() {
  if (g_key_text) return *g_key_text;
  return VELTO_UPDATE_PUBLIC_KEY;
}

// Accepts a comment line followed by the base64 line, or the base64 line alone. The 42 decoded
// bytes are 2 for the algorithm, 8 for the key id and 32 for the key itself.
std::optional<PublicKey> read_public_key(std::string_view text) {
  // Calling sodium_init repeatedly is fine: it returns 1 when the library is already set up, and
  // only a negative value is a failure.
  if (sodium_init() < 0) return std::nullopt;
  text = trim(text);
  auto lines = lines_of(text);
  std::string_view b64;
  if (lines.size() == 2 && lines[0].starts_with("untrusted comment: ")) b64 = trim(lines[1]);
  else if (lines.size() == 1) b64 = lines[0];
  else return std::nullopt;
  auto raw = base64(b64, 42);
  if (!raw || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey k;
  std::copy(raw->begin() + 2, raw->begin() + 10, k.id.begin());
  std::copy(raw->begin() + 10, raw->end(), k.key.begin());
  return k;
}

std::optional<PublicKey> public_key() { return read_public_key(builtin_key_text()); }

// Expects four lines: a comment, the signature, the comment to be signed, and a second signature
// over the first one and that comment. The second line holds 2 + 8 + 64 = 74 bytes: algorithm, key
// id and signature; the fourth holds 64. Empty lines at the end are dropped first. The algorithm
// is stored but not judged here.
std::optional<Signature> read_signature(std::string_view text) {
  if (sodium_init() < 0) return std::nullopt;
  auto lines = lines_of(text);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment: ") || !lines[2].starts_with("trusted comment: "))
    return std::nullopt;
  auto raw = base64(trim(lines[1]), 74);
  auto global = base64(trim(lines[3]), 64);
  if (!raw || !global) return std::nullopt;
  Signature s;
  std::copy(raw->begin(), raw->begin() + 2, s.algorithm.begin());
  std::copy(raw->begin() + 2, raw->begin() + 10, s.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), s.sig.begin());
  s.trusted_comment = std::string(lines[2].substr(std::string_view("trusted comment: ").size()));
  std::copy(global->begin(), global->end(), s.global_sig.begin());
  return s;
}

// True when the file's contents and the comment both carry valid signatures of `key`. The cheap
// comparisons of comment, algorithm and key id come first, so a mismatch is found without reading
// a large file.
bool signed_file(const fs::path& file, std::string_view signature, std::string_view expected_comment,
                 const PublicKey& key) {
  auto sig = read_signature(signature);
  if (!sig || sig->trusted_comment != expected_comment) return false;
  if (sig->algorithm[0] != 'E' || sig->algorithm[1] != 'D') return false;  // the legacy form signs the bytes whole
  if (sig->key_id != key.id) return false;
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  crypto_generichash_state st;
  // The signature covers a 64-byte BLAKE2b digest of the file, not the file itself, so the
  // contents can be read in pieces of 64 KiB and need not fit into memory.
  crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buf(1 << 16);
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    // A read interrupted by a signal is repeated. An error and the end of the file both leave the
    // loop, and `ok` tells them apart, so the digest of a half-read file is not compared.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    crypto_generichash_update(&st, buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return false;
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&st, digest.data(), digest.size());
  if (crypto_sign_verify_detached(sig->sig.data(), digest.data(), digest.size(), key.key.data()) != 0) return false;
  // The first signature says nothing about the comment. The second covers the first signature's 64
  // bytes followed by the comment's text, which ties the version and platform named there to this
  // very file.
  std::vector<unsigned char> global(sig->sig.begin(), sig->sig.end());
  global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  return crypto_sign_verify_detached(sig->global_sig.data(), global.data(), global.size(), key.key.data()) == 0;
}

// ---- The network ----

std::string unreachable(std::string_view detail) {
  return std::string(localized("无法连接更新服务器")) + ": " + std::string(detail);
}

namespace {

// Rounds down but shows at least 1: 500 ms reads as "1" and 2900 ms as "2".
std::string seconds_text(std::chrono::milliseconds d) {
  return std::to_string(std::max<long long>(1, std::chrono::duration_cast<std::chrono::seconds>(d).count()));
}

}  // namespace

// Runs one download to its end on the calling thread, with a local event loop around Qt's
// asynchronous reply. Chunks go to `t.sink` from within that loop. An empty result means success;
// otherwise the text is the first reason recorded, so the order in which failures arrive matters.
gui::Result<void> qt_get(const Transfer& t, gui::StopToken stop) {
  QUrl url(QString::fromStdString(t.url));
  if (!url.isValid() || url.scheme() != "https")
    return gui::error(unreachable("only https addresses are used: " + t.url));
  std::string ca;
  {
    // Copied under the lock and used after it, so a setter on another thread does not wait for the
    // transfer.
    std::lock_guard l(g_hooks);
    ca = g_extra_ca;
  }
  QNetworkAccessManager nam;
  QNetworkRequest req(url);
  // With this policy Qt waits at each redirect until redirectAllowed is emitted, which gives the
  // handler below the chance to look at the new scheme first.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  // Our own stall timer below: Qt's transfer timeout ends as a bare "Operation canceled".
  req.setTransferTimeout(0);
  if (!ca.empty()) {
    // Starts from the default configuration, so the additional certificates join the system's and
    // do not replace them.
    auto conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(ca)));
    req.setSslConfiguration(conf);
  }
  std::string failure;
  std::uint64_t received = 0;
  // Whether the server answered (its handshake, headers or bytes), and whether the transfer
  // then ran out of time: such a server was reached, and the message says what happened.
  bool reached = false, timed_out = false;
  QNetworkReply* reply = nam.get(req);
  // Keeps the first reason. abort makes the reply finish with an error of its own, and because
  // `failure` is already filled, that general text does not replace the real cause. The finished
  // signal then ends the event loop.
  auto fail = [&](std::string why) {
    if (failure.empty()) failure = std::move(why);
    reply->abort();
  };
  auto time_out = [&](std::string why) {
    // Tested before fail runs: a timer that fires after another failure must not turn it into a
    // timeout.
    if (failure.empty()) timed_out = true;
    fail(std::move(why));
  };
  // Measures silence, not the total time: the handshake, headers, redirects and data each start it
  // again. The total is bounded by `limit` further down.
  QTimer stall;
  stall.setSingleShot(true);
  QObject::connect(&stall, &QTimer::timeout, reply, [&] {
    time_out(settings::filled("连接停滞：{} 秒没有收到数据", {seconds_text(t.stall)}));
  });
  stall.start(t.stall);
  QObject::connect(reply, &QNetworkReply::encrypted, reply, [&] {
    reached = true;
    stall.start(t.stall);
  });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
    reached = true;
    stall.start(t.stall);
  });
  QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& to) {
    stall.start(t.stall);
    if (to.scheme() == "https") Q_EMIT reply->redirectAllowed();
    else fail("redirected to an address that is not https: " + to.toString().toStdString());
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
    reached = true;
    stall.start(t.stall);
    QByteArray chunk = reply->readAll();
    // Counted before the chunk is passed on, so the chunk that crosses the limit does not reach
    // the sink. Exactly max_bytes is still allowed.
    received += static_cast<std::uint64_t>(chunk.size());
    if (received > t.max_bytes) return fail("more than " + std::to_string(t.max_bytes) + " bytes");
    if (!t.sink(std::string_view(chunk.constData(), static_cast<size_t>(chunk.size())))) fail("the transfer was stopped");
  });
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, reply, [&] {
    time_out(settings::filled("{} 秒内没有完成", {seconds_text(std::chrono::duration_cast<std::chrono::milliseconds>(t.limit))}));
  });
  limit.start(std::chrono::duration_cast<std::chrono::milliseconds>(t.limit));
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, reply, [&] {
    // The token has no signal to connect to, so it is asked ten times a second; a cancelled
    // transfer thus ends soon even when no data arrives.
    if (stop.stop_requested()) fail("cancelled");
  });
  poll.start(100);
  // If the reply has already finished, its signal is past and the loop would have nothing to end
  // it.
  if (!reply->isFinished()) loop.exec();
  if (failure.empty() && reply->error() != QNetworkReply::NoError) failure = reply->errorString().toStdString();
  reply->deleteLater();
  if (failure.empty()) return {};
  // A timeout after the server had answered is reported as it is; other failures are introduced as
  // a failure to reach the server.
  if (timed_out && reached) return gui::error(failure);
  return gui::error(unreachable(failure));
}

void set_network(Network n) {
  std::lock_guard l(g_hooks);
  g_network = std::move(n);
}

void set_extra_ca(std::string pem) {
  std::lock_guard l(g_hooks);
  g_extra_ca = std::move(pem);
}

// ---- Where the program lives ----

void set_executable_for_tests(std::optional<fs::path> exe) {
  std::lock_guard l(g_hooks);
  g_exe = std::move(exe);
  g_exe_set = g_exe.has_value();
}

// The folder that an update replaces: two levels above the program, provided the program lies in
// "bin" and the marker file is present. A program at /opt/app/bin/x gives /opt/app. No result
// means this copy is not laid out for updates, and callers then refuse or fall back.
std::optional<fs::path> install_dir() {
  std::optional<fs::path> exe;
  {
    std::lock_guard l(g_hooks);
    if (g_exe_set) exe = g_exe;
  }
  std::error_code ec;
  if (!exe) {
    exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
  }
  // Resolves symbolic links, so a program started through a link elsewhere still leads to its real
  // folder.
  fs::path real = fs::canonical(*exe, ec);
  if (ec) return std::nullopt;
  fs::path bin = real.parent_path();
  if (bin.filename() != "bin") return std::nullopt;
  fs::path dir = bin.parent_path();
  // A program directly in /bin would yield the root folder, which is not a folder to be exchanged.
  if (dir.empty() || dir == dir.root_path()) return std::nullopt;
  if (!fs::is_regular_file(dir / INSTALL_MARKER, ec)) return std::nullopt;
  return dir;
}

// An environment variable counts only when it holds an absolute path. The last resort in the
// temporary folder carries the user's number, so different users get different folders.
fs::path updates_dir() {
  fs::path cache;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') cache = x;
  else if (const char* h = std::getenv("HOME"); h && *h == '/') cache = fs::path(h) / ".cache";
  else cache = fs::temp_directory_path() / ("velto.md-cache-" + std::to_string(::geteuid()));
  return cache / "com.norvane.veltomd" / "updates";
}

std::string no_permission(const fs::path& folder) {
  return settings::filled("没有写入 {} 的权限，请从网站下载新版本", {folder.string()});
}

// Runs the program in `folder` with --version and returns the version it prints, or nothing when
// it does not start, fails, takes longer than 30 seconds or prints something that is no version.
std::optional<std::string> program_version(const fs::path& folder) {
  QProcess p;
  p.setStandardInputFile(QProcess::nullDevice());
  p.start(QString::fromStdString((folder / "bin" / "velto-md").string()), {"--version"});
  if (!p.waitForStarted(-1)) return std::nullopt;
  // It answers before it loads anything; a program that hangs is no program we install.
  if (!p.waitForFinished(30'000)) {
    // Waiting again after the kill collects the ended process before QProcess is destroyed.
    p.kill();
    p.waitForFinished(-1);
    return std::nullopt;
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  // "velto-md 0.1.8": the last word of the first line.
  std::string out = p.readAllStandardOutput().toStdString();
  std::string_view line = trim(std::string_view(out).substr(0, out.find('\n')));
  if (auto sp = line.rfind(' '); sp != std::string_view::npos) line.remove_prefix(sp + 1);
  if (!parse_version(line)) return std::nullopt;
  return std::string(line);
}

namespace {

constexpr std::string_view LOG_TARGET = "velto_md::update";

void forget_rolled_back() { ::unlink(rolled_back_file().c_str()); }

// Written whole, so a reader never sees half a version.
void remember_rolled_back(const std::string& version) {
  // Kept beside the updates folder and not inside it, because fetch_package empties that folder
  // before a download.
  const fs::path file = rolled_back_file();
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec || !own_folder(file.parent_path())) {
    logging::warn(LOG_TARGET, "could not keep the version that did not start in " + file.string());
    return;
  }
  if (auto st = store::write_atomic(file, version); !st)
    logging::warn(LOG_TARGET, "could not keep the version that did not start: " + st.message());
}

// A folder we may create entries in: the write probe of the installer, made and removed.
bool can_write(const fs::path& folder) {
  // The process number keeps two running copies from using the same name. remove_stale_copies
  // knows this prefix too, so a probe left behind by a killed process is found later.
  fs::path probe = folder / (".velto.md-update-" + std::to_string(::getpid()));
  if (::mkdir(probe.c_str(), 0700) != 0) return false;
  ::rmdir(probe.c_str());
  return true;
}

}  // namespace

// ---- The check ----

CheckResult check_task(gui::StopToken stop) {
  // Runs on a background thread and does not touch the Updater. A string in the result is a
  // failure to show. Without a readable key no package could be verified, and without an install
  // folder or an override there is nothing to update, so both end before the network is used.
  if (!public_key()) return Unsupported{};
  auto over = override_url();
  if (!over && !install_dir()) return Unsupported{};
  std::string body;
  Transfer t;
  t.url = manifest_url(over);
  t.limit = std::chrono::seconds(20);
  t.max_bytes = MAX_MANIFEST;
  t.sink = [&](std::string_view chunk) {
    // With qt_get the body stays within MAX_MANIFEST, since the chunk that would exceed it is not
    // delivered.
    body.append(chunk);
    return true;
  };
  if (auto r = network()(t, stop); !r) return r.error();
  auto m = read_manifest(body);
  if (!m) return std::string(localized("更新信息无法识别")) + ": " + m.error();
  if (auto bad = invalid_field(*m)) return std::string(localized("更新信息无效")) + ": " + *bad;
  // Asked before the rollback record is read, so an offer of the running version or an older one
  // ends here.
  if (!newer(m->version, base::version())) return NotNewer{};
  // Suppose 0.1.9 did not start here. A manifest for 0.1.9 gives the notice again; one for 0.2.0
  // deletes the record and is offered.
  if (auto failed = rolled_back_version()) {
    // The version that did not start here is not offered again; a newer one ends the wait.
    if (same_version(m->version, *failed)) return rollback_notice(*failed);
    if (newer(m->version, *failed)) forget_rolled_back();
  }
  return *m;
}

// Returns a copy, and Idle when no Updater has been set, so callers need not test for one.
State state(gui::App& app) {
  if (!app.has_global<Updater>()) return Idle{};
  return app.global<Updater>().state;
}

void set_state(gui::App& app, State s) {
  if (!app.has_global<Updater>()) app.set_global(Updater{});
  app.global<Updater>().state = std::move(s);
  app.refresh_windows();
}

namespace {

// States that a check must not disturb. Checking is left out on purpose: a manual check sets it
// itself, and apply_result has to be able to replace it.
bool busy(const State& s) {
  return std::holds_alternative<Downloading>(s) || std::holds_alternative<Ready>(s) ||
         std::holds_alternative<Installing>(s);
}

std::string describe(const CheckResult& r) {
  if (std::holds_alternative<NotNewer>(r)) return "up to date (" + std::string(base::version()) + ")";
  if (std::holds_alternative<Unsupported>(r)) return "this copy cannot update itself";
  if (auto* msg = std::get_if<std::string>(&r)) return "failed: " + *msg;
  return "version " + std::get<Manifest>(r).version + " is available";
}

// Brings a check's result into the shared state. It is logged first, so results that are then
// dropped still leave a trace.
void apply_result(CheckResult r, bool manual, gui::App& app) {
  if (!app.has_global<Updater>()) return;
  auto& u = app.global<Updater>();
  logging::info(LOG_TARGET, std::string(manual ? "check" : "silent check") + ": " + describe(r));
  // A late result must not undo a download or an installation under way, and a silent one
  // does not replace a failure the person has not seen through a check of their own.
  if (busy(u.state)) return;
  if (!manual && std::holds_alternative<Failed>(u.state)) return;
  if (std::holds_alternative<NotNewer>(r)) u.state = UpToDate{};
  else if (std::holds_alternative<Unsupported>(r)) u.state = Unsupported{};
  else if (auto* msg = std::get_if<std::string>(&r)) {
    // A silent check that fails leaves the state as it was; only a failed manual check is shown.
    if (!manual) return;
    u.state = Failed{*msg};
  } else {
    auto& m = std::get<Manifest>(r);
    u.state = Available{m};
    // Remembers the version announced last, so repeated silent checks announce it once. A manual
    // check announces nothing, as its result is already in view.
    if (!manual && u.announced != m.version) {
      u.announced = m.version;
      announce(m.version, app);
    }
  }
  app.refresh_windows();
}

bool auto_update_on() { return settings::prefs().auto_update; }

// In a window of the app, through the announcer (none before the workspace registers it).
void notify(const std::string& text, gui::App& app);

}  // namespace

std::string rollback_notice(std::string_view new_version) {
  return settings::filled("Velto.md {} 未能启动，已恢复到 {} 版本。", {new_version, base::version()});
}

fs::path rolled_back_file() { return updates_dir().parent_path() / "rolled-back-version"; }

// Reading has a side effect: a record that is unreadable, or no newer than the running version, is
// deleted. A failed read counts as an empty text and ends the same way. At most 128 bytes are
// read, ample for a version.
std::optional<std::string> rolled_back_version() {
  int fd = ::open(rolled_back_file().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  std::string version(trim(std::string_view(buf, static_cast<size_t>(std::max<ssize_t>(n, 0)))));
  // Once this copy runs that version or a later one, there is nothing left to hold back.
  if (!parse_version(version) || !newer(version, base::version())) {
    forget_rolled_back();
    return std::nullopt;
  }
  return version;
}

void init(gui::App& app) {
  // Set first, because the rollback branch below writes into it and other functions do nothing
  // without it.
  app.set_global(Updater{});
  // The installer put this copy back because the new one ended before its first frame.
  if (const char* v = std::getenv("VELTO_MD_UPDATE_ROLLED_BACK")) {
    // A value that is not UTF-8 becomes "?". It still produces the notice, but since it is not a
    // version it is not recorded. The variable is then removed so that processes started later do
    // not inherit it.
    const std::string version = valid_utf8(v) ? std::string(v) : std::string("?");
    ::unsetenv("VELTO_MD_UPDATE_ROLLED_BACK");
    logging::warn(LOG_TARGET, "rollback: " + version + " ended before its first frame; " +
                                  std::string(base::version()) + " was put back");
    app.global<Updater>().state = Failed{rollback_notice(version)};
    // Put off instead of called here, where there may be no window or announcer yet.
    app.defer([text = rollback_notice(version)](gui::App& app) { notify(text, app); });
    if (parse_version(version)) {
      app.background<bool>(
             [version](gui::StopToken) {
               remember_rolled_back(version);
               return true;
             },
             [](bool, gui::App&) {})
          .detach();
    }
  }
  // The repeating checks start after the first one, so the intervals count from there. The
  // preference is read at each tick, which lets a change take effect without a restart; returning
  // true keeps the interval alive.
  app.timer(FIRST_CHECK, [](gui::App& app) {
       if (auto_update_on()) check(false, app);
       app.interval(CHECK_INTERVAL, [](gui::App& app) {
            if (auto_update_on()) check(false, app);
            return true;
          })
           .detach();
     })
      .detach();
}

// Starts a check in the background unless a download, an installation or a manual check is under
// way. An unsupported copy is not checked silently again, but a manual check may try once more.
void check(bool manual, gui::App& app) {
  if (!app.has_global<Updater>()) return;
  auto& u = app.global<Updater>();
  if (busy(u.state) || std::holds_alternative<Checking>(u.state)) return;
  if (std::holds_alternative<Unsupported>(u.state) && !manual) return;
  // A manual check shows that it is running. A silent one leaves the visible state alone and notes
  // its time, which check_if_stale relies on.
  if (manual) {
    u.state = Checking{};
    app.refresh_windows();
  } else {
    u.last_check = app.now();
  }
  app.background<CheckResult>([](gui::StopToken stop) { return check_task(stop); },
                              [manual](CheckResult r, gui::App& app) { apply_result(std::move(r), manual, app); })
      .detach();
}

void check_if_stale(gui::App& app) {
  if (!app.has_global<Updater>() || !auto_update_on()) return;
  auto& u = app.global<Updater>();
  // Before the first silent check there is no time to compare with, so this does not get ahead of
  // the start-up delay in init.
  if (!u.last_check || app.now() - *u.last_check < STALE_AFTER) return;
  check(false, app);
}

std::string announcement(std::string_view version) {
  std::string v(version);
  return settings::filled("Velto.md {} 已发布，点侧栏顶部的「更新」安装", {v});
}

void set_announcer(Announcer a) {
  std::lock_guard l(g_hooks);
  g_announcer = std::move(a);
}

namespace {

// Shows the text in the active window or, failing that, in the first one; without windows it is
// dropped. The announcer is copied and called after the lock is released, so it may use the
// setters here itself.
void notify(const std::string& text, gui::App& app) {
  auto target = app.active_window();
  if (!target) {
    auto all = app.windows();
    if (all.empty()) return;
    target = all.front();
  }
  Announcer a;
  {
    std::lock_guard l(g_hooks);
    a = g_announcer;
  }
  if (a) a(*target, text, app);
}

}  // namespace

void announce(const std::string& version, gui::App& app) { notify(announcement(version), app); }

// ---- Download ----

namespace {
// Under g_hooks, like the hooks above.
std::function<std::uint64_t(const Manifest&)> g_downloaded;
}

void set_downloaded_source(std::function<std::uint64_t(const Manifest&)> source) {
  std::lock_guard l(g_hooks);
  g_downloaded = std::move(source);
}

// Reads the progress from the size of the part file, so the download needs no channel back to the
// interface. 25 MB of 100 MB give 0.25; a size of 0 or a missing file gives 0, and the value is
// capped at 1.
float progress(const Manifest& m) {
  if (m.size == 0) return 0;
  {
    std::lock_guard l(g_hooks);
    // The source runs while g_hooks is held, so it must not call a function here that takes the
    // same lock.
    if (g_downloaded) return std::min(1.0f, static_cast<float>(g_downloaded(m)) / static_cast<float>(m.size));
  }
  struct stat st{};
  fs::path part = updates_dir() / (package_name(m.version) + ".part");
  if (::stat(part.c_str(), &st) != 0) return 0;
  return std::min(1.0f, static_cast<float>(st.st_size) / static_cast<float>(m.size));
}

namespace {

// Unpacks the package beside the install folder (or into the updates folder for a copy that
// runs loose under an endpoint override) and checks what came out.
gui::Result<fs::path> unpack(const Manifest& m, const fs::path& package, const fs::path& dir) {
  // Every member must stay inside the folder it is unpacked into.
  auto listing = run("tar", {"-tzf", QString::fromStdString(package.string())});
  // The names are listed and tested before anything is extracted, so one bad name means that no
  // file is written.
  if (!listing) return gui::error(listing.error());
  for (auto line : lines_of(*listing)) {
    if (!safe_member(line)) return gui::error(verify_failed("package"));
  }
  auto installed = install_dir();
  // A sibling of the install folder normally lies on the same file system, which exchanging or
  // renaming the two requires. The process number in the name lets remove_stale_copies tell whose
  // copy it is.
  fs::path target = installed ? installed->parent_path() / (".velto.md-new-" + std::to_string(::getpid())) : dir / "app";
  std::error_code ec;
  struct stat st{};
  // Something of this name may remain from an earlier attempt. It is removed only if it is a real
  // folder of this user; otherwise the download fails with "exists".
  if (::lstat(target.c_str(), &st) == 0) {
    if (!own_folder(target)) return gui::error(target.string() + ": " + sys_error(EEXIST));
    fs::remove_all(target, ec);
    if (ec) return gui::error(ec.message());
  }
  if (::mkdir(target.c_str(), 0755) != 0) {
    // Saved at once, because the calls that follow may change errno. Missing rights or a read-only
    // file system get advice to the user, other errors the system's own text.
    const int err = errno;
    if (installed && (err == EACCES || err == EPERM || err == EROFS)) return gui::error(no_permission(target.parent_path()));
    return gui::error(sys_error(err));
  }
  // From here a failure takes the half-made folder away again.
  auto failed = [&](std::string message) -> gui::Result<fs::path> {
    std::error_code ignored;
    fs::remove_all(target, ignored);
    return gui::error(std::move(message));
  };
  // --no-same-owner gives the files to the current user even when tar runs with rights to restore
  // other owners.
  auto unpacked = run("tar", {"-xzf", QString::fromStdString(package.string()), "--no-same-owner", "-C",
                              QString::fromStdString(target.string())});
  if (!unpacked) return failed(unpacked.error());
  // Both files must lie directly under the target, so a package that wraps everything in one more
  // folder is refused.
  if (!fs::is_regular_file(target / INSTALL_MARKER, ec) || !fs::is_regular_file(target / "bin" / "velto-md", ec))
    return failed(verify_failed("package"));
  // A program of another version than the manifest says would be offered again forever.
  auto version = program_version(target);
  if (!version || !same_version(*version, m.version)) {
    logging::warn(LOG_TARGET, "the package of " + m.version + " holds a program that reports " +
                                  (version ? *version : std::string("no version")));
    return failed(verify_failed("version"));
  }
  return target;
}

// The download into the fresh updates folder `dir`, its checks and the unpacking.
gui::Result<fs::path> fetch_into(const Manifest& m, const fs::path& dir, gui::StopToken stop) {
  const std::string name = package_name(m.version);
  std::error_code ec;
  struct stat st{};
  const fs::path part = dir / (name + ".part");
  // The folder was just created, so O_EXCL treats a file that is already there as an error instead
  // of writing into it.
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return gui::error(sys_error(errno));
  std::uint64_t written = 0;
  bool too_long = false;
  int write_error = 0;
  Transfer t;
  t.url = m.url;
  t.limit = std::chrono::seconds(900);
  // The sink judges the length against the manifest's size; this bound only has to lie above the
  // largest size a manifest may give.
  t.max_bytes = MAX_PACKAGE + 1;
  // Writes the chunks and returns false to end the transfer. The network layer then knows only
  // that it was stopped, so the cause is kept in too_long and write_error.
  t.sink = [&](std::string_view chunk) {
    if (stop.stop_requested()) return false;
    // Tested before writing, so the file does not outgrow the promised size: with 90 of 100 bytes
    // written, a chunk of 20 is refused whole.
    if (written + chunk.size() > m.size) {
      too_long = true;
      return false;
    }
    // write may take only part of a chunk, so it is repeated with the rest.
    while (!chunk.empty()) {
      ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        write_error = errno;
        return false;
      }
      chunk.remove_prefix(static_cast<size_t>(n));
      written += static_cast<std::uint64_t>(n);
    }
    return true;
  };
  auto got = network()(t, stop);
  ::close(fd);
  // The specific causes come before the transfer's own error, which in these cases would only say
  // that it was stopped.
  if (stop.stop_requested()) return gui::error("cancelled");
  if (too_long) return gui::error(verify_failed("size"));
  if (write_error) return gui::error(sys_error(write_error));
  if (!got) return gui::error(got.error());

  if (::lstat(part.c_str(), &st) != 0) return gui::error(sys_error(errno));
  // Catches a transfer that ended early without an error.
  if (static_cast<std::uint64_t>(st.st_size) != m.size) return gui::error(verify_failed("size"));
  auto key = public_key();
  if (!key) return gui::error(verify_failed("key"));
  // Nothing in the package is listed or unpacked before this has passed.
  if (!signed_file(part, m.signature, trusted_comment(m.version), *key)) return gui::error(verify_failed("signature"));
  const fs::path package = dir / name;
  // Under the name without ".part" the file is complete and verified.
  fs::rename(part, package, ec);
  if (ec) return gui::error(ec.message());
  auto target = unpack(m, package, dir);
  // The archive is no longer needed, whether or not unpacking worked.
  fs::remove(package, ec);  // a failure is ignored
  return target;
}

}  // namespace

gui::Result<fs::path> fetch_package(const Manifest& m, gui::StopToken stop) {
  // Each download starts with an empty folder, so parts of an earlier one cannot be mixed in or
  // resumed.
  const fs::path dir = updates_dir();
  std::error_code ec;
  // Wiped only when it is our own real folder: a link or another user's folder is refused.
  struct stat st{};
  if (::lstat(dir.c_str(), &st) == 0) {
    if (!own_folder(dir)) return gui::error(dir.string() + ": " + sys_error(EPERM));
    fs::remove_all(dir, ec);
    if (ec) return gui::error(ec.message());
  }
  fs::create_directories(dir.parent_path(), ec);
  if (ec) return gui::error(ec.message());
  // Made with mkdir and not create_directories so that it fails if something has appeared there
  // meanwhile, and so that only this user has access.
  if (::mkdir(dir.c_str(), 0700) != 0) return gui::error(sys_error(errno));
  // After a success the folder stays, because for a copy without an install folder the unpacked
  // program lies inside it.
  auto r = fetch_into(m, dir, stop);
  // What a failed, refused or cancelled download fetched is of no further use, and may be
  // large: the folder we made goes with it.
  if (!r) fs::remove_all(dir, ec);
  return r;
}

// Starts the download of the version on offer and does nothing in other states. The download runs
// in the background while the state shows Downloading; the completion turns it into Ready, Failed
// or Available again.
void download(gui::App& app) {
  if (!app.has_global<Updater>()) return;
  auto& u = app.global<Updater>();
  auto* avail = std::get_if<Available>(&u.state);
  if (!avail) return;
  // Copied, because `avail` points into u.state and is no longer valid once that is assigned
  // below.
  Manifest m = avail->manifest;
  // Said before a download that could never be installed.
  if (auto dir = install_dir(); dir && !can_write(dir->parent_path())) {
    logging::warn(LOG_TARGET, "download of " + m.version + " refused: cannot write to " + dir->parent_path().string());
    u.state = Failed{no_permission(dir->parent_path())};
    app.refresh_windows();
    return;
  }
  logging::info(LOG_TARGET, "download of " + m.version + " from " + m.url);
  // One flag shared by three parties: cancel_download sets it, the background work sees it through
  // its stop token, and the completion reads it to tell a cancellation from a failure.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  u.stop_download = stop;
  u.state = Downloading{m};
  app.refresh_windows();
  // Redraws the windows so that progress is read again; it ends by itself once the state is no
  // longer Downloading.
  app.interval(PROGRESS_TICK, [](gui::App& app) {
       if (!std::holds_alternative<Downloading>(state(app))) return false;
       app.refresh_windows();
       return true;
     })
      .detach();
  app.background<gui::Result<fs::path>>(
         [m, stop](gui::StopToken) { return fetch_package(m, gui::StopToken(stop)); },
         [m, stop](gui::Result<fs::path> r, gui::App& app) {
           if (!app.has_global<Updater>()) return;
           auto& u = app.global<Updater>();
           // Compared first, so the end of one download does not clear the flag of another.
           if (u.stop_download == stop) u.stop_download.reset();
           // Success is asked first: a cancellation that arrives after the work has finished still
           // ends in Ready. A cancelled download goes back to Available and can be started again.
           if (r) {
             logging::info(LOG_TARGET, "download of " + m.version + " verified, unpacked into " + r->string());
             u.state = Ready{m, *r};
           } else if (stop->load()) {
             logging::info(LOG_TARGET, "download of " + m.version + " cancelled");
             u.state = Available{m};
           } else {
             logging::warn(LOG_TARGET, "download of " + m.version + " failed: " + r.error());
             u.state = Failed{r.error()};
           }
           app.refresh_windows();
         })
      .detach();
}

void cancel_download(gui::App& app) {
  if (!app.has_global<Updater>()) return;
  auto& u = app.global<Updater>();
  // Only raises the flag. The state changes when the background work has noticed it and its
  // completion runs.
  if (!std::holds_alternative<Downloading>(u.state) || !u.stop_download) return;
  u.stop_download->store(true);
}

// ---- Install ----

std::string_view installer_script() {
  // Arguments: pid, install folder, new folder, old name, new version, then "--env"
  // NAME=VALUE pairs. The program has ended when its process is gone, a zombie, or its
  // number names a later process. The folders are exchanged in one step by the helper, so
  // the install path always holds a whole program (where the file system cannot exchange,
  // two renames). The new program removes the old folder after its first frame; if it ends
  // before that, the old folder goes back and is started, told so.
  return R"sh(pid=$1 app=$2 new=$3 old=$4 version=$5
shift 5
probe() {
  state= start=
  s=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
  s=${s##*) }
  set -- $s
  state=$1 start=${20}
}
probe
first=$start
while probe && [ -n "$state" ] && [ "$start" = "$first" ]; do
  case $state in Z|X|x) break ;; esac
  sleep 0.2
done
case "$old" in */.velto.md-old-*) ;; *) exit 1 ;; esac
[ "$old" != "$app" ] || exit 1
while [ "$#" -ge 2 ] && [ "$1" = --env ]; do export "$2"; shift 2; done
swap=$app/libexec/velto-md-swap
rc=2
[ -x "$swap" ] && { "$swap" "$new" "$app"; rc=$?; }
swapped=
if [ "$rc" = 0 ]; then
  swapped=1
  mv -- "$new" "$old" || old=$new
elif [ "$rc" = 2 ] && mv -- "$app" "$old"; then
  if mv -- "$new" "$app"; then swapped=1; else mv -- "$old" "$app"; fi
fi
if [ -n "$swapped" ]; then
  VELTO_MD_UPDATE_OLD=$old "$app/bin/velto-md" &
  wait "$!"
  [ -e "$old" ] || exit 0
  if [ -x "$old/libexec/velto-md-swap" ] && "$old/libexec/velto-md-swap" "$old" "$app"; then
    rm -rf -- "$old"
  else
    mv -- "$app" "$new" && mv -- "$old" "$app"
  fi
  export VELTO_MD_UPDATE_ROLLED_BACK="$version"
fi
exec "$app/bin/velto-md"
)sh";
}

// The argument list for /bin/sh. With -c, the word after the script becomes $0, which is what "sh"
// is for; the process number is then $1 and the version $5.
std::vector<std::string> installer_args(const fs::path& app_dir, const fs::path& new_dir, const fs::path& old_dir,
                                        long pid, std::string_view version) {
  std::vector<std::string> args{"-c",           std::string(installer_script()), "sh", std::to_string(pid),
                                app_dir.string(), new_dir.string(), old_dir.string(), std::string(version)};
  for (const char* name : {"VELTO_MD_HOME", "VELTO_MD_UPDATE_URL"}) {
    const char* v = std::getenv(name);
    // Handed over explicitly, so the restarted program uses the same settings. A value that is not
    // UTF-8 is left out, since it would not survive the conversion to QString.
    if (v && valid_utf8(v)) {
      args.push_back("--env");
      args.push_back(std::string(name) + "=" + v);
    }
  }
  return args;
}

// Starts the script detached, so it outlives this process, with its input and output closed off.
// Success means that the shell was started, not that the installation worked; the script still
// waits for this process to end.
gui::Result<void> start_installer(const fs::path& app_dir, const fs::path& new_dir, const fs::path& old_dir,
                                  std::string_view version) {
  QProcess p;
  p.setProgram("/bin/sh");
  QStringList args;
  for (const auto& a : installer_args(app_dir, new_dir, old_dir, ::getpid(), version))
    args << QString::fromStdString(a);
  p.setArguments(args);
  p.setStandardInputFile(QProcess::nullDevice());
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  if (!p.startDetached()) return gui::error(p.errorString().toStdString());
  return {};
}

void set_quit(std::function<void(gui::App&)> quit) {
  std::lock_guard l(g_hooks);
  g_quit = std::move(quit);
}

// Hands a Ready package to the installer script and then ends the program. Every refusal before
// that leaves the program running with the reason as its Failed state.
void install(gui::App& app) {
  if (!app.has_global<Updater>()) return;
  auto& u = app.global<Updater>();
  auto* ready = std::get_if<Ready>(&u.state);
  if (!ready) return;
  // A copy, since the state that `ready` points into is replaced both by a refusal and by
  // Installing.
  Ready r = *ready;
  auto refuse = [&](std::string message) {
    logging::warn(LOG_TARGET, "install of " + r.manifest.version + " refused: " + message);
    app.global<Updater>().state = Failed{std::move(message)};
    app.refresh_windows();
  };
  auto dir = install_dir();
  if (!dir) return refuse(localized("找不到正在运行的应用"));
  fs::path parent = dir->parent_path();
  if (parent.empty()) return refuse("parent");
  const std::string pid = std::to_string(::getpid());
  // Tested again although download did so, because the rights may have changed in between.
  if (!can_write(parent)) return refuse(no_permission(parent));
  // The script refuses an old folder whose name lacks this prefix, and remove_old_install
  // recognises the copy by the same name, so the three places must agree.
  if (auto started = start_installer(*dir, r.folder, parent / (".velto.md-old-" + pid), r.manifest.version); !started)
    return refuse(started.error());
  logging::info(LOG_TARGET, "installing " + r.manifest.version + " from " + r.folder.string() + " into " +
                                dir->string() + " once this process has ended");
  // Set before quitting: Installing counts as busy, so a check that ends meanwhile cannot replace
  // it.
  u.state = Installing{r.manifest};
  app.refresh_windows();
  std::function<void(gui::App&)> quit;
  {
    std::lock_guard l(g_hooks);
    quit = g_quit;
  }
  // Deferred, so this call returns to its caller before the program begins to shut down.
  app.defer([quit](gui::App& app) {
    if (quit) quit(app);
    else app.quit();
  });
}

namespace {

// ".velto.md-new-<pid>" and its kin: the pid, when the name is one of the updater's.
std::optional<long> updater_copy_pid(const std::string& name) {
  // What follows the prefix must be a positive number and nothing else: ".velto.md-old-123" gives
  // 123, while ".velto.md-old-12x" and ".velto.md-old-0" give nothing. The removal functions leave
  // such names alone.
  for (std::string_view prefix : {".velto.md-new-", ".velto.md-old-", ".velto.md-update-"}) {
    if (!name.starts_with(prefix)) continue;
    std::string_view digits = std::string_view(name).substr(prefix.size());
    long pid = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
    return pid;
  }
  return std::nullopt;
}

// Signal 0 is not delivered and only tests whether the process exists. EPERM means that it exists
// but belongs to someone else.
bool process_alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace

void remove_old_install() {
  // To be called once the new program has shown that it works: the script takes the old folder's
  // absence as the sign of success. If the folder is still there when the new program ends, the
  // script puts it back and starts it.
  const char* v = std::getenv("VELTO_MD_UPDATE_OLD");
  if (!v) return;
  // Copied before the variable is removed, since the pointer from getenv may not survive that.
  // Removing it keeps later child processes from inheriting it.
  fs::path old(v);
  ::unsetenv("VELTO_MD_UPDATE_OLD");
  // Only the old copy the installer made beside this install folder, never the folder itself.
  auto dir = install_dir();
  if (!dir || old.parent_path() != dir->parent_path() || old == *dir || !updater_copy_pid(old.filename().string()) ||
      !own_folder(old))
    return;
  std::error_code ec;
  fs::remove_all(old, ec);
  if (ec) logging::warn(LOG_TARGET, "could not remove " + old.string() + ": " + ec.message());
  else logging::info(LOG_TARGET, "update finished: " + std::string(base::version()) + " started, " + old.string() +
                                     " removed");
}

void remove_stale_copies() {
  auto dir = install_dir();
  if (!dir) return;
  std::error_code ec;
  // Clears leftovers of processes that ended in the middle of an update. An error while listing
  // ends the loop without a message; an error while removing is logged and the loop goes on.
  for (fs::directory_iterator it(dir->parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    auto pid = updater_copy_pid(p.filename().string());
    // Our own, or one a running copy is still making or installing.
    if (!pid || *pid == ::getpid() || process_alive(*pid) || p == *dir || !own_folder(p)) continue;
    std::error_code rm;
    fs::remove_all(p, rm);
    if (rm) logging::warn(LOG_TARGET, "could not remove the stale " + p.string() + ": " + rm.message());
    else logging::info(LOG_TARGET, "removed the stale " + p.string());
  }
}

}  // namespace update
