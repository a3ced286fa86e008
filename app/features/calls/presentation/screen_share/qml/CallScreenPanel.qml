import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Calls

// The screen-share controls of one place of the call page: the toolbar action alone, or the
// notice, thumbnail and buttons (with the share and stop buttons in the full slot). Nothing is
// drawn while no share can be shown.
Item {
    id: panel

    property alias runtime: viewModel.runtime
    property alias slot: viewModel.slot
    property alias showThumbnail: viewModel.showThumbnail
    property alias messenger: viewModel.messenger
    // The call page shows a video stage behind the panel: the toolbar action and the notice draw
    // over it.
    property bool onVideoStage: false
    readonly property CallScreenPanelModel model: viewModel

    implicitWidth: viewModel.drawn ? content.implicitWidth : 0
    implicitHeight: viewModel.drawn ? content.implicitHeight : 0

    CallScreenPanelModel { id: viewModel }

    Item {
        id: content
        anchors.fill: parent
        visible: viewModel.drawn
        implicitWidth: viewModel.slot === CallScreenPanelSlot.Toolbar ? toolbarAction.implicitWidth : column.implicitWidth
        implicitHeight: viewModel.slot === CallScreenPanelSlot.Toolbar ? toolbarAction.implicitHeight : column.implicitHeight

        ProductionCallAction {
            id: toolbarAction
            visible: viewModel.slot === CallScreenPanelSlot.Toolbar && viewModel.toolbarKey !== ""
            actionKey: viewModel.toolbarKey
            label: viewModel.toolbarLabel
            tooltip: viewModel.toolbarTooltip
            semanticLabel: viewModel.toolbarTooltip
            glyph: viewModel.toolbarGlyph
            hasActive: true
            active: viewModel.toolbarHighlighted
            available: viewModel.toolbarEnabled
            overVideo: panel.onVideoStage
            onTriggered: viewModel.pressToolbar()
        }

        ColumnLayout {
            id: column
            visible: viewModel.slot !== CallScreenPanelSlot.Toolbar
            anchors.fill: parent
            spacing: 12

            Label {
                objectName: "call-screen-notice"
                Layout.fillWidth: true
                visible: viewModel.notice !== ""
                text: viewModel.notice
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                // Over a video stage the page's footer is dark in either theme.
                color: panel.onVideoStage ? "#e4e2e6" : Theme.colors.onSurface
            }

            CallScreenThumbnail {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: implicitWidth
                Layout.preferredHeight: implicitHeight
                visible: viewModel.thumbnailShown
                renderer: viewModel.thumbnailShown ? viewModel.renderer : null
                onEnlarge: viewModel.enlarge()
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8

                CallScreenButton {
                    objectName: "request-screen-share"
                    visible: viewModel.shareShown
                    text: qsTr("Compartilhar tela")
                    glyph: CallGlyphKind.ScreenShare
                    enabled: !viewModel.selecting
                    onClicked: viewModel.select()
                }
                CallScreenButton {
                    objectName: "decline-screen-share"
                    visible: viewModel.answerShown
                    text: qsTr("Recusar tela")
                    enabled: viewModel.declineEnabled
                    onClicked: viewModel.decline()
                }
                CallScreenButton {
                    objectName: "accept-screen-share"
                    visible: viewModel.answerShown
                    text: qsTr("Assistir tela")
                    enabled: viewModel.acceptEnabled
                    onClicked: viewModel.accept()
                }
                CallScreenButton {
                    objectName: "stop-screen-share"
                    visible: viewModel.stopShown
                    text: viewModel.stopLabel
                    glyph: CallGlyphKind.ScreenStop
                    prominent: viewModel.stopProminent
                    onClicked: viewModel.stop()
                }
                CallScreenButton {
                    objectName: "collapse-screen-share"
                    visible: viewModel.collapseShown
                    text: qsTr("Voltar à chamada")
                    glyph: CallGlyphKind.Back
                    onClicked: viewModel.collapse()
                }
                CallScreenButton {
                    objectName: "refresh-screen-share"
                    visible: viewModel.refreshShown
                    text: qsTr("Verificar compartilhamento")
                    onClicked: viewModel.refresh()
                }
            }
        }
    }

    Loader {
        active: viewModel.dialog !== null
        sourceComponent: CallScreenSourceDialog {
            model: viewModel.dialog // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
}
