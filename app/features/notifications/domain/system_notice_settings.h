#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace trivalo::notifications {

// The boolean notice options. Their names are the keys of the stored map and of the host's
// configuration; the order is the order of both.
enum class AlertOption { messages, calls, preview, lockContent, messageSound, callSound, messageVibrate, callVibrate };

inline constexpr std::array<AlertOption, 8> allAlertOptions{
    AlertOption::messages,     AlertOption::calls,     AlertOption::preview,        AlertOption::lockContent,
    AlertOption::messageSound, AlertOption::callSound, AlertOption::messageVibrate, AlertOption::callVibrate};

// "messages", "calls", "preview", "lockContent", "messageSound", "callSound", "messageVibrate",
// "callVibrate".
QString toWire(AlertOption option);
// The option named `wire`, or none.
std::optional<AlertOption> alertOptionFromWire(const QString& wire);
// The value of an option the stored map holds no boolean for.
bool defaultValue(AlertOption option);

// The tones an incoming call rings with. `standard` is the device's default ringtone; the others
// are our own WAVs, named after their ids.
enum class CallTone { standard, aurora, orbita, cristal, brisa, farol, mare, prisma, luar };

inline constexpr std::array<CallTone, 9> allCallTones{CallTone::standard, CallTone::aurora, CallTone::orbita,
                                                      CallTone::cristal,  CallTone::brisa,  CallTone::farol,
                                                      CallTone::mare,     CallTone::prisma, CallTone::luar};

// "default", "aurora", "orbita", "cristal", "brisa", "farol", "mare", "prisma", "luar".
QString toWire(CallTone tone);
// The Portuguese label, shown through the text table ("Padrão do aparelho", "Aurora", …, "Maré").
QString label(CallTone tone);
// The tone whose id is `wire`, or none.
std::optional<CallTone> callToneFromWire(const QString& wire);
// The first tone whose id equals `value` (a JSON string); `standard` for anything else.
CallTone callToneFromId(const nlohmann::ordered_json& value);

// The notice preferences of one account: one map kept exactly as read or last changed. Every read
// applies its default, so a stored value of the wrong type never fails.
class SystemNoticeSettings {
public:
    // Every default, no quiet period, the standard tone.
    SystemNoticeSettings() = default;
    // `map` must be a JSON object.
    explicit SystemNoticeSettings(nlohmann::ordered_json map);

    const nlohmann::ordered_json& map() const { return _map; }

    bool enabled(AlertOption option) const;
    // `messages` or `calls`.
    bool any() const;
    // The end of the quiet period in ms since the epoch; 0 when none (also for unreadable text).
    int64_t quietUntil() const;
    bool quiet(int64_t nowMs) const { return nowMs < quietUntil(); }
    CallTone callTone() const;

    SystemNoticeSettings set(AlertOption option, bool value) const;
    // "quietUntil" as decimal text of `untilMs`, or "0" without a time.
    SystemNoticeSettings silenceUntil(std::optional<int64_t> untilMs) const;
    SystemNoticeSettings withCallTone(CallTone tone) const;

    // The ten entries in their order: the eight options, "callTone", "quietUntil" (decimal text).
    // The stored value and the settings part of the host's configuration.
    nlohmann::ordered_json toMap() const;
    // What the push registration mirrors: "messages", "calls", "messageSound", "callSound",
    // "quietUntil".
    nlohmann::ordered_json remote() const;

    friend bool operator==(const SystemNoticeSettings&, const SystemNoticeSettings&) = default;

private:
    nlohmann::ordered_json _map = nlohmann::ordered_json::object();
};

// The per-account part of stored notice keys: the lower-case hexadecimal SHA-256 of the compact
// JSON array [apiBaseUrl, userId].
QString noticeAccountKey(const QString& apiBaseUrl, const QString& userId);

// "trivalo.systemNotices.v1." followed by the account key.
QString systemNoticeSettingsKey(const QString& accountKey);

}  // namespace trivalo::notifications
