/*
 * Decides whether an attachment may be downloaded automatically. The attachment is reduced to a
 * media type and the connection to a network class, and the preferences hold one set of media
 * types for each class. If either reduction gives none, the answer is blockedByPolicy without the
 * preferences being asked.
 */
#include "features/conversations/domain/attachment_auto_download.h"

#include "base/json_reading.h"

namespace trivalo::conversations {

bool MediaAutoDownloadPreferences::isEnabled(AutoDownloadNetwork network, AutoDownloadMediaType type) const {
    switch (network) {
    case AutoDownloadNetwork::mobileData: return _mobileData.contains(type);
    case AutoDownloadNetwork::wifi: return _wifi.contains(type);
    case AutoDownloadNetwork::roaming: return _roaming.contains(type);
    }
    return false;
}

std::optional<AutoDownloadMediaType> autoDownloadMediaTypeOf(const Attachment& attachment) {
    // Lower-casing lets "Image/PNG" match, as MIME types ignore case.
    const QString type = formatting::trimText(attachment.mimeType).toLower();
    const bool image = type.startsWith(QLatin1String("image/"));
    const bool video = type.startsWith(QLatin1String("video/"));
    const bool audio = type.startsWith(QLatin1String("audio/"));
    // The declared kind and the MIME type must agree: an image kind with "video/mp4" breaks out of
    // the switch and gives none.
    switch (attachment.kind) {
    case AttachmentKind::image:
        if (image) return AutoDownloadMediaType::photo;
        break;
    case AttachmentKind::video:
        if (video) return AutoDownloadMediaType::video;
        break;
    case AttachmentKind::audio:
        if (audio) return AutoDownloadMediaType::audio;
        break;
    case AttachmentKind::document:
        // A document needs a type that is not a media one: "application/pdf" passes, while a photo
        // sent as a document, or an empty type, gives none.
        if (!type.isEmpty() && !image && !video && !audio) return AutoDownloadMediaType::document;
        break;
    }
    return std::nullopt;
}

std::optional<AutoDownloadNetwork> autoDownloadNetworkOf(DownloadNetworkTransport transport, RoamingStatus roaming) {
    if (transport == DownloadNetworkTransport::wifi) return AutoDownloadNetwork::wifi;
    if (transport == DownloadNetworkTransport::mobile) {
        // Roaming matters on mobile only. A state that is neither of these two falls through to
        // none, so an undetermined one blocks the download instead of counting as home data.
        if (roaming == RoamingStatus::notRoaming) return AutoDownloadNetwork::mobileData;
        if (roaming == RoamingStatus::roaming) return AutoDownloadNetwork::roaming;
    }
    return std::nullopt;
}

AttachmentAutoDownloadDecision evaluateAttachmentAutoDownload(const Attachment& attachment,
                                                              DownloadNetworkTransport transport,
                                                              RoamingStatus roaming,
                                                              const MediaAutoDownloadPreferences& preferences) {
    const auto mediaType = autoDownloadMediaTypeOf(attachment);
    const auto network = autoDownloadNetworkOf(transport, roaming);
    return mediaType && network && preferences.isEnabled(*network, *mediaType)
        ? AttachmentAutoDownloadDecision::allow
        : AttachmentAutoDownloadDecision::blockedByPolicy;
}

AttachmentAutoDownloadDecision evaluateAttachmentAutoDownload(const Attachment& attachment,
                                                              const network::DownloadNetworkContext& network,
                                                              const MediaAutoDownloadPreferences& preferences) {
    return evaluateAttachmentAutoDownload(attachment, network.transport(), network.roamingStatus(), preferences);
}

}  // namespace trivalo::conversations
