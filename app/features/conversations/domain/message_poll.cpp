#include "features/conversations/domain/message_poll.h"

#include <QSet>

namespace trivalo::conversations {

using formatting::Json;

namespace {

constexpr qsizetype kMinOptions = 2;
constexpr qsizetype kMaxOptions = 12;
constexpr qsizetype kMaxQuestionLength = 255;
constexpr qsizetype kMaxLabelLength = 100;

[[noreturn]] void fail(const char* text) { throw formatting::FormatException(QString::fromLatin1(text)); }

// A JSON string that is not blank after trimming and has at most `maxLength` code units untrimmed.
std::optional<QString> boundedText(const Json& json, std::string_view key, qsizetype maxLength) {
    const Json* value = formatting::findField(json, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    QString text = formatting::toQString(*value);
    if (formatting::isBlank(text) || text.size() > maxLength) return std::nullopt;
    return text;
}

std::optional<std::int64_t> nonNegativeInteger(const Json& json, std::string_view key) {
    const Json* value = formatting::findField(json, key);
    const auto number = value == nullptr ? std::nullopt : formatting::integerValue(*value);
    if (!number || *number < 0) return std::nullopt;
    return number;
}

}  // namespace

Json MessagePollOption::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "id", id);
    formatting::putText(json, "label", label);
    json["votes"] = votes;
    return json;
}

MessagePoll MessagePoll::fromJson(const Json& json) {
    if (!json.is_object()) fail("Invalid poll.");
    const auto question = boundedText(json, "question", kMaxQuestionLength);
    const Json* options = formatting::findField(json, "options");
    const auto totalVotes = nonNegativeInteger(json, "totalVotes");
    const auto revision = nonNegativeInteger(json, "revision");
    if (!question || options == nullptr || !options->is_array() || options->size() < kMinOptions
        || options->size() > kMaxOptions || !totalVotes || !revision) {
        fail("Invalid poll.");
    }

    MessagePoll poll;
    poll.question = *question;
    poll.totalVotes = *totalVotes;
    poll.revision = *revision;
    QSet<QString> seenIds;
    std::int64_t sum = 0;
    bool sumOverflowed = false;
    for (const Json& element : *options) {
        if (!element.is_object()) fail("Invalid poll option.");
        const Json* id = formatting::findField(element, "id");
        if (id == nullptr || !id->is_string()) fail("Invalid poll option.");
        MessagePollOption option;
        option.id = formatting::toQString(*id);
        if (option.id.isEmpty() || seenIds.contains(option.id)) fail("Invalid poll option.");
        const auto label = boundedText(element, "label", kMaxLabelLength);
        const auto votes = nonNegativeInteger(element, "votes");
        if (!label || !votes) fail("Invalid poll option.");
        option.label = *label;
        option.votes = *votes;
        // Twelve counts near the 64-bit limit would overflow; such a sum can never match totalVotes.
        sumOverflowed = sumOverflowed || __builtin_add_overflow(sum, option.votes, &sum);
        seenIds.insert(option.id);
        poll.options.append(std::move(option));
    }

    if (sumOverflowed || sum != poll.totalVotes) fail("Invalid poll result.");
    if (const Json* mine = formatting::findField(json, "myOptionId"); mine != nullptr && !mine->is_null()) {
        if (!mine->is_string()) fail("Invalid poll result.");
        const QString myOptionId = formatting::toQString(*mine);
        if (!seenIds.contains(myOptionId)) fail("Invalid poll result.");
        poll.myOptionId = myOptionId;
    }
    poll.hasPersonalChoice = formatting::hasKey(json, "myOptionId");
    return poll;
}

Json MessagePoll::toJson() const {
    Json json = Json::object();
    formatting::putText(json, "question", question);
    Json optionList = Json::array();
    for (const MessagePollOption& option : options) optionList.push_back(option.toJson());
    json["options"] = std::move(optionList);
    json["totalVotes"] = totalVotes;
    json["revision"] = revision;
    if (myOptionId) {
        formatting::putText(json, "myOptionId", *myOptionId);
    } else if (hasPersonalChoice) {
        json["myOptionId"] = nullptr;
    }
    return json;
}

MessagePoll MessagePoll::merge(const MessagePoll& incoming) const {
    if (incoming.revision < revision) return *this;
    if (incoming.hasPersonalChoice || !hasPersonalChoice) return incoming;
    MessagePoll merged = incoming;
    merged.myOptionId = myOptionId;
    merged.hasPersonalChoice = true;
    return merged;
}

std::optional<PollUpdate> PollUpdate::tryParse(const Json& json) {
    if (!json.is_object()) return std::nullopt;
    const Json* conversationId = formatting::findField(json, "conversationId");
    const Json* messageId = formatting::findField(json, "messageId");
    if (conversationId == nullptr || !conversationId->is_string() || messageId == nullptr
        || !messageId->is_string()) {
        return std::nullopt;
    }
    const Json* pollJson = formatting::findField(json, "poll");
    static const Json missing;
    std::optional<MessagePoll> poll;
    try {
        poll = MessagePoll::fromJson(pollJson == nullptr ? missing : *pollJson);
    } catch (const formatting::FormatException&) {
        return std::nullopt;
    }
    if (poll->hasPersonalChoice) return std::nullopt;
    return PollUpdate{formatting::toQString(*conversationId), formatting::toQString(*messageId),
                      std::move(*poll)};
}

}  // namespace trivalo::conversations
