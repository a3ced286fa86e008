#pragma once

#include "base/exception.h"
#include "base/json_reading.h"
#include "features/conversations/domain/chat_message.h"
#include "features/conversations/domain/conversation_summary.h"
#include "trivalo_local_history/history_records.h"

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trivalo::conversations {

// A failure of the codec. The code is one of "invalid_model", "record_binding", "noncanonical_model",
// "unsupported_payload" or "invalid_server_revision"; no other failure type ever leaves the codec.
class HistoryModelCodecException : public trivalo::Exception {
public:
    explicit HistoryModelCodecException(QString code)
        : trivalo::Exception(QStringLiteral("HistoryModelCodecException(%1)").arg(code)), _code(std::move(code)) {}

    const QString& code() const noexcept { return _code; }

private:
    QString _code;
};

namespace history_model_kinds {
inline constexpr const char* chatMessage = "chat-message";
inline constexpr const char* conversationSummary = "conversation-summary";
}  // namespace history_model_kinds

// Turns the chat types into stored history records and back. Every record it writes is decoded again
// before it is returned, and every record it reads must be exactly what it would write itself, so a
// row whose envelope and columns disagree (damaged, hand-edited or written by another program) never
// reaches a screen.
class HistoryModelCodec {
public:
    static history::MessageRecord encodeMessage(const ChatMessage& message, std::int64_t serverRevision);
    static ChatMessage decodeMessage(const history::MessageRecord& record);
    static history::ConversationRecord encodeConversation(const ConversationSummary& summary,
                                                          std::int64_t serverRevision);
    // The result's inboxEligible stays true: the session's list read decides it.
    static ConversationSummary decodeConversation(const history::ConversationRecord& record);

    // The model objects the envelopes carry under "model". The message's own times are written in
    // UTC whatever zone they were read in, so the same moment always gives the same stored bytes.
    static formatting::Json chatMessageModel(const ChatMessage& message);
    // Eighteen keys, nulls written out; isSelf and inboxEligible are derived on read, never stored.
    static formatting::Json conversationSummaryModel(const ConversationSummary& summary);
};

// A key-sorted rewrite at every depth (keys by UTF-16 code units), with no type check and no depth
// limit. Only for comparing two values and deriving ids: stored texts use history::canonicalJson.
formatting::Json lenientCanonicalJson(const formatting::Json& value);
// The compact text of lenientCanonicalJson(value) (refusing a text that is not UTF-8 as the printer
// does), written straight from the value without building the rewrite.
std::string lenientCanonicalText(const formatting::Json& value);
// The same for an object given as its members, so a large member need not be copied into one.
std::string lenientCanonicalText(const std::vector<std::pair<std::string, const formatting::Json*>>& members);
// Both values' lenient rewrites written as compact text and compared; 3 and 3.0 differ.
bool sameJson(const formatting::Json& a, const formatting::Json& b);

}  // namespace trivalo::conversations
