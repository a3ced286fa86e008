/*
 * Provides the origin of contact links, the stream of links from the host and the frequent
 * contacts, each built from another provider that it watches.
 */
#include "features/contacts/application/contact_providers.h"

#include "core/config/app_environment_providers.h"
#include "core/platform/device_region_client.h"
#include "core/platform/event_channel.h"
#include "features/contacts/data/contact_directory.h"

namespace trivalo::contacts {

QUrl contactLinkOrigin(const config::AppEnvironment& environment) {
    // Path, query and user info of the API address are left out. An API port of 8443 is carried
    // over; without an explicit port, port() gives -1, which leaves the origin's port unset too.
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(environment.apiBaseUrl.host());
    origin.setPort(environment.apiBaseUrl.port());
    return origin;
}

const state::Provider<QUrl> contactLinkOriginProvider{
    [](state::Ref& ref) { return contactLinkOrigin(ref.watch(config::appEnvironmentProvider)); },
    {.name = QStringLiteral("contactLinkOrigin")}};

const state::Provider<async::Stream<QUrl>> contactLinksProvider{
    [](state::Ref& ref) {
        platform::BinaryMessenger* host = ref.watch(platform::hostChannelsProvider);
        if (!host) {
            async::StreamController<QUrl> silent;
            return silent.stream();
        }
        return platform::EventChannel(deepLinksChannelName, *host)
            .receiveBroadcastStream()
            .map([](const platform::EncodableValue& event) {
                const QString* text = event.getIf<QString>();
                // Strict parsing turns malformed text into an invalid address instead of repairing
                // it into one the sender did not write.
                return text ? QUrl(*text, QUrl::StrictMode) : QUrl();
            });
    },
    {.name = QStringLiteral("contactLinks")}};

const state::Provider<async::Future<QList<conversations::Contact>>> frequentContactsProvider{
    [](state::Ref& ref) { return async::toFuture(ref.watch(contactDirectoryProvider)->frequent()); },
    {.name = QStringLiteral("frequentContacts"), .scope = state::ScopeKind::Identity, .autoDispose = true}};

}  // namespace trivalo::contacts
