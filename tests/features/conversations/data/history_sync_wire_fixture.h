/*
 * Each helper returns a finished value built from its arguments and the constants, with no shared
 * state. An integer n runs through the whole chain: oid(n) and at(n) give a message its id and
 * time, messageJson(n) puts them in an object, and projectionJson gathers such objects and ends
 * with a cursor made from the last one. Ids, times and cursor therefore agree by construction, and
 * a test breaks one rule by changing a single field of the result.
 */
#pragma once

// Builders of history-sync answers for tests: canonical cursors and small but complete pages
// that the parsers accept, so each case can break exactly one rule.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace trivalo::conversations::testing {

using WireJson = nlohmann::ordered_json;

// These object ids have the same 24-digit form as oid(). oid(n) of a small n starts with zeros, so
// it cannot equal one of them. userC repeats d because c is already used by conversationC, and the
// two stay distinct.
inline const std::string userA = "aaaaaaaaaaaaaaaaaaaaaaaa";
inline const std::string userB = "bbbbbbbbbbbbbbbbbbbbbbbb";
inline const std::string userC = "dddddddddddddddddddddddd";
inline const std::string conversationC = "cccccccccccccccccccccccc";
inline const std::string epochOne = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string epochTwo = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The n-th object id: 24 lowercase hexadecimal digits.
inline std::string oid(int n) { return QStringLiteral("%1").arg(n, 24, 16, QLatin1Char('0')).toStdString(); }

// Encodes with - and _ in place of + and /, and drops the padding: "a" becomes YQ, not YQ==.
inline std::string base64url(const std::string& text) {
    return QByteArray::fromStdString(text)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        .toStdString();
}

inline std::string feedCursor(std::int64_t revision, const std::string& epoch = epochOne,
                              const std::string& user = userA) {
    // The text is joined by hand, which fixes the key order and leaves no spaces. Arguments are
    // not escaped, so a quote or backslash in one would break the JSON. The revision is written as
    // a bare number.
    return base64url(R"({"version":1,"userId":")" + user + R"(","epoch":")" + epoch +
                     R"(","revision":)" + std::to_string(revision) + "}");
}

inline std::string catalogCursor(const std::string& conversationId, const std::string& epoch = epochOne,
                                 const std::string& user = userA) {
    // Here epoch stands before conversationId, while projectionCursor has them the other way
    // round. Reordering keys changes the encoded string even though the JSON means the same.
    return base64url(R"({"version":1,"userId":")" + user + R"(","epoch":")" + epoch +
                     R"(","conversationId":")" + conversationId + R"("})");
}

inline std::string projectionCursor(const std::string& createdAt, const std::string& messageId,
                                    const std::string& conversationId = conversationC,
                                    const std::string& epoch = epochOne, const std::string& user = userA) {
    // The position is the pair of createdAt and messageId, so both must come from the same
    // message.
    return base64url(R"({"version":1,"userId":")" + user + R"(","conversationId":")" + conversationId +
                     R"(","epoch":")" + epoch + R"(","createdAt":")" + createdAt + R"(","messageId":")" +
                     messageId + R"("})");
}

// "2026-03-01T10:00:0N.000Z": messages built with increasing n are in order.
inline std::string at(int second) {
    // at(75) gives 10:01:15. The hour is fixed, so only 0 to 3599 give a valid time; 3600 would
    // write minute 60.
    return QStringLiteral("2026-03-01T10:%1:%2.000Z")
        .arg(second / 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'))
        .toStdString();
}

// A plain text message: exactly the required keys, in the form the message model writes.
inline WireJson messageJson(int n, const std::string& sender = userB,
                            const std::string& conversationId = conversationC) {
    // The ordered JSON type keeps the keys in the order listed here.
    return WireJson{{"id", oid(n)},
                    {"clientId", "client-" + std::to_string(n)},
                    {"conversationId", conversationId},
                    {"senderId", sender},
                    {"content", "message " + std::to_string(n)},
                    {"createdAt", at(n)},
                    {"deliveredTo", WireJson::array()},
                    {"readBy", WireJson::array()},
                    {"reactions", WireJson::array()},
                    {"attachments", WireJson::array()}};
}

inline WireJson member(const std::string& id, const std::string& name) {
    return WireJson{{"id", id}, {"name", name}, {"avatarUrl", nullptr}};
}

inline WireJson directConversation(const WireJson& lastMessage) {
    // lastMessage may be a null value for a conversation without messages. The times at(0) and
    // at(50) enclose messages numbered 0 to 50.
    return WireJson{{"id", conversationC},
                    {"type", "direct"},
                    {"title", "Bruna"},
                    {"members", {member(userA, "Ana"), member(userB, "Bruna")}},
                    {"lastMessage", lastMessage},
                    {"updatedAt", at(50)},
                    {"description", nullptr},
                    {"avatarUrl", nullptr},
                    {"createdByUserId", nullptr},
                    {"memberCount", nullptr},
                    {"currentUserRole", nullptr},
                    {"createdAt", at(0)},
                    {"unreadCount", 2}};
}

inline WireJson emptyVisibility() {
    return WireJson{{"revision", 0},       {"removedAt", nullptr},     {"archivedAt", nullptr},
                    {"pinnedAt", nullptr}, {"mutedAt", nullptr},       {"muteExpiresAt", nullptr},
                    {"clearedThrough", nullptr}};
}

// A final (hasMore false) page of a direct conversation holding messages `ids`, the last of
// which is the conversation's last message.
inline WireJson projectionJson(const std::vector<int>& ids) {
    // Both start as explicit arrays, so an empty `ids` yields [] and not null.
    WireJson messages = WireJson::array();
    WireJson pageIds = WireJson::array();
    for (int n : ids) {
        messages.push_back(messageJson(n));
        pageIds.push_back(oid(n));
    }
    // For {1, 2} the last message equals messageJson(2) and the cursor holds at(2) and oid(2),
    // although hasMore is false. For an empty list both are null, and the check also keeps
    // ids.back() from being called on an empty vector.
    WireJson body{{"schemaVersion", 3},
                  {"userId", userA},
                  {"conversationId", conversationC},
                  {"epoch", epochOne},
                  {"revision", 4},
                  {"observedChangeRevision", 9},
                  {"status", "available"},
                  {"conversation", directConversation(ids.empty() ? WireJson(nullptr) : messageJson(ids.back()))},
                  {"visibility", emptyVisibility()},
                  {"messages", messages},
                  {"pageMessageIds", pageIds},
                  {"nextCursor", ids.empty() ? WireJson(nullptr)
                                             : WireJson(projectionCursor(at(ids.back()), oid(ids.back())))},
                  {"hasMore", false}};
    return body;
}

}  // namespace trivalo::conversations::testing
