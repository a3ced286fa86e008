#pragma once

#include "core/network/api_client.h"
#include "features/conversations/domain/chat_map_point.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace trivalo::conversations {

// The longest base64 text of a static preview we decode: a bigger answer is refused before any
// decoding, so a hostile or broken server cannot make the app allocate at will.
inline constexpr qsizetype chatMapPreviewMaxCharacters = 1'048'576;

// The image bytes of a static preview answer: an object whose "provider" is exactly "google" and
// whose "image" is a text of at most chatMapPreviewMaxCharacters in standard base64. Anything
// else throws formatting::FormatException.
QByteArray readChatMapPreview(const network::Json& answer);

// The address of a place answer, when it is one to show: "provider" exactly "google" and an
// "address" text that is not blank (kept as received). None otherwise; throws
// formatting::FormatException only when the answer is not an object.
std::optional<QString> readChatMapAddress(const network::Json& answer);

// Whether a configuration answer names Google as the provider of the map services; throws
// formatting::FormatException when the answer is not an object.
bool readChatMapGoogle(const network::Json& answer);

// POST "/api/v1/maps/preview" for `point`, as a write bound to `isCurrent`; the image bytes.
QCoro::Task<QByteArray> requestChatMapPreview(std::shared_ptr<network::ApiClient> api, network::IsCurrent isCurrent,
                                              ChatMapPoint point, bool dark);

// POST "/api/v1/maps/place" for `point`, as a write bound to `isCurrent`; the address to show.
QCoro::Task<std::optional<QString>> requestChatMapAddress(std::shared_ptr<network::ApiClient> api,
                                                          network::IsCurrent isCurrent, ChatMapPoint point);

// GET "/api/v1/maps/config"; whether the server's map services use Google.
QCoro::Task<bool> requestChatMapGoogle(std::shared_ptr<network::ApiClient> api);

}  // namespace trivalo::conversations
