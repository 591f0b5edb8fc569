/*
 * Plays the audio of file blocks through Qt Multimedia: install_system_player registers an opener
 * that builds a QtPlayer on each call and hands it out as a shared Player. Controls pass straight
 * through to QMediaPlayer, and the getters read its state on demand, so nothing is cached here.
 * The changed callback carries no data, so a listener has to ask the getters what is new.
 */
#include "system_player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <memory>

#include "editor/media/file_ui.h"

namespace audio {

namespace {

using editor::file::player::Player;

class QtPlayer final : public Player {
 public:
  QtPlayer(const std::filesystem::path& path, std::function<void()> changed) {
    player_.setAudioOutput(&output_);
    // Calling an empty std::function throws, so without a callback nothing is connected.
    if (changed) {
      // Queued: the editor may be in the middle of drawing when the player reports.
      auto report = [changed] { changed(); };
      QObject::connect(&player_, &QMediaPlayer::errorOccurred, &player_, report, Qt::QueuedConnection);
      QObject::connect(&player_, &QMediaPlayer::mediaStatusChanged, &player_, report, Qt::QueuedConnection);
      QObject::connect(&player_, &QMediaPlayer::playbackStateChanged, &player_, report, Qt::QueuedConnection);
      QObject::connect(&player_, &QMediaPlayer::durationChanged, &player_, report, Qt::QueuedConnection);
    }
    player_.setSource(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  }
  ~QtPlayer() override { player_.stop(); }

  bool failed() const override {
    return player_.error() != QMediaPlayer::NoError || player_.mediaStatus() == QMediaPlayer::InvalidMedia;
  }
  // Qt counts milliseconds, this interface seconds: position 1500 gives 1.5.
  double time() const override { return double(player_.position()) / 1000.0; }
  double duration() const override { return double(player_.duration()) / 1000.0; }
  bool playing() const override { return player_.playbackState() == QMediaPlayer::PlayingState; }
  void play() override { player_.play(); }
  void pause() override { player_.pause(); }
  void seek(double seconds) override { player_.setPosition(qint64(seconds * 1000.0)); }
  void set_volume(float volume) override { output_.setVolume(volume); }

 private:
  // Declared before player_ so that it is destroyed after it; the player holds a pointer to this
  // output.
  QAudioOutput output_;
  QMediaPlayer player_;
};

}  // namespace

void install_system_player() {
  editor::file::player::set_opener([](const std::filesystem::path& path, std::function<void()> changed) {
    return std::shared_ptr<Player>(std::make_shared<QtPlayer>(path, std::move(changed)));
  });
}

}  // namespace audio
