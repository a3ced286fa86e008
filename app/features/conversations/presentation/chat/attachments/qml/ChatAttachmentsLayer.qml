import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// Lines marked "qmllint disable unqualified" read this file's ids inside a delegate or a loaded
// component: the linter of Qt 6.4 cannot tell that these are made in this file's context.
//
// What the chat's attachment flows open over the page: the sticker picker and the local mode's
// sample sheet, each while the model asks for it. Files are chosen in the app's file dialog.
Item {
    id: host
    required property ChatAttachmentsModel model

    objectName: "chat-attachments-layer"

    Loader {
        active: host.model.stickerPicker !== null
        sourceComponent: ChatStickerPicker {
            model: host.model.stickerPicker // qmllint disable unqualified
        }
    }

    ChatAttachmentSheet {
        id: samples
        objectName: "chat-sample-attachments"
        shown: host.model.samplesOpen
        height: sampleList.implicitHeight + samples.topPadding + samples.bottomPadding
        onDismissed: host.model.dismissSamples()

        ColumnLayout {
            id: sampleList
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
            Repeater {
                model: host.model.sampleIds
                delegate: ItemDelegate {
                    id: row
                    required property string modelData
                    objectName: "simulated-attachment-" + row.modelData
                    Layout.fillWidth: true
                    leftPadding: 24
                    text: host.model.sampleTitle(row.modelData) // qmllint disable unqualified
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                    contentItem: RowLayout {
                        spacing: 16
                        Rectangle {
                            Layout.preferredWidth: 36
                            Layout.preferredHeight: 36
                            radius: 8
                            color: host.model.sampleColor(row.modelData) // qmllint disable unqualified
                            TrivaloIcon {
                                anchors.centerIn: parent
                                visible: host.model.sampleColor(row.modelData).a === 0 // qmllint disable unqualified
                                kind: TrivaloIcon.Attachment
                                size: 20
                                color: Theme.colors.onSurfaceVariant
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            Text {
                                text: row.text
                                font: row.font
                                color: Theme.colors.onSurface
                            }
                            Text {
                                visible: text !== ""
                                text: host.model.sampleSizeLabel(row.modelData) // qmllint disable unqualified
                                font.family: Theme.fontFamily
                                font.pixelSize: 13 * Theme.textScale
                                color: Theme.colors.onSurfaceVariant
                            }
                        }
                    }
                    onClicked: host.model.chooseSample(row.modelData) // qmllint disable unqualified
                }
            }
        }
    }
}
