import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Calls

// The call page made small, for the floating window: the peer's video or avatar, the running
// duration, a restore button and a bar with the microphone, camera and end buttons. Everything
// that leads back to the full page (the picture, the restore button, the notice) asks for it
// through `restoreRequested`.
//
// The page hands in the pieces: `duration` and `video` stay null when there is none, an empty
// `cameraLabel` leaves the camera button out and an empty `notice` shows none. An action whose
// `can…` flag is false is drawn dimmed and does nothing (an operation of the call is running).
Rectangle {
    id: content
    objectName: "compact-call-content"

    property string peerName: ""
    property Component avatar: null
    property Component duration: null
    property Component video: null
    property string cameraLabel: ""
    property int cameraGlyph: CallGlyphKind.Video
    property string notice: ""
    property bool microphoneMuted: false
    property bool canToggleMicrophone: false
    property bool canUseCamera: false
    property bool canEnd: false
    // The corners of the floating card the tile fills: the tile's own surface follows them.
    property real cornerRadius: 18

    signal restoreRequested()
    signal microphoneToggleRequested()
    signal cameraRequested()
    signal endRequested()

    readonly property color nearBlack: "#0b0d10"
    readonly property color barColor: "#111418"
    readonly property color darkGrey: "#2c3036"
    readonly property color endRed: "#d93025"

    color: content.nearBlack
    radius: content.cornerRadius

    CompactCallContentModel {
        id: tile
        peerName: content.peerName
        microphoneMuted: content.microphoneMuted
        hasVideo: content.video !== null
        hasNotice: content.notice !== ""
        hasCameraButton: content.cameraLabel !== ""
        tileWidth: content.width
        tileHeight: content.height
    }

    // The tile's round button: a filled circle with the glyph, white, or faded when it has no
    // action. A click never takes the keyboard focus from the screen beneath the floating window.
    component CompactAction: ToolButton {
        id: action
        property string tip: ""
        property int glyph: CallGlyphKind.None
        property color fill: "#2c3036"
        property bool available: true
        property real size: 0
        property real glyphSize: 0

        width: action.size
        height: action.size
        padding: 0
        focusPolicy: Qt.TabFocus
        display: AbstractButton.IconOnly
        Accessible.name: action.tip
        ToolTip.visible: action.hovered && action.tip !== ""
        ToolTip.text: action.tip
        background: null
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 0.76 * action.width
                height: width
                radius: width / 2
                color: action.fill
                CallControlGlyph {
                    objectName: action.objectName + "-glyph"
                    anchors.centerIn: parent
                    width: action.glyphSize
                    height: width
                    size: action.glyphSize
                    kind: action.glyph
                    color: action.available ? "white" : Qt.rgba(1, 1, 1, 0.38)
                }
            }
        }
    }

    Item {
        id: picture
        objectName: "compact-call-picture"
        x: 0
        y: 0
        width: content.width
        height: tile.pictureHeight

        TapHandler {
            onTapped: content.restoreRequested()
        }

        Item {
            objectName: "compact-call-video"
            anchors.fill: parent
            visible: content.video !== null
            enabled: false
            Accessible.role: Accessible.Graphic
            Accessible.name: tile.videoLabel
            Loader {
                anchors.fill: parent
                sourceComponent: content.video
            }
        }

        CompactCallBackdrop {
            objectName: "compact-call-backdrop"
            anchors.fill: parent
            visible: content.video === null
            primary: Theme.colors.primary
            base: content.nearBlack
            topRadius: content.cornerRadius

            Item {
                anchors.centerIn: parent
                width: tile.avatarSide
                height: tile.avatarSide
                Loader {
                    id: avatarLoader
                    anchors.centerIn: parent
                    sourceComponent: content.video === null ? content.avatar : null
                    scale: implicitWidth > 0 && implicitHeight > 0
                           ? Math.min(tile.avatarSide / implicitWidth, tile.avatarSide / implicitHeight) : 1
                }
            }
        }
    }

    Rectangle {
        objectName: "compact-call-name"
        visible: tile.showsNameLabel
        x: 6
        y: content.height - tile.barHeight - 2 - height
        width: Math.min(nameText.implicitWidth + 10, Math.max(0, content.width - 12))
        height: nameText.implicitHeight
        radius: 7
        color: Qt.alpha(content.nearBlack, 0.81)
        Text {
            id: nameText
            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            text: content.peerName
            color: "white"
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.DemiBold
        }
    }

    Rectangle {
        id: chip
        objectName: "compact-call-duration"
        readonly property real roomForDuration: Math.max(0, content.width - 6 - 46 - 12)
        readonly property real fit: durationLoader.implicitWidth > chip.roomForDuration && durationLoader.implicitWidth > 0
                                    ? chip.roomForDuration / durationLoader.implicitWidth : 1
        x: 6
        y: 5
        width: durationLoader.implicitWidth * chip.fit + 12
        height: durationLoader.implicitHeight * chip.fit + 4
        radius: 10
        color: Qt.alpha(content.nearBlack, 0.81)
        Loader {
            id: durationLoader
            x: 6
            y: 2
            transformOrigin: Item.TopLeft
            scale: chip.fit
            sourceComponent: content.duration
        }
    }

    CompactAction {
        objectName: "restore-call"
        size: tile.buttonSize
        glyphSize: tile.glyphSize
        anchors.top: parent.top
        anchors.right: parent.right
        tip: tile.restoreTooltip
        glyph: CallGlyphKind.Expand
        fill: Qt.alpha(content.nearBlack, 0.75)
        onClicked: content.restoreRequested()
    }

    Item {
        objectName: "compact-call-notice-region"
        visible: content.notice !== ""
        x: 4
        width: Math.max(0, content.width - 8)
        height: noticeButton.implicitHeight
        y: content.height - tile.barHeight - height
        Accessible.role: Accessible.AlertMessage
        Accessible.name: content.notice

        Button {
            id: noticeButton
            objectName: "compact-call-notice"
            anchors.fill: parent
            padding: 4
            focusPolicy: Qt.TabFocus
            Accessible.name: content.notice
            background: Rectangle {
                radius: 8
                color: content.darkGrey
            }
            contentItem: Text {
                text: content.notice
                color: "white"
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
                font.weight: Font.DemiBold
            }
            onClicked: content.restoreRequested()
        }
    }

    Rectangle {
        objectName: "compact-call-bar"
        x: 0
        y: content.height - tile.barHeight
        width: content.width
        height: tile.barHeight
        color: content.barColor
        radius: Math.min(content.cornerRadius, height / 2)

        // Only the bottom corners are round.
        Rectangle {
            width: parent.width
            height: parent.height / 2
            color: content.barColor
        }

        Row {
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: tile.barSpacing
            spacing: tile.barSpacing

            CompactAction {
                objectName: "compact-mic"
                size: tile.buttonSize
                glyphSize: tile.glyphSize
                tip: tile.microphoneTooltip
                glyph: content.microphoneMuted ? CallGlyphKind.MicrophoneMuted : CallGlyphKind.Microphone
                available: content.canToggleMicrophone
                enabled: content.canToggleMicrophone
                onClicked: content.microphoneToggleRequested()
            }
            CompactAction {
                objectName: "compact-camera"
                size: tile.buttonSize
                glyphSize: tile.glyphSize
                visible: content.cameraLabel !== ""
                tip: content.cameraLabel
                glyph: content.cameraGlyph
                available: content.canUseCamera
                enabled: content.canUseCamera
                onClicked: content.cameraRequested()
            }
            CompactAction {
                objectName: "compact-end-call"
                size: tile.buttonSize
                glyphSize: tile.glyphSize
                tip: tile.endTooltip
                glyph: CallGlyphKind.HangUp
                fill: content.endRed
                available: content.canEnd
                enabled: content.canEnd
                onClicked: content.endRequested()
            }
        }
    }
}
