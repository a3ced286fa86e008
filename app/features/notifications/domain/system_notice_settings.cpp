/*
 * Reads and changes one account's notice preferences, held as a JSON map, and derives the keys
 * they are stored under. Getters look up an entry by its wire name and fall back to a default when
 * it is absent or of the wrong type. Setters leave the object as it is and return a changed copy.
 * toMap() and remote() go through the getters, so what they give out is always complete and well
 * typed, whatever the held map contains.
 */
#include "features/notifications/domain/system_notice_settings.h"

#include <QCryptographicHash>

namespace trivalo::notifications {

using Json = nlohmann::ordered_json;

QString toWire(AlertOption option) {
    switch (option) {
    case AlertOption::messages: return QStringLiteral("messages");
    case AlertOption::calls: return QStringLiteral("calls");
    case AlertOption::preview: return QStringLiteral("preview");
    case AlertOption::lockContent: return QStringLiteral("lockContent");
    case AlertOption::messageSound: return QStringLiteral("messageSound");
    case AlertOption::callSound: return QStringLiteral("callSound");
    case AlertOption::messageVibrate: return QStringLiteral("messageVibrate");
    case AlertOption::callVibrate: return QStringLiteral("callVibrate");
    }
    return {};
}

std::optional<AlertOption> alertOptionFromWire(const QString& wire) {
    // Searches through toWire(), so each name is spelled in one place and both directions agree.
    for (AlertOption option : allAlertOptions) {
        if (toWire(option) == wire) return option;
    }
    return std::nullopt;
}

bool defaultValue(AlertOption option) {
    // Notices stay off for a new account until the person turns them on.
    switch (option) {
    case AlertOption::messages:
    case AlertOption::calls:
    case AlertOption::preview: return false;
    // Lock content, sounds and vibration start on, so they take effect as soon as messages or
    // calls are enabled.
    default: return true;
    }
}

QString toWire(CallTone tone) {
    switch (tone) {
    // The only tone whose id differs from its enumerator's name.
    case CallTone::standard: return QStringLiteral("default");
    case CallTone::aurora: return QStringLiteral("aurora");
    case CallTone::orbita: return QStringLiteral("orbita");
    case CallTone::cristal: return QStringLiteral("cristal");
    case CallTone::brisa: return QStringLiteral("brisa");
    case CallTone::farol: return QStringLiteral("farol");
    case CallTone::mare: return QStringLiteral("mare");
    case CallTone::prisma: return QStringLiteral("prisma");
    case CallTone::luar: return QStringLiteral("luar");
    }
    return {};
}

QString label(CallTone tone) {
    switch (tone) {
    case CallTone::standard: return QStringLiteral("Padrão do aparelho");
    case CallTone::aurora: return QStringLiteral("Aurora");
    case CallTone::orbita: return QStringLiteral("Órbita");
    case CallTone::cristal: return QStringLiteral("Cristal");
    case CallTone::brisa: return QStringLiteral("Brisa");
    case CallTone::farol: return QStringLiteral("Farol");
    case CallTone::mare: return QStringLiteral("Maré");
    case CallTone::prisma: return QStringLiteral("Prisma");
    case CallTone::luar: return QStringLiteral("Luar");
    }
    return {};
}

std::optional<CallTone> callToneFromWire(const QString& wire) {
    for (CallTone tone : allCallTones) {
        if (toWire(tone) == wire) return tone;
    }
    return std::nullopt;
}

CallTone callToneFromId(const Json& value) {
    // Tested first because get<std::string>() throws on a value of another type.
    if (!value.is_string()) return CallTone::standard;
    return callToneFromWire(QString::fromStdString(value.get<std::string>())).value_or(CallTone::standard);
}

// Anything but an object becomes an empty one, since the setters' access by key would throw on an
// array or a number.
SystemNoticeSettings::SystemNoticeSettings(Json map) : _map(map.is_object() ? std::move(map) : Json::object()) {}

bool SystemNoticeSettings::enabled(AlertOption option) const {
    const auto found = _map.find(toWire(option).toStdString());
    // A wrongly typed entry counts as absent: "messages": 1 reads as false, the default, and not
    // as true.
    if (found != _map.end() && found->is_boolean()) {
        return found->get<bool>();
    }
    return defaultValue(option);
}

bool SystemNoticeSettings::any() const { return enabled(AlertOption::messages) || enabled(AlertOption::calls); }

int64_t SystemNoticeSettings::quietUntil() const {
    const auto found = _map.find("quietUntil");
    if (found == _map.end()) {
        return 0;
    }
    // Numbers are accepted beside the decimal text that silenceUntil() writes: 5000, 5000.7 and
    // "5000" all read as 5000, while "soon" gives 0.
    if (found->is_number_integer()) {
        return found->get<int64_t>();
    }
    if (found->is_number_float()) {
        return static_cast<int64_t>(found->get<double>());
    }
    if (found->is_string()) {
        bool ok = false;
        const qlonglong parsed = QString::fromStdString(found->get<std::string>()).toLongLong(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

CallTone SystemNoticeSettings::callTone() const {
    const auto found = _map.find("callTone");
    return found == _map.end() ? CallTone::standard : callToneFromId(*found);
}

SystemNoticeSettings SystemNoticeSettings::set(AlertOption option, bool value) const {
    Json copy = _map;
    // Replaces only this entry; other keys, also unknown ones, stay in the copy.
    copy[toWire(option).toStdString()] = value;
    return SystemNoticeSettings(std::move(copy));
}

SystemNoticeSettings SystemNoticeSettings::silenceUntil(std::optional<int64_t> untilMs) const {
    Json copy = _map;
    // Without a time this stores "0", which quietUntil() reads as no quiet period.
    copy["quietUntil"] = std::to_string(untilMs.value_or(0));
    return SystemNoticeSettings(std::move(copy));
}

SystemNoticeSettings SystemNoticeSettings::withCallTone(CallTone tone) const {
    Json copy = _map;
    copy["callTone"] = toWire(tone).toStdString();
    return SystemNoticeSettings(std::move(copy));
}

Json SystemNoticeSettings::toMap() const {
    // Built anew rather than copied, so unknown keys drop out and broken values are replaced: a
    // held map of just "calls": "yes" gives "calls": false along with the nine other entries at
    // their defaults.
    Json map = Json::object();
    for (AlertOption option : allAlertOptions) {
        map[toWire(option).toStdString()] = enabled(option);
    }
    map["callTone"] = toWire(callTone()).toStdString();
    map["quietUntil"] = std::to_string(quietUntil());
    return map;
}

Json SystemNoticeSettings::remote() const {
    Json map = Json::object();
    // A list of its own, so an option added to allAlertOptions is not mirrored until it is named
    // here too.
    for (AlertOption option :
         {AlertOption::messages, AlertOption::calls, AlertOption::messageSound, AlertOption::callSound}) {
        map[toWire(option).toStdString()] = enabled(option);
    }
    map["quietUntil"] = std::to_string(quietUntil());
    return map;
}

QString noticeAccountKey(const QString& apiBaseUrl, const QString& userId) {
    // The array keeps the two parts apart: "ab" with "c" and "a" with "bc" would join to the same
    // text but give different JSON. The URL is hashed as written, so even an added trailing slash
    // leads to another key and the earlier settings are no longer found.
    const Json pair = Json::array({apiBaseUrl.toStdString(), userId.toStdString()});
    const std::string compact = pair.dump();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(compact), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

QString systemNoticeSettingsKey(const QString& accountKey) {
    // Changing this prefix would leave the settings already stored out of reach, and accounts
    // would start from the defaults.
    return QStringLiteral("trivalo.systemNotices.v1.") + accountKey;
}

}  // namespace trivalo::notifications
