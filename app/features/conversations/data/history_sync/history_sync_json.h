#pragma once

#include "base/instant.h"
#include "features/conversations/data/history_sync/history_sync_protocol_exception.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

// The strict readers of the history-sync parsers. Every failure is a HistorySyncProtocolException,
// "invalid_payload" unless the caller names another code.
namespace trivalo::conversations::history_sync::detail {

using Json = nlohmann::ordered_json;

[[noreturn]] void fail(const QString& code = history_sync_codes::invalidPayload);

// A JSON object holding every required key and nothing outside required and optional.
const Json& strictObject(const Json& value,
                         std::initializer_list<std::string_view> required,
                         std::initializer_list<std::string_view> optional = {},
                         const QString& code = history_sync_codes::invalidPayload);
// A JSON integer (never a fraction) within [minimum, maxSafeInteger].
std::int64_t integer(const Json& value, std::int64_t minimum = 0,
                     const QString& code = history_sync_codes::invalidPayload);
bool boolean(const Json& value);
// A JSON string of minLength to maxLength UTF-16 code units.
QString text(const Json& value, qsizetype minLength = 0, qsizetype maxLength = 4096);
std::optional<QString> nullableText(const Json& value, qsizetype minLength = 0, qsizetype maxLength = 4096);
QString objectId(const Json& value, const QString& code = history_sync_codes::invalidPayload);
QString epoch(const Json& value, const QString& code = history_sync_codes::invalidPayload);
formatting::Instant timestamp(const Json& value);
std::optional<formatting::Instant> nullableTimestamp(const Json& value);
// A JSON array of at most maxItems elements.
const Json& list(const Json& value, std::size_t maxItems);
// A list of object ids without duplicates.
QStringList idList(const Json& value, std::size_t maxItems);

// Fails when any object or array lies more than maxPayloadDepth levels below the top.
void checkDepth(const Json& value);

// The canonical text (keys sorted at every level, arrays in order) used to prove that a model
// carries exactly what the server sent.
std::string canonicalText(const Json& value);

// A parser's own failures keep their code; anything else thrown inside it becomes
// "invalid_payload".
template<class Parse>
auto guarded(Parse&& parse) -> decltype(parse()) {
    try {
        return parse();
    } catch (const HistorySyncProtocolException&) {
        throw;
    } catch (...) {
        fail();
    }
}

}  // namespace trivalo::conversations::history_sync::detail
