#pragma once

#include "features/calls/domain/direct_call_media_state.h"
#include "features/calls/domain/direct_call_records.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace trivalo::calls {

// What the call controller knows, as one immutable value: the live call, its media, the last call
// that ended, the running operation and the last failure to show.
struct DirectCallState {
    // An authoritative read started while idle is running (the screens show "restoring").
    bool restoring = false;
    // The live call; never terminal.
    std::optional<DirectCallSession> call;
    std::optional<DirectCallMediaState> media;
    std::optional<DirectCallSession> lastTerminalCall;
    std::optional<DirectCallOperation> operation;
    std::optional<DirectCallException> error;
    // The accepted call whose end request failed on the network and is not confirmed yet.
    std::optional<QString> unconfirmedEndCallId;

    // The named arguments of copyWith; a clear flag wins over a given value. Every member has an
    // initializer so that designated initializers may name only what changes.
    struct Changes {
        std::optional<bool> restoring{};
        std::optional<DirectCallSession> call{};
        bool clearCall = false;
        std::optional<DirectCallMediaState> media{};
        bool clearMedia = false;
        // Never cleared.
        std::optional<DirectCallSession> lastTerminalCall{};
        std::optional<DirectCallOperation> operation{};
        bool clearOperation = false;
        std::optional<DirectCallException> error{};
        bool clearError = false;
        std::optional<QString> unconfirmedEndCallId{};
        bool clearUnconfirmedEnd = false;
    };
    // The unconfirmed end never survives a change of call: it is dropped with clearCall, and when
    // a call with another id is given (even if a new unconfirmed id is given with it).
    DirectCallState copyWith(const Changes& changes) const;

    // The accepted current call is the one whose end is unconfirmed (the call screen offers the end
    // again).
    bool hasUnconfirmedEnd() const;

    friend bool operator==(const DirectCallState&, const DirectCallState&) = default;
};

}  // namespace trivalo::calls

Q_DECLARE_METATYPE(trivalo::calls::DirectCallState)
