#include "trivalo_local_history/canonical_json.h"

#include "trivalo_local_history/history_exception.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace trivalo::history {

namespace {

Json rewrite(const Json& value, int depth, int limit) {
    if (depth > limit) throw HistoryException(QStringLiteral("json_too_deep"));
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::boolean:
    case Json::value_t::string:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return value;
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>())) throw HistoryException(QStringLiteral("invalid_json"));
        return value;
    case Json::value_t::array: {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(rewrite(element, depth + 1, limit));
        return out;
    }
    case Json::value_t::object: {
        // UTF-8 byte order and UTF-16 code-unit order disagree for characters above U+FFFF against
        // U+E000..U+FFFF, so the keys are compared in UTF-16.
        std::vector<std::pair<QString, const std::string*>> keys;
        keys.reserve(value.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            keys.emplace_back(QString::fromStdString(it.key()), &it.key());
        }
        std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
            return QStringView(a.first).compare(QStringView(b.first), Qt::CaseSensitive) < 0;
        });
        Json out = Json::object();
        for (const auto& [_, key] : keys) out[*key] = rewrite(value.at(*key), depth + 1, limit);
        return out;
    }
    default:
        throw HistoryException(QStringLiteral("invalid_json"));
    }
}

}  // namespace

Json canonicalJson(const Json& value, int depthLimit) { return rewrite(value, 0, depthLimit); }

std::string canonicalText(const Json& value, int depthLimit) {
    const Json canonical = canonicalJson(value, depthLimit);
    try {
        // Compact, non-ASCII written as itself, control characters escaped with lowercase hex.
        return canonical.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // A text that is not valid UTF-8 has no canonical form.
        throw HistoryException(QStringLiteral("invalid_json"));
    }
}

QString fingerprintOf(const std::string& utf8Text) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(utf8Text.data(), static_cast<qsizetype>(utf8Text.size())),
        QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QString canonicalFingerprint(const Json& value, int depthLimit) {
    return fingerprintOf(canonicalText(value, depthLimit));
}

}  // namespace trivalo::history
