import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Avatars
import Trivalo.Calls

// The one screen of a one-to-one call. Everything it shows comes from the model's picture; the
// page only lays the pieces out. In desktop-pane form it sits beside the conversation list as a
// card; in floating form it is the floating window's compact content.
//
// The pieces are handed to the layouts as Components that other files instantiate, so they cannot
// be bound components; they reach the page by its id.
// qmllint disable unqualified
Item {
    id: page

    required property DirectCallPageModel model
    property bool desktopPane: false
    property bool floating: false
    // The audio-output control's controller maker; null for the real one.
    property WindowsAudioOutputControllerFactory audioOutputControllerFactory: null

    readonly property directCallPicture picture: page.model.picture
    readonly property directCallPageTexts texts: page.model.texts
    readonly property rect card: page.desktopPane
                                 ? page.model.desktopPaneCard(page.width, page.height, page.picture.showsVideo)
                                 : Qt.rect(0, 0, page.width, page.height)
    readonly property bool asCard: page.desktopPane && page.model.desktopPaneStart(page.width, page.height) > 0
    readonly property color nearBlack: "#0b0c0e"

    component FilledButton: Button {
        id: filled
        contentItem: Label {
            text: filled.text
            color: Theme.colors.onPrimary
            font.family: Theme.fontFamily
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 40
            implicitWidth: 88
            radius: 20
            color: Theme.colors.primary
        }
    }

    component TextButton: Button {
        id: plain
        flat: true
        contentItem: Label {
            text: plain.text
            color: Theme.colors.primary
            font.family: Theme.fontFamily
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            implicitHeight: 40
            implicitWidth: 88
            radius: 20
            color: plain.hovered ? Theme.colors.surfaceContainerHighest : "transparent"
        }
    }

    component ReplyButton: Button {
        id: replyButton
        flat: true
        contentItem: Row {
            spacing: 8
            TrivaloIcon {
                anchors.verticalCenter: parent.verticalCenter
                kind: TrivaloIcon.Conversations
                size: 18
                color: replyButton.enabled ? Theme.colors.primary : Theme.colors.outlineVariant
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: replyButton.text
                color: replyButton.enabled ? Theme.colors.primary : Theme.colors.outlineVariant
                font.family: Theme.fontFamily
            }
        }
        background: Rectangle {
            implicitHeight: 40
            radius: 20
            color: replyButton.hovered && replyButton.enabled ? Theme.colors.surfaceContainerHigh : "transparent"
        }
    }

    // ---- the pieces the layouts draw -------------------------------------------------------------

    Component {
        id: avatarPiece
        Item {
            objectName: "direct-call-avatar"
            implicitWidth: 136
            implicitHeight: 136
            AuthenticatedAvatar {
                anchors.fill: parent
                visible: page.picture.hasAvatar
                avatarUrl: page.picture.avatarUrl
                revision: 0
                radius: 68
                allowDownload: true
                fullView: false
            }
            DirectCallAvatarFallback {
                anchors.centerIn: parent
                visible: !page.picture.hasAvatar
                name: page.picture.hasName ? page.picture.peerName : ""
            }
        }
    }

    Component {
        id: controlsPiece
        DirectCallControls {
            id: rowControls
            controlsModel: page.model.controls
            callControlsItem: rowControls
            audioOutputControllerFactory: page.audioOutputControllerFactory
            screenRuntime: page.model.screenRuntime
            messenger: page.model.messenger
        }
    }

    Component {
        id: emptyPiece
        Item {}
    }

    Component {
        id: mediaNoticePiece
        DirectCallMediaNotice {
            controlsModel: page.model.controls
        }
    }

    // The alert is the item around the text: a Label speaks only as static text, so a screen
    // reader would never announce a change of the notice.
    Component {
        id: noticePiece
        Item {
            objectName: page.picture.noticeIsError ? "direct-call-error" : "call-establishment-notice"
            readonly property string text: page.picture.noticeText
            implicitWidth: noticeLabel.implicitWidth
            implicitHeight: noticeLabel.implicitHeight
            Accessible.role: Accessible.AlertMessage
            Accessible.name: page.picture.noticeText

            Label {
                id: noticeLabel
                width: parent.width
                text: page.picture.noticeText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                // The Windows video arrangement draws a light theme on its dark scheme: the
                // theme's own on-surface colour would be dark text on its dark footer.
                color: page.picture.noticeIsError ? Theme.colors.error
                       : page.picture.noticeOnVideo ? "white"
                       : page.picture.windowsActive && page.picture.showsVideo && !Theme.dark ? "#e4e2e6"
                       : Theme.colors.onSurface
                Accessible.ignored: true
            }
        }
    }

    Component {
        id: replyPiece
        ReplyButton {
            objectName: "reply-with-message"
            text: page.texts.replyWithMessage
            enabled: page.model.replyEnabled
            onClicked: page.model.replyWithMessage()
        }
    }

    // The screen-share panel's second place: beside the toolbar action, or with its own share and
    // stop buttons where the toolbar has none.
    Component {
        id: screenPanelPiece
        CallScreenPanel {
            objectName: "screen-panel-" + page.picture.callId
            runtime: page.model.screenRuntime
            slot: page.picture.screenPanelSlot
            showThumbnail: page.picture.screenPanelThumbnail
            messenger: page.model.messenger
            onVideoStage: page.picture.showsVideo
        }
    }

    Component {
        id: screenThumbnailPiece
        CallScreenThumbnail {
            renderer: page.picture.screenRenderer
            onEnlarge: page.model.showSharedScreen()
        }
    }

    Component {
        id: screenViewPiece
        CallScreenView {
            renderer: page.picture.screenRenderer
        }
    }

    Component {
        id: audioPlaceholderPiece
        Item {
            objectName: "d4-audio-output-control-disabled"
            width: 0
            height: 0
        }
    }

    Component {
        id: progressPiece
        BusyIndicator {
            objectName: "direct-call-progress"
            running: true
            implicitWidth: 32
            implicitHeight: 32
        }
    }

    Component {
        id: durationPiece
        CallDurationPresentation {
            objectName: page.picture.durationKey
            callId: page.picture.callId
            startedAt: new Date(page.picture.acceptedAtMs)
            overDarkSurface: page.picture.videoActive
        }
    }

    Component {
        id: floatingDurationPiece
        CallDurationPresentation {
            callId: page.picture.callId
            startedAt: new Date(page.picture.acceptedAtMs)
            overDarkSurface: true
        }
    }

    Component {
        id: remoteViewPiece
        CallRemoteVideoView {}
    }

    Component {
        id: localViewPiece
        CallLocalVideoView {
            facing: page.picture.localFacing
        }
    }

    Component {
        id: floatingVideoPiece
        CallRemoteVideoView {
            renderer: page.picture.remoteRenderer
        }
    }

    Component {
        id: stagePiece
        ProductionVideoStage {
            remotePhase: page.picture.remotePhase
            remoteRenderer: page.picture.remoteRenderer
            remoteStatus: page.picture.remoteStatus
            remoteViewBuilder: remoteViewPiece
            localPhase: page.picture.localPhase
            localRenderer: page.picture.localRenderer
            localViewBuilder: localViewPiece
            screenThumbnail: page.picture.screenStageThumbnail ? screenThumbnailPiece : null
            screenView: page.picture.screenExpanded ? screenViewPiece : null
            mobilePlatform: page.picture.mobile
            bottomInset: 0
        }
    }

    // ---- the full page ---------------------------------------------------------------------------

    Rectangle {
        id: paneCard
        objectName: page.asCard ? "desktop-call-pane" : "desktop-call-pane-fill"
        visible: !page.floating && !page.picture.empty
        x: page.card.x
        y: page.card.y
        width: page.card.width
        height: page.card.height
        radius: page.asCard ? 20 : 0
        color: Theme.colors.surface
        border.width: page.asCard ? 1 : 0
        border.color: Theme.colors.outlineVariant
        clip: page.asCard

        Rectangle {
            id: screen
            objectName: "direct-call-page"
            anchors.fill: parent
            anchors.margins: paneCard.border.width
            radius: paneCard.radius
            color: page.picture.showsVideo ? page.nearBlack : Theme.colors.surface
            clip: page.asCard

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                Rectangle {
                    id: appBar
                    objectName: "direct-call-app-bar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 56
                    visible: page.picture.showsAppBar
                    color: page.picture.showsVideo ? page.nearBlack : Theme.colors.surface
                    radius: screen.radius

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 16
                        spacing: 8

                        // The route's own back button where nothing else leads the bar: it runs
                        // the page's back handling, never a plain pop.
                        WindowsCallBackButton {
                            objectName: "direct-call-back"
                            visible: page.picture.automaticBack && !page.model.layoutCanMinimize
                            glyphColor: page.picture.showsVideo ? "white" : Theme.colors.onSurface
                            onClicked: page.model.requestBack()
                        }
                        MinimizeCallButton {
                            visible: page.model.layoutCanMinimize
                            glyphColor: page.picture.showsVideo ? "white" : Theme.colors.onSurface
                            onClicked: page.model.minimize()
                        }
                        Label {
                            Layout.fillWidth: true
                            Layout.leftMargin: page.model.layoutCanMinimize || page.picture.automaticBack ? 0 : 8
                            text: page.picture.title
                            elide: Text.ElideRight
                            font.pixelSize: 20 * Theme.textScale
                            color: page.picture.showsVideo ? "white" : Theme.colors.onSurface
                        }
                    }
                }

                Item {
                    id: body
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Accessible.name: page.picture.videoActive ? page.picture.title : ""

                    ProductionCallLayout {
                        id: callLayout
                        objectName: page.picture.layoutKey
                        anchors.fill: parent
                        visible: !page.picture.windowsActive
                        showsVideo: page.picture.showsVideo
                        mobilePlatform: page.picture.mobile
                        avatar: avatarPiece
                        peerName: page.picture.peerName
                        statusText: page.picture.statusText
                        statusGlyph: page.picture.statusIcon === 0 ? CallGlyphKind.None
                                     : (page.picture.statusIcon === 1 ? CallGlyphKind.Video : CallGlyphKind.Handset)
                        statusIconKind: page.picture.statusIcon === 0 ? TrivaloIcon.Clock : -1
                        controls: page.picture.controlsInBottomBar ? emptyPiece : controlsPiece
                        controlsRequired: page.picture.controlsRequired
                        canMinimize: page.model.layoutCanMinimize
                        videoStage: page.picture.showsVideo ? stagePiece : null
                        mediaNotice: page.picture.active && page.model.controls.mediaNoticeText !== ""
                                     ? mediaNoticePiece : null
                        notice: page.picture.noticeText !== "" ? noticePiece : null
                        secondaryAction: page.picture.secondaryAction === 1 ? replyPiece
                                         : page.picture.secondaryAction === 2 ? screenPanelPiece : null
                        audioOutputPlaceholder: page.picture.audioOutputPlaceholder ? audioPlaceholderPiece : null
                        progress: page.picture.progress ? progressPiece : null
                        duration: page.picture.showsDuration ? durationPiece : null
                        onMinimizeRequested: page.model.minimize()
                    }

                    Loader {
                        anchors.fill: parent
                        active: page.picture.windowsActive && !page.floating
                        sourceComponent: WindowsActiveCallLayout {
                            call: callLayout
                            title: page.picture.title
                        }
                    }
                }

                Item {
                    objectName: "direct-call-bottom-bar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: bottomControls.implicitHeight + 12
                    visible: page.picture.controlsInBottomBar

                    DirectCallControls {
                        id: bottomControls
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: parent.top
                        controlsModel: page.model.controls
                        callControlsItem: bottomControls
                        audioOutputControllerFactory: page.audioOutputControllerFactory
                    }
                }
            }
        }
    }

    // ---- the floating form -----------------------------------------------------------------------

    Loader {
        anchors.fill: parent
        active: page.floating && page.picture.floatingShown && page.model.restoreAvailable
        sourceComponent: CompactCallContent {
            peerName: page.picture.peerName
            avatar: avatarPiece
            duration: page.picture.floatingShowsDuration ? floatingDurationPiece : null
            video: page.picture.floatingVideo === 2 ? floatingVideoPiece
                   : page.picture.floatingVideo === 1 ? screenViewPiece : null
            cameraLabel: page.picture.floatingCameraLabel
            cameraGlyph: page.picture.floatingCamera === 2 ? CallGlyphKind.SwitchCamera : CallGlyphKind.Video
            notice: page.picture.floatingNotice
            microphoneMuted: page.picture.microphoneMuted
            canToggleMicrophone: page.picture.microphoneToggleEnabled
            canUseCamera: page.picture.floatingCameraEnabled
            canEnd: page.picture.endEnabled
            onRestoreRequested: page.model.restore()
            onMicrophoneToggleRequested: page.model.toggleMicrophone()
            onCameraRequested: page.model.floatingCameraAction()
            onEndRequested: page.model.endCall()
        }
    }

    // ---- back confirmation and reply sheet -------------------------------------------------------

    Popup {
        id: confirmation
        objectName: "direct-call-back-confirmation"
        parent: T.Overlay.overlay
        modal: true
        dim: true
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        width: Math.min(400, parent ? parent.width - 32 : 400)
        padding: 24
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        // A dismissed dialog is a "stay"; an answered one is already closed in the model.
        onClosed: page.model.confirmBack(false)

        background: Rectangle {
            radius: 28
            color: Theme.colors.surfaceContainerHigh
        }

        contentItem: Column {
            spacing: 16
            Label {
                width: parent.width
                text: page.model.backConfirmation.title
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22 * Theme.textScale
            }
            Label {
                width: parent.width
                text: page.model.backConfirmation.text
                wrapMode: Text.Wrap
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                TextButton {
                    objectName: "direct-call-back-stay"
                    text: page.model.backConfirmation.stayLabel
                    onClicked: page.model.confirmBack(false)
                }
                FilledButton {
                    objectName: "direct-call-back-confirm"
                    text: page.model.backConfirmation.confirmLabel
                    onClicked: page.model.confirmBack(true)
                }
            }
        }
    }

    Popup {
        id: replySheet
        objectName: "direct-call-reply-sheet"
        parent: T.Overlay.overlay
        modal: true
        x: (parent ? (parent.width - width) / 2 : 0)
        y: (parent ? parent.height - height : 0)
        width: Math.min(480, parent ? parent.width : 480)
        padding: 16
        onClosed: page.model.dismissReplySheet()

        background: Rectangle {
            color: Theme.colors.surfaceContainerHigh
            radius: 16
        }

        ColumnLayout {
            width: parent.width
            spacing: 4
            Label {
                Layout.fillWidth: true
                text: page.texts.replySheetHeader
                font.bold: true
                color: Theme.colors.onSurface
            }
            Repeater {
                model: page.texts.replies
                delegate: ItemDelegate {
                    id: reply
                    required property string modelData
                    required property int index
                    objectName: "direct-call-reply-" + reply.index
                    Layout.fillWidth: true
                    text: reply.modelData
                    palette.text: Theme.colors.onSurface
                    palette.windowText: Theme.colors.onSurface
                    onClicked: page.model.chooseReply(reply.modelData)
                }
            }
        }
    }

    Connections {
        target: page.model
        function onBackConfirmationChanged() {
            if (page.model.backConfirmation.open)
                confirmation.open();
            else
                confirmation.close();
        }
        function onReplySheetOpenChanged() {
            if (page.model.replySheetOpen)
                replySheet.open();
            else
                replySheet.close();
        }
    }
}
