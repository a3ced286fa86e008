/*
 * Reads the server's archive settings into sets of group ids and builds the paths and JSON bodies
 * that change them. updateArchiveSetting() then sends one path and body as a PUT. Both group paths
 * share one id check, which throws before any request exists.
 */
#include "features/conversations/data/archive_settings.h"

#include <utility>

namespace trivalo::conversations {

namespace {

// Duplicates collapse and other types are passed over: ["a", 5, "a"] gives just "a".
QSet<QString> textsOf(const formatting::Json& array) {
    QSet<QString> texts;
    for (const formatting::Json& element : array) {
        if (element.is_string()) texts.insert(QString::fromStdString(element.get<std::string>()));
    }
    return texts;
}

// Checked before encoding, because percent-encoding leaves dots alone and ".." would still read as
// a step up the path.
QString checkedGroupSegment(const QString& groupId) {
    if (!network::isPathSegmentId(groupId)) throw formatting::ArgumentError(QStringLiteral("Invalid group id."));
    return network::pathSegment(groupId);
}

}  // namespace

ArchivePreferences ArchivePreferences::fromJson(const formatting::Json& body) {
    if (!body.is_object()) throw formatting::FormatException(archive_settings::unavailableText);
    const auto keep = body.find("keepArchived");
    const auto archived = body.find("archivedGroups");
    // A missing key fails just like one of the wrong type.
    if (keep == body.end() || !keep->is_boolean() || archived == body.end() || !archived->is_array()) {
        throw formatting::FormatException(archive_settings::unavailableText);
    }
    ArchivePreferences preferences;
    preferences.keepArchived = keep->get<bool>();
    preferences.archivedGroups = textsOf(*archived);
    const auto pinned = body.find("pinnedGroups");
    // Unlike the two required keys, a value of the wrong type here is treated as absent and leaves
    // the set empty.
    if (pinned != body.end() && pinned->is_array()) preferences.pinnedGroups = textsOf(*pinned);
    return preferences;
}

namespace archive_settings {

QString settingsPath() { return QStringLiteral("/api/v1/chat-archive-settings"); }

QString groupPath(const QString& groupId) {
    return settingsPath() + QStringLiteral("/group/") + checkedGroupSegment(groupId);
}

QString groupPinPath(const QString& groupId) {
    return settingsPath() + QStringLiteral("/group/") + checkedGroupSegment(groupId) + QStringLiteral("/pin");
}

formatting::Json keepArchivedBody(bool keepArchived) { return formatting::Json{{"keepArchived", keepArchived}}; }
formatting::Json groupArchivedBody(bool archived) { return formatting::Json{{"archived", archived}}; }
formatting::Json groupPinnedBody(bool pinned) { return formatting::Json{{"pinned", pinned}}; }

}  // namespace archive_settings

QCoro::Task<void> updateArchiveSetting(network::ApiClient& client, QString path, formatting::Json body,
                                       network::IsCurrent isCurrent) {
    // An empty check means there is no condition; it is tested first because calling an empty
    // std::function throws.
    if (isCurrent && !isCurrent()) co_return;
    network::ApiSendOperation<network::Json> operation =
        client.putWithDrain(std::move(path), std::move(isCurrent), std::move(body));
    const async::Future<network::ApiResponse<network::Json>> response = operation.response;
    // The reply's content is not used; awaiting it serves to wait for the end and to let a failure
    // throw to the caller.
    co_await response;
}

}  // namespace trivalo::conversations
