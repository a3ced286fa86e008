import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Calls

// Where the sharer picks a monitor or window and whether system audio goes with it. Shown while
// the panel holds a dialog model; closing it in any way ends that model once.
Dialog {
    id: dialog
    objectName: "call-screen-source-dialog"

    required property CallScreenSourceDialogModel model

    modal: true
    title: qsTr("O que você quer compartilhar?")
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    closePolicy: Popup.CloseOnEscape
    // The toolkit's own colours do not follow the app's dark look.
    palette.window: Theme.colors.surfaceContainerHigh
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.base: Theme.colors.surfaceContainerHigh
    palette.button: Theme.colors.surfaceContainerHighest
    palette.buttonText: Theme.colors.onSurface
    palette.light: Theme.colors.surfaceContainerHighest
    palette.midlight: Theme.colors.surfaceContainerHighest
    palette.mid: Theme.colors.outline
    palette.dark: Theme.colors.primary
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    onRejected: dialog.model.cancel()

    ScrollView {
        anchors.fill: parent
        implicitWidth: 460
        implicitHeight: 350
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: parent.width
            spacing: 0

            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: qsTr("Escolha um monitor ou uma janela. A transmissão só começa após o aceite da outra pessoa.")
            }
            Item { implicitHeight: 8 }

            BusyIndicator {
                objectName: "screen-sources-loading"
                Layout.alignment: Qt.AlignHCenter
                visible: dialog.model.listing === CallScreenSourceDialogModel.Loading
                running: visible
            }
            Label {
                objectName: "screen-sources-failed"
                Layout.fillWidth: true
                visible: dialog.model.listing === CallScreenSourceDialogModel.Failed
                wrapMode: Text.WordWrap
                text: qsTr("Não foi possível listar as fontes.")
            }
            Label {
                objectName: "screen-sources-empty"
                Layout.fillWidth: true
                visible: dialog.model.listing === CallScreenSourceDialogModel.Empty
                wrapMode: Text.WordWrap
                text: qsTr("Nenhuma fonte disponível.")
            }
            Repeater {
                model: dialog.model.sources
                delegate: ItemDelegate {
                    id: row
                    required property string sourceId
                    required property string label
                    required property int glyph
                    required property string subtitle
                    required property bool selected

                    objectName: "screen-source-" + row.sourceId
                    Layout.fillWidth: true
                    highlighted: row.selected
                    Accessible.role: Accessible.ListItem
                    Accessible.name: row.label
                    Accessible.description: row.subtitle
                    Accessible.selected: row.selected
                    // As a list item the row offers no press of its own: a screen reader or the
                    // keyboard chooses it through this one.
                    Accessible.onPressAction: dialog.model.select(row.sourceId) // qmllint disable unqualified
                    onClicked: dialog.model.select(row.sourceId) // qmllint disable unqualified

                    contentItem: RowLayout {
                        spacing: 12
                        CallControlGlyph {
                            kind: row.glyph
                            size: 26
                            color: Theme.colors.onSurface
                            implicitWidth: 26
                            implicitHeight: 26
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: row.label
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                            }
                            Label {
                                Layout.fillWidth: true
                                text: row.subtitle
                                opacity: 0.7
                                elide: Text.ElideRight
                            }
                        }
                        CallControlGlyph {
                            visible: row.selected
                            kind: CallGlyphKind.Check
                            size: 26
                            color: Theme.colors.primary
                            implicitWidth: 26
                            implicitHeight: 26
                        }
                    }
                }
            }
            CheckBox {
                objectName: "screen-source-audio"
                Layout.fillWidth: true
                text: qsTr("Incluir áudio do sistema")
                checked: dialog.model.includeSystemAudio
                onToggled: dialog.model.includeSystemAudio = checked
            }
            Label {
                objectName: "screen-source-audio-note"
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                opacity: 0.7
                text: dialog.model.audioNote
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "cancel-screen-source"
            text: qsTr("Cancelar")
            onClicked: dialog.reject()
        }
        Button {
            objectName: "confirm-screen-source"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            text: qsTr("Solicitar compartilhamento")
            highlighted: true
            enabled: dialog.model.canConfirm
            onClicked: dialog.model.confirm()
        }
    }
}
