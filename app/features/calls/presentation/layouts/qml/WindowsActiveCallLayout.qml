import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Calls

// An accepted call on Windows, arranged for a desktop window from the pieces of the call's
// ProductionCallLayout (`call`, which is given but not shown). Voice: a header, the ringed avatar
// over a drawn backdrop and the controls below, always shown. Video: the stage fills the window
// with the name over it, and a click on the stage (or Space or Enter on it) hides and shows the
// controls, unless something in them must stay in sight.
Rectangle {
    id: windows
    objectName: rules.showsVideo ? "windows-active-video" : "windows-active-voice"

    required property ProductionCallLayout call
    // "Chamada de voz" or "Chamada de vídeo", as the page chose it.
    property string title: ""
    // Pops the call's route for the back button shown when the call cannot be minimized.
    property Navigator navigator: null

    readonly property alias model: rules
    // Video is drawn on a dark scheme even in the light theme.
    readonly property bool darkScheme: rules.showsVideo && !Theme.dark
    readonly property color surfaceColor: windows.darkScheme ? "#141518" : Theme.colors.surface
    readonly property color onSurfaceColor: windows.darkScheme ? "#e4e2e6" : Theme.colors.onSurface

    color: windows.surfaceColor

    function goBack() {
        if (windows.navigator !== null && windows.navigator.canPop) windows.navigator.maybePop();
    }

    WindowsActiveCallLayoutModel {
        id: rules
        showsVideo: windows.call.showsVideo
        layoutKey: windows.call.objectName
        controlsRequired: windows.call.controlsRequired
        hasMediaNotice: windows.call.mediaNotice !== null
        hasNotice: windows.call.notice !== null
        hasProgress: windows.call.progress !== null
        layoutWidth: windows.width
        layoutHeight: windows.height
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        WindowsActiveCallHeader {
            Layout.fillWidth: true
            visible: !rules.showsVideo
            canMinimize: windows.call.canMinimize
            title: windows.title
            compact: rules.narrow
            onMinimizeRequested: windows.call.minimizeRequested()
            onBackRequested: windows.goBack()
        }

        Item {
            objectName: "windows-active-call-body"
            Layout.fillWidth: true
            Layout.fillHeight: true

            WindowsVoiceIdentity {
                anchors.fill: parent
                visible: !rules.showsVideo
                call: windows.call
                compact: rules.narrow || rules.shortHeight
                avatarDiameter: rules.avatarDiameter
                identityGap: rules.identityGap
            }

            // A plain item, not a focus scope: focusing the stage focuses the stage itself, never
            // the button over it that last had focus.
            Item {
                id: stage
                objectName: "windows-call-stage"
                anchors.fill: parent
                visible: rules.showsVideo
                activeFocusOnTab: true

                Accessible.role: rules.required ? Accessible.NoRole : Accessible.Button
                Accessible.name: rules.stageToggleLabel
                Accessible.focusable: true
                Accessible.onPressAction: rules.toggleControls()

                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        rules.toggleControls();
                        event.accepted = true;
                    }
                }

                Loader {
                    anchors.fill: parent
                    active: rules.showsVideo && windows.call.videoStage !== null
                    sourceComponent: windows.call.videoStage
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        stage.forceActiveFocus();
                        rules.toggleControls();
                    }
                }

                Row {
                    x: 12
                    y: 10
                    width: Math.min(implicitWidth, windows.width * 0.58)
                    spacing: 4

                    MinimizeCallButton {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: rules.controlsShown && windows.call.canMinimize
                        glyphColor: "white"
                        onClicked: windows.call.minimizeRequested()
                    }
                    WindowsCallBackButton {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: rules.controlsShown && !windows.call.canMinimize
                        glyphColor: "white"
                        onClicked: windows.goBack()
                    }

                    // The name block lets clicks through to the stage.
                    Column {
                        id: nameBlock
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, Math.min(Math.max(videoName.implicitWidth, videoStatus.implicitWidth,
                                                             videoDuration.implicitWidth),
                                                    windows.width * 0.58 - 48))
                        enabled: false
                        Text {
                            id: videoName
                            objectName: "direct-call-peer-name"
                            width: nameBlock.width
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: "white"
                            style: Text.Raised
                            styleColor: Qt.rgba(0, 0, 0, 0.8)
                            font.family: Theme.fontFamily
                            font.pixelSize: 16 * Theme.textScale
                            font.weight: Font.DemiBold
                            text: windows.call.peerName
                        }
                        Loader {
                            id: videoDuration
                            active: windows.call.duration !== null
                            visible: active
                            sourceComponent: windows.call.duration
                        }
                        Text {
                            id: videoStatus
                            visible: windows.call.duration === null
                            width: nameBlock.width
                            elide: Text.ElideRight
                            color: "white"
                            style: Text.Raised
                            styleColor: Qt.rgba(0, 0, 0, 0.8)
                            font.family: Theme.fontFamily
                            font.pixelSize: 13 * Theme.textScale
                            text: windows.call.statusText
                        }
                    }
                }
            }
        }

        // Hidden, the footer keeps its pieces (and their state) but takes no room, no input and
        // no focus, so Tab passes it by.
        Rectangle {
            id: footer
            objectName: "windows-call-footer"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(footerColumn.implicitHeight + 2 * rules.footerVerticalMargin,
                                             rules.footerMaxHeight)
            visible: rules.controlsShown
            color: rules.showsVideo ? windows.surfaceColor : Theme.colors.surfaceContainerLow

            Rectangle {
                visible: !rules.showsVideo
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 1
                color: Theme.colors.outlineVariant
            }

            Flickable {
                id: controlsScroll
                objectName: "windows-call-controls-scroll"
                anchors.fill: parent
                anchors.leftMargin: rules.footerSideMargin
                anchors.rightMargin: rules.footerSideMargin
                anchors.topMargin: rules.footerVerticalMargin
                anchors.bottomMargin: rules.footerVerticalMargin
                contentWidth: width
                contentHeight: footerColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                clip: true

                Column {
                    id: footerColumn
                    width: controlsScroll.width

                    Loader {
                        width: parent.width
                        active: windows.call.notice !== null
                        visible: active
                        sourceComponent: windows.call.notice
                    }
                    Item { width: 1; height: 6; visible: windows.call.notice !== null }
                    Loader {
                        width: parent.width
                        active: windows.call.mediaNotice !== null
                        visible: active
                        sourceComponent: windows.call.mediaNotice
                    }
                    Item { width: 1; height: 6; visible: windows.call.mediaNotice !== null }
                    WindowsCallToolbar {
                        width: parent.width
                        Loader {
                            objectName: "windows-call-controls"
                            active: windows.call.controls !== null
                            sourceComponent: windows.call.controls
                        }
                    }
                    Loader {
                        width: parent.width
                        active: windows.call.secondaryAction !== null
                        visible: active
                        sourceComponent: windows.call.secondaryAction
                    }
                    Loader {
                        active: windows.call.audioOutputPlaceholder !== null
                        visible: active
                        sourceComponent: windows.call.audioOutputPlaceholder
                    }
                    Loader {
                        anchors.horizontalCenter: parent.horizontalCenter
                        active: windows.call.progress !== null
                        visible: active
                        sourceComponent: windows.call.progress
                    }
                }
            }
        }
    }
}
