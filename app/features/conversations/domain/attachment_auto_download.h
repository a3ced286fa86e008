#pragma once

#include "core/network/download_network_context.h"
#include "features/conversations/domain/attachment.h"

#include <QSet>

#include <optional>

namespace trivalo::conversations {

// The kind of network traffic runs over and, on mobile data, whether the device roams: the download
// network context of the app core, which the download manager hands to the rule.
using network::DownloadNetworkTransport;
using network::RoamingStatus;

// The user's per-network media choices (kept by the settings).
enum class AutoDownloadMediaType { photo, video, audio, document };
enum class AutoDownloadNetwork { mobileData, wifi, roaming };

class MediaAutoDownloadPreferences {
public:
    MediaAutoDownloadPreferences() = default;
    MediaAutoDownloadPreferences(QSet<AutoDownloadMediaType> mobileData, QSet<AutoDownloadMediaType> wifi,
                                 QSet<AutoDownloadMediaType> roaming)
        : _mobileData(std::move(mobileData)), _wifi(std::move(wifi)), _roaming(std::move(roaming)) {}

    // True when the user selected the media type for that network.
    bool isEnabled(AutoDownloadNetwork network, AutoDownloadMediaType type) const;

    friend bool operator==(const MediaAutoDownloadPreferences&, const MediaAutoDownloadPreferences&) = default;

private:
    QSet<AutoDownloadMediaType> _mobileData;
    QSet<AutoDownloadMediaType> _wifi;
    QSet<AutoDownloadMediaType> _roaming;
};

enum class AttachmentAutoDownloadDecision { allow, blockedByPolicy };

// The media type the choices speak of, or none when kind and MIME type disagree (a "document" that
// is really an image is never fetched without a tap).
std::optional<AutoDownloadMediaType> autoDownloadMediaTypeOf(const Attachment& attachment);
// The network the choices speak of, or none when it cannot be told (mobile with unknown roaming,
// offline, unknown).
std::optional<AutoDownloadNetwork> autoDownloadNetworkOf(DownloadNetworkTransport transport, RoamingStatus roaming);

// Whether a received attachment may be fetched without a tap. Reads nothing but the media type, the
// network and the choices: not the size, the sender, or whether the file is a voice note or sticker.
AttachmentAutoDownloadDecision evaluateAttachmentAutoDownload(const Attachment& attachment,
                                                              DownloadNetworkTransport transport,
                                                              RoamingStatus roaming,
                                                              const MediaAutoDownloadPreferences& preferences);
AttachmentAutoDownloadDecision evaluateAttachmentAutoDownload(const Attachment& attachment,
                                                              const network::DownloadNetworkContext& network,
                                                              const MediaAutoDownloadPreferences& preferences);

}  // namespace trivalo::conversations
