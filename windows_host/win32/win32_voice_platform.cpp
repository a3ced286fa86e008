/*
 * Gathers the Windows microphone, encoder and player factory into one platform value, each newly
 * made, so two calls never share an instance.
 */
#include "win32_voice_platform.h"

#include "media_foundation_encoding.h"
#include "media_player_factory.h"
#include "wave_in_microphone.h"

namespace trivalo::host::win32 {

voice::Session::Platform makeVoicePlatform() {
    voice::Session::Platform platform;
    platform.microphone = std::make_unique<WaveInMicrophone>();
    platform.encoding = std::make_unique<MediaFoundationEncoding>();
    platform.players = std::make_unique<MediaPlayerFactory>();
    return platform;
}

}  // namespace trivalo::host::win32
