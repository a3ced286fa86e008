import QtQuick
import Trivalo.Core
import Trivalo.Calls

// The peer's name and the call's status over the video, on a dark card on the desktop platforms
// that float no chrome, bare with a text shadow on the others.
Item {
    id: overlay
    objectName: "production-video-identity-overlay"

    property bool canMinimize: false
    property string peerName: ""
    property bool mobilePlatform: false
    property string statusText: ""
    // The status icon: a call glyph (CallGlyphKind), or with CallGlyphKind.None the app icon
    // `statusIconKind` (a TrivaloIcon kind).
    property int statusGlyph: CallGlyphKind.None
    property int statusIconKind: -1
    property Component notice: null
    property Component duration: null

    // Phones start-align the name block and show the bare duration or status.
    readonly property bool mobileIdentity: overlay.mobilePlatform && chrome.nativeMobileChrome
    readonly property bool shadowed: chrome.videoFloatingChrome
    readonly property real marginX: overlay.mobileIdentity ? 0 : (overlay.mobilePlatform ? 16 : 18)
    readonly property real marginY: overlay.mobileIdentity ? 0 : (overlay.mobilePlatform ? 10 : 12)

    signal minimizeRequested()

    // From the pieces' natural widths, so an overlay given less room elides instead.
    implicitWidth: Math.max(nameLabel.implicitWidth, overlay.mobileIdentity ? 0 : statusPill.implicitWidth,
                            overlay.notice !== null ? noticeSlot.implicitWidth + 2 * noticeSlot.padX : 0)
                   + 2 * overlay.marginX
    implicitHeight: column.implicitHeight + 2 * overlay.marginY

    CallLayoutPlatform { id: chrome }

    Rectangle {
        anchors.fill: parent
        visible: !chrome.videoFloatingChrome
        radius: 22
        color: Qt.rgba(0.043, 0.051, 0.063, 0.9)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.15)
    }

    Column {
        id: column
        x: overlay.marginX
        y: overlay.marginY
        width: Math.max(0, overlay.width - 2 * overlay.marginX)
        spacing: 0

        Text {
            id: nameLabel
            objectName: "direct-call-peer-name"
            width: Math.min(implicitWidth, column.width)
            anchors.horizontalCenter: overlay.mobileIdentity ? undefined : parent.horizontalCenter
            horizontalAlignment: overlay.mobileIdentity ? Text.AlignLeft : Text.AlignHCenter
            maximumLineCount: chrome.nativeMobileChrome ? 1000 : 1
            wrapMode: chrome.nativeMobileChrome ? Text.Wrap : Text.NoWrap
            elide: chrome.nativeMobileChrome ? Text.ElideNone : Text.ElideRight
            clip: chrome.nativeMobileChrome
            color: "white"
            style: overlay.shadowed ? Text.Raised : Text.Normal
            styleColor: Qt.rgba(0, 0, 0, 0.45)
            font.family: Theme.fontFamily
            font.pixelSize: (overlay.mobilePlatform ? 16 : 22) * Theme.textScale
            font.weight: Font.Bold
            font.letterSpacing: -0.3
            text: overlay.peerName
        }
        Item { width: 1; height: 4 }
        CallStatusPill {
            id: statusPill
            visible: !overlay.mobileIdentity
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, column.width)
            statusText: overlay.statusText
            statusGlyph: overlay.statusGlyph
            statusIconKind: overlay.statusIconKind
            overVideo: true
            duration: overlay.duration
        }
        Loader {
            visible: overlay.mobileIdentity && overlay.duration !== null
            active: visible
            sourceComponent: overlay.duration
        }
        Text {
            visible: overlay.mobileIdentity && overlay.duration === null
            color: "white"
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            font.weight: Font.Medium
            text: overlay.statusText
        }
        Item { width: 1; height: 8; visible: overlay.notice !== null }
        Rectangle {
            objectName: chrome.videoFloatingChrome ? "production-video-error-surface" : ""
            visible: overlay.notice !== null
            anchors.horizontalCenter: overlay.mobileIdentity ? undefined : parent.horizontalCenter
            width: Math.min(noticeSlot.implicitWidth + 2 * noticeSlot.padX, column.width)
            height: noticeSlot.implicitHeight + 2 * noticeSlot.padY
            radius: chrome.videoFloatingChrome ? 12 : 0
            color: chrome.videoFloatingChrome ? Theme.colors.surface : "transparent"
            Loader {
                id: noticeSlot
                readonly property real padX: chrome.videoFloatingChrome ? 10 : 0
                readonly property real padY: chrome.videoFloatingChrome ? 8 : 0
                x: padX
                y: padY
                width: Math.max(0, parent.width - 2 * padX)
                active: overlay.notice !== null
                sourceComponent: overlay.notice
            }
        }
    }
}
