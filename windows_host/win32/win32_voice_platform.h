#pragma once

#include "voice/session.h"

namespace trivalo::host::win32 {

// The recording session's Windows side: wave-in capture, Media Foundation encoding and the
// simple player for previews. Built on the main window's thread, where the session runs.
voice::Session::Platform makeVoicePlatform();

}  // namespace trivalo::host::win32
