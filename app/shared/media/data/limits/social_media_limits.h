#pragma once

#include "base/json_reading.h"
#include "core/async/completer.h"
#include "core/state/provider.h"

#include <cstdint>

namespace trivalo::media {

// The largest photo and video the server takes for a status post and for a community post, in
// bytes. Each is a whole number of MiB from 1 MiB to 1 GiB, since the composers show it in MB.
struct SocialMediaLimits {
    std::int64_t statusPhotoBytes = 0;
    std::int64_t statusVideoBytes = 0;
    std::int64_t communityPhotoBytes = 0;
    std::int64_t communityVideoBytes = 0;

    // The server's answer {"data": {…the four sizes…}}; FormatException "Limite de mídia inválido."
    // when a size is missing, not an integer or outside the rule.
    static SocialMediaLimits fromJson(const formatting::Json& answer);

    bool operator==(const SocialMediaLimits&) const = default;
};

// The limits of the signed-in session, read once per session from GET /api/v1/media/limits; the
// next reader after the last one let go asks again. Fails with the client's ApiException or the
// answer's FormatException.
extern const state::Provider<async::Future<SocialMediaLimits>> socialMediaLimitsProvider;

}  // namespace trivalo::media
