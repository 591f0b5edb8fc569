#pragma once
// The self-updater: one application-wide record of where the update stands, the manifest of
// the newest release and its check, the signed download into a private folder, and the
// installer script that swaps the install folder and starts the program again.
//
// A release is the install folder (bin/velto-md, its data and the marker "velto-md.install")
// packed with tar and gzip, signed with minisign. The signature against the built-in key is
// what we trust; the network is only a carrier and is replaceable (tests, see set_network).
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui.h"
#include "result.h"

namespace update {

inline constexpr std::string_view PLATFORM = "linux-x86_64";
inline constexpr std::string_view DEFAULT_BASE = "https://updates.velto.md/latest";
inline constexpr std::uint64_t MAX_PACKAGE = 1'073'741'824;  // 1 GiB
inline constexpr std::uint64_t MAX_MANIFEST = 64 * 1024;
inline constexpr std::chrono::seconds FIRST_CHECK{10};
inline constexpr std::chrono::seconds CHECK_INTERVAL{43'200};
inline constexpr std::chrono::seconds STALE_AFTER{3'600};
inline constexpr std::chrono::milliseconds PROGRESS_TICK{300};
inline constexpr std::string_view INSTALL_MARKER = "velto-md.install";

struct Manifest {
  std::string version;
  std::string url;
  std::uint64_t size = 0;
  std::string signature;
  bool operator==(const Manifest&) const = default;
};

// Where the update process stands.
struct Idle {};
struct Unsupported {};
struct Checking {};
struct UpToDate {};
struct Available { Manifest manifest; };
struct Downloading { Manifest manifest; };
struct Ready { Manifest manifest; std::filesystem::path folder; };
struct Installing { Manifest manifest; };
struct Failed { std::string message; };
using State = std::variant<Idle, Unsupported, Checking, UpToDate, Available, Downloading, Ready, Installing, Failed>;

// The application-wide record (a gui global).
struct Updater {
  std::optional<std::string> announced;  // the version a silent check last announced
  State state = Idle{};
  std::optional<gui::Instant> last_check;  // when the last silent check started
  std::shared_ptr<std::atomic<bool>> stop_download;  // set to cancel the download under way
};

// ---- Versions and the manifest ----

// Dot-separated decimal pieces, each fitting in 64 bits, an optional leading "+".
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view v);
// True when `candidate` is later than `current`; false when either does not read.
bool newer(std::string_view candidate, std::string_view current);
// Both read and neither is later ("1.2" and "1.2.0" are the same version).
bool same_version(std::string_view a, std::string_view b);

// "velto-md-{version}-linux-x86_64.tar.gz".
std::string package_name(std::string_view version);
// The trusted comment the signing side writes: "velto-md {version} linux-x86_64".
std::string trusted_comment(std::string_view version);

// The JSON body as a manifest: an object with the four keys once each (others skipped), or
// an array of the four values. The error is the reader's description.
gui::Result<Manifest> read_manifest(std::string_view body);
// The key of the first field that fails ("version", "url", "size", "signature"), if any.
std::optional<std::string> invalid_field(const Manifest& m);

// VELTO_MD_UPDATE_URL when set, valid UTF-8 and not empty.
std::optional<std::string> override_url();
// The manifest's address: the base (override without its trailing "/", or the default),
// "/update-", the platform and ".json".
std::string manifest_url(const std::optional<std::string>& override);

// ---- Signatures (minisign, Ed25519 over the BLAKE2b-512 of the file) ----

struct PublicKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
};
struct Signature {
  std::array<unsigned char, 2> algorithm{};  // "ED" (hashed); the legacy "Ed" is read but refused
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> sig{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_sig{};
};

// The built-in key text: the build setting VELTO_UPDATE_PUBLIC_KEY, never replaced at run time.
std::string_view builtin_key_text();
// Tests only: another key in place of the built-in one (nothing read at run time does this).
void set_key_for_tests(std::optional<std::string> text);
// Minisign public-key text (comment line and base64 line) or a bare base64 key.
std::optional<PublicKey> read_public_key(std::string_view text);
// builtin_key_text() read; none when it does not read (the updater is then Unsupported).
std::optional<PublicKey> public_key();
std::optional<Signature> read_signature(std::string_view text);
// Streams the file once: the key id, the hashed signature, the trusted comment and the global
// signature must all hold.
bool signed_file(const std::filesystem::path& file, std::string_view signature, std::string_view expected_comment,
                 const PublicKey& key);

// ---- The network ----

// One GET. `sink` receives the body as it arrives and returns false to stop (then the
// transfer fails). https only, for the request and every redirect. It ends when nothing
// arrives for `stall` or it is not done in `limit`. A failure is the message to show: a
// server that answered and then stalled or ran out of time says so in those words, every
// other failure is unreachable(detail).
struct Transfer {
  std::string url;
  std::chrono::seconds limit{20};
  std::chrono::milliseconds stall{15'000};
  std::uint64_t max_bytes = MAX_MANIFEST;
  std::function<bool(std::string_view)> sink;
};
using Network = std::function<gui::Result<void>(const Transfer&, gui::StopToken)>;
// "Could not reach the update server: " and the detail, in the interface language.
std::string unreachable(std::string_view detail);
// The program's client (Qt Network on the calling worker thread).
gui::Result<void> qt_get(const Transfer& t, gui::StopToken stop);
// Replaces the client for the checks and downloads that start afterwards; empty restores it.
void set_network(Network network);
// Trusts this PEM certificate besides the system's (tests with a loopback server).
void set_extra_ca(std::string pem);

// ---- Where the program lives ----

// The install folder: the parent of the running executable's "bin" folder when the marker
// lies in it. Tests replace the executable's path.
std::optional<std::filesystem::path> install_dir();
void set_executable_for_tests(std::optional<std::filesystem::path> exe);
// $XDG_CACHE_HOME (else ~/.cache)/com.norvane.veltomd/updates; not created here.
std::filesystem::path updates_dir();
// The advice when the folder holding the install cannot be written.
std::string no_permission(const std::filesystem::path& folder);
// The version the program of an install folder reports (`bin/velto-md --version`); none when
// it does not run or says nothing that reads as a version.
std::optional<std::string> program_version(const std::filesystem::path& folder);

// ---- The check ----

// The outcome of the background part of a check: nothing newer, a manifest, or an error
// (Unsupported, or a message).
struct NotNewer {};
using CheckResult = std::variant<NotNewer, Manifest, Unsupported, std::string>;
CheckResult check_task(gui::StopToken stop);

// The record's state; Idle without a record.
State state(gui::App& app);
// Replaces the state (making the record when there is none) and redraws every window.
void set_state(gui::App& app, State s);
// Installs the record in its initial state and starts the schedule: a silent check after
// 10 s, then every 12 hours while automatic checks are on.
void init(gui::App& app);
void check(bool manual, gui::App& app);
void check_if_stale(gui::App& app);
// The announcement toast, in the active window (else the first); shown through the hook.
void announce(const std::string& version, gui::App& app);
std::string announcement(std::string_view version);
// The workspace shows a toast in a window of it; until it registers, announcements go nowhere.
using Announcer = std::function<void(gui::AnyWindowHandle, const std::string& text, gui::App&)>;
void set_announcer(Announcer a);

// ---- Download ----

// In Available: refuses at once (Failed with the advice) when the install folder's folder
// cannot be written, else fetches in the background.
void download(gui::App& app);
// While Downloading: stops the transfer; the state goes back to Available.
void cancel_download(gui::App& app);
// Received bytes of the partial file over the size, capped at 1; 0 when it is not there.
float progress(const Manifest& m);
// Replaces where progress() takes the received byte count from (tests of the controls);
// empty restores the partial file.
void set_downloaded_source(std::function<std::uint64_t(const Manifest&)> source);
// The background work: wipe and make the updates folder, fetch into ".part", check size and
// signature, unpack beside the install folder and check that its program is the manifest's
// version. The folder of the new version, or a message; a failure, a refusal or a cancel
// leaves neither the partial file nor the package behind.
gui::Result<std::filesystem::path> fetch_package(const Manifest& m, gui::StopToken stop);

// ---- Install ----

// In Ready: the write probe, the installer script, then Installing and the quit.
void install(gui::App& app);
// The helper, in an install folder, that exchanges two folders in one step (the installer
// script names it too).
inline constexpr std::string_view SWAP_HELPER = "libexec/velto-md-swap";
// The script that waits for the pid to end, swaps the folders and starts the program again.
std::string_view installer_script();
// /bin/sh's arguments for it: the script, our pid, the three folders, the new version, the
// passed variables.
std::vector<std::string> installer_args(const std::filesystem::path& app_dir, const std::filesystem::path& new_dir,
                                        const std::filesystem::path& old_dir, long pid, std::string_view version);
// Starts /bin/sh with the script; the arguments as the script reads them.
gui::Result<void> start_installer(const std::filesystem::path& app_dir, const std::filesystem::path& new_dir,
                                  const std::filesystem::path& old_dir, std::string_view version);
// The folder left by the installer, removed by the new program after its first frame.
void remove_old_install();
// Copies the updater left beside the install folder (".velto.md-new-<pid>", "-old-", the write
// probe "-update-") whose process has ended: an unpacked release never installed, an
// installation or a rollback killed half-way. Run after the first frame, so a rollback is over.
void remove_stale_copies();
// The text shown after the installer put the old program back because the new one ended
// before its first frame; `new_version` is the version that did not start.
std::string rollback_notice(std::string_view new_version);
// That version, kept beside the updates folder so that no later start offers it again; a
// check forgets it once it finds a newer one. None when nothing is kept.
std::filesystem::path rolled_back_file();
std::optional<std::string> rolled_back_version();
// What quits the program once Installing is set; gui's quit until the workspace replaces it.
void set_quit(std::function<void(gui::App&)> quit);

}  // namespace update
