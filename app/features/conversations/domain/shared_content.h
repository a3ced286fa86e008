#pragma once

#include "base/exception.h"
#include "base/instant.h"
#include "base/json_reading.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The records of a conversation's shared-content list (photos, videos, audio files, documents).
namespace trivalo::conversations {

enum class SharedContentKind { media, document };

// What the server is asked to return.
enum class SharedContentFilter { all, media, document };

QString toWire(SharedContentFilter filter);
std::optional<SharedContentFilter> sharedContentFilterFromWire(const QString& wire);

struct SharedContentSender {
    QString userId;
    QString displayName;

    static SharedContentSender fromJson(const formatting::Json& json);
    formatting::Json toJson() const;
    friend bool operator==(const SharedContentSender&, const SharedContentSender&) = default;
};

struct SharedContentItem {
    QString attachmentId;
    QString messageId;
    SharedContentKind kind = SharedContentKind::document;
    QString mimeType;
    std::optional<QString> fileName;
    std::int64_t size = 0;
    formatting::Instant createdAt;
    SharedContentSender sender;

    static SharedContentItem fromJson(const formatting::Json& json);
    // Writes the kind as the MIME type's family ("image", "video", "audio") or "document".
    formatting::Json toJson() const;
    friend bool operator==(const SharedContentItem&, const SharedContentItem&) = default;
};

struct SharedContentPage {
    QList<SharedContentItem> items;
    std::optional<QString> nextCursor;
    bool hasMore = false;

    static SharedContentPage fromJson(const formatting::Json& json);
    formatting::Json toJson() const;
};

// No signed-in session is bound, or the session changed while a page was being fetched.
class SharedContentSessionChangedException : public Exception {
public:
    SharedContentSessionChangedException() : Exception(QStringLiteral("SharedContentSessionChangedException")) {}
};

// The strict date form of shared-content items: "YYYY-MM-DDThh:mm:ss", an optional fraction and a
// zone ("Z" or "±hh:mm"), with every field in its calendar range. Returned in UTC.
std::optional<formatting::Instant> parseSharedContentDate(const QString& text);

}  // namespace trivalo::conversations
