/*
 * Sends the map requests and turns their JSON answers into image bytes, an address or a yes/no.
 * Each request coroutine awaits the API client and passes the data to its read function, whose
 * exception then reaches the awaiting caller. The read functions need no network and share the
 * same object and provider checks.
 */
#include "features/conversations/application/chat_map_lookups.h"

#include "base/json_reading.h"

#include <utility>

namespace trivalo::conversations {

namespace {

using network::Json;

const QString previewPath = QStringLiteral("/api/v1/maps/preview");
const QString placePath = QStringLiteral("/api/v1/maps/place");
const QString configPath = QStringLiteral("/api/v1/maps/config");

// Case matters, and a missing or non-text provider is simply false; each reader decides whether
// that is an error.
bool namesGoogle(const Json& answer) {
    const auto provider = answer.find("provider");
    return provider != answer.end() && provider->is_string() && provider->get<std::string>() == "google";
}

Json pointBody(const ChatMapPoint& point) { return Json{{"latitude", point.latitude()}, {"longitude", point.longitude()}}; }

void requireObject(const Json& answer) {
    if (!answer.is_object()) throw formatting::FormatException(QStringLiteral("Invalid map response."));
}

}  // namespace

QByteArray readChatMapPreview(const Json& answer) {
    requireObject(answer);
    if (!namesGoogle(answer)) throw formatting::FormatException(QStringLiteral("Invalid map preview provider."));
    const auto image = answer.find("image");
    if (image == answer.end() || !image->is_string()) {
        throw formatting::FormatException(QStringLiteral("Invalid map preview image."));
    }
    const QString text = QString::fromStdString(image->get<std::string>());
    // Four base64 characters carry three bytes, so a text at the limit of 1,048,576 characters
    // decodes to at most 786,432 bytes.
    if (text.size() > chatMapPreviewMaxCharacters) {
        throw formatting::FormatException(QStringLiteral("Invalid map preview image."));
    }
    // Strict decoding fails on an invalid character instead of skipping it; an empty text decodes
    // without error, so emptiness is tested separately below.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns any character beyond Latin-1 into "?", which the strict decoder refuses.
    if (!decoded || decoded.decoded.isEmpty()) {
        throw formatting::FormatException(QStringLiteral("Invalid map preview image."));
    }
    return std::move(decoded.decoded);
}

std::optional<QString> readChatMapAddress(const Json& answer) {
    requireObject(answer);
    // A different provider means no address to show, not an error, whereas readChatMapPreview
    // throws in the same case.
    if (!namesGoogle(answer)) return std::nullopt;
    const auto address = answer.find("address");
    if (address == answer.end() || !address->is_string()) return std::nullopt;
    QString text = QString::fromStdString(address->get<std::string>());
    // Trimming serves the blank test alone: "   " gives none, while " Main St " is returned with
    // its spaces.
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text;
}

bool readChatMapGoogle(const Json& answer) {
    requireObject(answer);
    return namesGoogle(answer);
}

// `api` is taken by value, so the coroutine keeps the client alive across the wait although the
// call itself receives a plain reference.
QCoro::Task<QByteArray> requestChatMapPreview(std::shared_ptr<network::ApiClient> api, network::IsCurrent isCurrent,
                                              ChatMapPoint point, bool dark) {
    Json body = pointBody(point);
    body["dark"] = dark;
    QCoro::Task<network::ApiResponse<Json>> sent =
        network::postForCurrentSession(*api, previewPath, std::move(isCurrent), std::move(body));
    const network::ApiResponse<Json> answer = co_await std::move(sent);
    co_return readChatMapPreview(answer.data);
}

QCoro::Task<std::optional<QString>> requestChatMapAddress(std::shared_ptr<network::ApiClient> api,
                                                          network::IsCurrent isCurrent, ChatMapPoint point) {
    QCoro::Task<network::ApiResponse<Json>> sent =
        network::postForCurrentSession(*api, placePath, std::move(isCurrent), pointBody(point));
    const network::ApiResponse<Json> answer = co_await std::move(sent);
    co_return readChatMapAddress(answer.data);
}

QCoro::Task<bool> requestChatMapGoogle(std::shared_ptr<network::ApiClient> api) {
    QCoro::Task<network::ApiResponse<Json>> sent = api->get(configPath);
    const network::ApiResponse<Json> answer = co_await std::move(sent);
    co_return readChatMapGoogle(answer.data);
}

}  // namespace trivalo::conversations
