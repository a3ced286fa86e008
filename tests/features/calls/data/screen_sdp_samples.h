#pragma once

#include <QString>

namespace trivalo::calls::testing {

// A bundled one-section video description with the given direction line and mid.
inline QString screenSdp(const char* direction, const char* mid = "0") {
    return QStringLiteral("v=0\r\na=group:BUNDLE %2\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:%2\r\na=%1\r\na=rtcp-mux\r\n")
        .arg(QLatin1String(direction), QLatin1String(mid));
}

// Video then system audio, bundled.
inline QString screenSdpWithAudio(const char* direction) {
    return QStringLiteral("v=0\r\na=group:BUNDLE 0 1\r\n"
                          "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:0\r\na=%1\r\na=rtcp-mux\r\n"
                          "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:1\r\na=%1\r\na=rtcp-mux\r\n")
        .arg(QLatin1String(direction));
}

}  // namespace trivalo::calls::testing
