#pragma once
// The system audio player (Qt Multimedia) behind editor::file::player::Player. It lives in a
// library of its own so that only the program links Qt Multimedia.
namespace audio {

// Makes the editor's file blocks play through Qt Multimedia.
void install_system_player();

}  // namespace audio
