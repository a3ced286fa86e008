#pragma once

#include "core/async/completer.h"
#include "core/state/provider.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace trivalo::settings {

// The one rule for a computer model name the server may keep: a text of at most 160 code units
// without control, format, lone-surrogate or line/paragraph-separator characters, trimmed, with
// runs of spaces collapsed, 1 to 80 code units long and not one of the placeholders firmware
// writes when it knows no model. Anything else (any non-text value included) gives none.
std::optional<QString> cleanDeviceModel(const QVariant& value);

// Where the firmware keeps the model, in the order asked: the product name, then the family.
// `readValue` answers the raw text of one of them, or none when it cannot be read.
std::optional<QString> readDeviceModelFrom(const std::function<std::optional<QString>(const QString&)>& readValue);
inline const QStringList deviceModelValueNames{QStringLiteral("SystemProductName"),
                                               QStringLiteral("SystemFamily")};

// This computer's model name: the firmware's system description (the registry's BIOS key on
// Windows, the DMI product files elsewhere), cleaned; none when nothing usable is recorded.
std::optional<QString> readNativeDeviceModel();

// Read once per process.
extern const state::Provider<std::optional<QString>> currentDeviceModelProvider;

// Sends the local model name to the server once for every signed-in session (PUT
// /api/v1/auth/sessions/current/device-model). Lives in the session scope, so each session runs
// it afresh and its request ends with the session. Completes true when done or when there is
// nothing to send, false when an attempt failed; the app root re-runs a false one when the app
// returns to the foreground. Released when nobody watches it, which drops its request.
extern const state::Provider<async::Future<bool>> registerDeviceModelProvider;

inline const QString deviceModelPath = QStringLiteral("/api/v1/auth/sessions/current/device-model");

}  // namespace trivalo::settings
