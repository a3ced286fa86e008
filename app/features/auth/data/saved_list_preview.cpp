/*
 * Turns a snapshot of a user's list into a compact JSON record and back, and decides whether a
 * snapshot is usable at a given time. Decoding is strict: member sets, types, lengths and ranges
 * are checked, and one bad entry rejects the whole record. Encoding passes its own output through
 * the decoder, so both directions keep the same rules. A separate function condenses an
 * environment into a scope string.
 */
#include "features/auth/data/saved_list_preview.h"

#include "core/config/app_environment.h"
#include "core/config/app_runtime_mode.h"

#include <QSet>
#include <QUrl>

#include <limits>

namespace trivalo::auth {
namespace {

using formatting::FormatException;
using Json = nlohmann::ordered_json;

constexpr qsizetype maxTextLength = 65'536;
constexpr qsizetype maxFieldLength = 256;
constexpr qsizetype maxScopeLength = 4'096;
// The range an instant can take (±10^8 days around 1970); beyond it a time is not an instant.
constexpr int64_t maxEpochMs = 8'640'000'000'000'000;

bool isString(const Json& value) { return value.is_string(); }

std::optional<int64_t> integerOf(const Json& value) { return formatting::integerValue(value); }

QString textOf(const Json& value) { return QString::fromStdString(value.get<std::string>()); }

// The length counts UTF-16 units of the untrimmed text. Trimming serves only to refuse blank
// values, so " a " passes and keeps its spaces.
bool acceptableText(const Json& value, qsizetype maxLength) {
    if (!isString(value)) return false;
    const QString text = textOf(value);
    return text.size() <= maxLength && !text.trimmed().isEmpty();
}

QDateTime utcFromMs(int64_t ms, const QString& error) {
    if (ms > maxEpochMs || ms < -maxEpochMs) throw FormatException(error);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    if (!time.isValid()) throw FormatException(error);
    return time;
}

}  // namespace

Json LocalListEntry::toJson() const {
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["title"] = title.toStdString();
    json["group"] = group;
    return json;
}

LocalListEntry LocalListEntry::parse(const Json& value) {
    const QString& error = local_list_errors::invalidEntry;
    // Exactly three members, together with the three lookups below, leave no room for an unknown
    // one.
    if (!value.is_object() || value.size() != 3) throw FormatException(error);
    const auto id = value.find("id");
    const auto title = value.find("title");
    const auto group = value.find("group");
    if (id == value.end() || title == value.end() || group == value.end()) throw FormatException(error);
    if (!acceptableText(*id, maxFieldLength) || !acceptableText(*title, maxFieldLength) || !group->is_boolean()) {
        throw FormatException(error);
    }
    return {textOf(*id), textOf(*title), group->get<bool>()};
}

// Usable from the later of verifiedAt and seenAt, inclusive, until just before verifiedAt +
// lifetimeMs. With verifiedAt 1000, seenAt 5000 and an assumed lifetime of 10000, the times 5000
// to 10999 pass. A clock set back before the last observation therefore fails.
bool LocalListSnapshot::validAt(const QDateTime& time) const {
    if (!time.isValid() || !verifiedAt.isValid() || !seenAt.isValid()) return false;
    const qint64 at = time.toMSecsSinceEpoch();
    const qint64 verified = verifiedAt.toMSecsSinceEpoch();
    return at >= verified && at >= seenAt.toMSecsSinceEpoch() && at < verified + lifetimeMs;
}

// Only seenAt moves, so observing a snapshot does not prolong its life. The time is not checked
// here, but one before verifiedAt makes a later encode throw.
LocalListSnapshot LocalListSnapshot::observedAt(const QDateTime& time) const {
    LocalListSnapshot copy = *this;
    copy.seenAt = time.toUTC();
    return copy;
}

// Throws FormatException for a snapshot that breaks a decoding rule, such as a generation of 0, a
// blank title or two entries with one id.
QString LocalListSnapshot::encode() const {
    Json json = Json::object();
    json["schema"] = 1;
    json["scope"] = scope.toStdString();
    json["user"] = user.toStdString();
    json["generation"] = generation;
    json["verifiedAt"] = static_cast<int64_t>(verifiedAt.toMSecsSinceEpoch());
    json["seenAt"] = static_cast<int64_t>(seenAt.toMSecsSinceEpoch());
    json["truncated"] = truncated;
    Json list = Json::array();
    for (const LocalListEntry& entry : entries) list.push_back(entry.toJson());
    json["entries"] = std::move(list);
    const QString text = QString::fromStdString(json.dump());
    // A record that would not read back must never be stored.
    (void)decode(text);
    return text;
}

LocalListSnapshot LocalListSnapshot::decode(const QString& text) {
    // The cheap count of UTF-16 units comes first and spares converting an oversized text. The
    // byte count then catches texts such as 40,000 "é", which are 40,000 units but 80,000 bytes.
    if (text.size() > maxTextLength || text.toUtf8().size() > maxTextLength) {
        throw FormatException(local_list_errors::tooLarge);
    }
    const QString& error = local_list_errors::invalidSnapshot;
    std::optional<Json> parsed = formatting::parseJson(text.toStdString());
    if (!parsed) throw FormatException(error);
    Json& json = *parsed;
    if (!json.is_object() || json.size() != 8) throw FormatException(error);
    // Eight members with all eight names present means no unknown member. This must precede the
    // lookups below, because operator[] on a non-const object would insert a missing key as null.
    for (const char* key : {"schema", "scope", "user", "generation", "verifiedAt", "seenAt", "truncated", "entries"}) {
        if (!json.contains(key)) throw FormatException(error);
    }
    const std::optional<int64_t> schema = integerOf(json["schema"]);
    const std::optional<int64_t> generation = integerOf(json["generation"]);
    const std::optional<int64_t> verifiedAt = integerOf(json["verifiedAt"]);
    const std::optional<int64_t> seenAt = integerOf(json["seenAt"]);
    // An empty optional compares unequal to 1, so a schema that is not an integer fails too. The
    // other optionals are tested before they are dereferenced, so the order counts. seenAt may
    // equal verifiedAt but not precede it.
    if (schema != 1 || !acceptableText(json["scope"], maxScopeLength) || !acceptableText(json["user"], maxFieldLength) ||
        !generation || *generation <= 0 || !verifiedAt || *verifiedAt <= 0 || !seenAt || *seenAt < *verifiedAt ||
        !json["truncated"].is_boolean() || !json["entries"].is_array() || json["entries"].size() > maxEntries) {
        throw FormatException(error);
    }
    std::vector<LocalListEntry> entries;
    entries.reserve(json["entries"].size());
    for (const Json& item : json["entries"]) entries.push_back(LocalListEntry::parse(item));
    QSet<QString> ids;
    for (const LocalListEntry& entry : entries) {
        // Ids compare exactly as stored, so "a" and "A" are two entries.
        if (ids.contains(entry.id)) throw FormatException(local_list_errors::duplicateEntry);
        ids.insert(entry.id);
    }
    LocalListSnapshot snapshot;
    snapshot.scope = textOf(json["scope"]);
    snapshot.user = textOf(json["user"]);
    snapshot.generation = *generation;
    // The checks above bound the times only from below; this conversion refuses those past
    // maxEpochMs.
    snapshot.verifiedAt = utcFromMs(*verifiedAt, error);
    snapshot.seenAt = utcFromMs(*seenAt, error);
    snapshot.truncated = json["truncated"].get<bool>();
    snapshot.entries = std::move(entries);
    return snapshot;
}

namespace {
// Resolves dot segments, so the paths /api/./v1 and /api/v1 come out the same, while a trailing
// slash still makes a difference.
QString normalisedUrl(const QUrl& url) {
    return url.adjusted(QUrl::NormalizePathSegments).toString();
}
}  // namespace

// The quoting of a JSON array keeps the four parts apart whatever characters they hold. Their
// order and types are part of the result: changing either gives the same environment a different
// scope.
QString localListScope(const config::AppEnvironment& environment) {
    Json scope = Json::array();
    scope.push_back(config::toWire(environment.mode).toStdString());
    scope.push_back(environment.useRemoteApi);
    scope.push_back(normalisedUrl(environment.apiBaseUrl).toStdString());
    scope.push_back(normalisedUrl(environment.wsUrl).toStdString());
    return QString::fromStdString(scope.dump());
}

}  // namespace trivalo::auth
