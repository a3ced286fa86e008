#pragma once

#include "core/async/completer.h"
#include "core/async/stream.h"
#include "core/config/app_environment.h"
#include "core/state/provider.h"
#include "features/conversations/domain/conversation.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace trivalo::contacts {

// The channel on which the host delivers the links later processes hand to this instance.
inline const QString deepLinksChannelName = QStringLiteral("trivalo/deep_links");

// The origin of this server's web contact links: https on the host and port of the configured
// API address, so a build for another server accepts only that server's links.
QUrl contactLinkOrigin(const config::AppEnvironment& environment);

extern const state::Provider<QUrl> contactLinkOriginProvider;

// The links the host hands to the app, as addresses (an event that is no text reads as an empty
// address, which no link form accepts). The host keeps links until somebody listens, and the
// channel is listened to only while this stream has a listener. Without host channels the stream
// stays silent.
extern const state::Provider<async::Stream<QUrl>> contactLinksProvider;

// The user's frequent contacts from the open session's directory (session scope, released with
// its last reader).
extern const state::Provider<async::Future<QList<conversations::Contact>>> frequentContactsProvider;

}  // namespace trivalo::contacts
