import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The sheet of a shared contact: the title, the avatar and name, the phone, one state line and
// "Fechar". It draws nothing once the session is no longer the one it was opened for.
Item {
    id: sheet
    objectName: "shared-contact-sheet"

    required property SharedContactSheetModel model

    implicitWidth: 440
    implicitHeight: sheet.model.rendered ? Math.min(column.implicitHeight + 24, 2000) : 0

    Flickable {
        anchors.fill: parent
        visible: sheet.model.rendered
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            y: 8
            width: parent.width
            spacing: 12

            // The drag handle.
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 32
                height: 4
                radius: 2
                color: Theme.colors.onSurfaceVariant
                opacity: 0.4
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: sheet.model.title
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.DemiBold
            }
            GroupMemberAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                name: sheet.model.name
                avatarUrl: sheet.model.avatarUrl
                revision: 0
                radius: 32
            }
            Label {
                objectName: "shared-contact-name"
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: sheet.model.name
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22 * Theme.textScale
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "shared-contact-phone"
                visible: sheet.model.phone !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: sheet.model.phone
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
            }

            // The one state line.
            Item {
                objectName: "shared-contact-state"
                width: parent.width
                height: stateLine.implicitHeight

                Column {
                    id: stateLine
                    width: parent.width - 32
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6

                    Label {
                        visible: sheet.model.line === SharedContactSheetModel.Self
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: sheet.model.lineText
                        color: Theme.colors.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                    BusyIndicator {
                        objectName: "shared-contact-loading"
                        visible: sheet.model.line === SharedContactSheetModel.Loading
                        running: visible
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 24
                        height: 24
                        Accessible.name: sheet.model.waitText
                    }
                    Label {
                        objectName: "shared-contact-error"
                        visible: sheet.model.line === SharedContactSheetModel.Error
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: sheet.model.lineText
                        color: Theme.colors.error
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                    }
                    Button {
                        objectName: "shared-contact-retry"
                        visible: sheet.model.retryOffered
                        anchors.horizontalCenter: parent.horizontalCenter
                        flat: true
                        text: sheet.model.retryText
                        onClicked: sheet.model.retry()
                    }
                    Row {
                        objectName: "shared-contact-saved"
                        visible: sheet.model.line === SharedContactSheetModel.Saved
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            radius: 10
                            color: Theme.colors.primary
                            TrivaloIcon {
                                anchors.centerIn: parent
                                kind: TrivaloIcon.Check
                                size: 14
                                color: Theme.colors.onPrimary
                            }
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: sheet.model.lineText
                            color: Theme.colors.onSurface
                            font.family: Theme.fontFamily
                            font.pixelSize: 14 * Theme.textScale
                        }
                    }
                    Button {
                        id: saveButton
                        objectName: "shared-contact-save"
                        visible: sheet.model.line === SharedContactSheetModel.Save
                        anchors.horizontalCenter: parent.horizontalCenter
                        onClicked: sheet.model.save()
                        background: Rectangle {
                            radius: height / 2
                            color: Theme.colors.primary
                        }
                        contentItem: Row {
                            spacing: 8
                            TrivaloIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                kind: TrivaloIcon.PersonAdd
                                size: 18
                                color: Theme.colors.onPrimary
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: sheet.model.lineText
                                color: Theme.colors.onPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 14 * Theme.textScale
                                font.weight: Font.Medium
                            }
                        }
                    }
                }
            }

            Button {
                objectName: "shared-contact-close"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: sheet.model.closeText
                onClicked: sheet.model.close()
            }
        }
    }
}
