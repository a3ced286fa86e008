import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The message area: the retained timeline or a progress indicator while loading, the error's
// text, the empty state, or the list of the presented messages.
Item {
    id: area
    required property ChatPageModel model
    property Component historyTimeline: null

    readonly property int body: area.model.body

    BusyIndicator {
        objectName: "chat-loading"
        anchors.centerIn: parent
        visible: area.body === ChatPageModel.Loading
        running: visible
    }

    Loader {
        objectName: "chat-history-timeline"
        anchors.fill: parent
        active: area.body === ChatPageModel.HistoryTimeline && area.historyTimeline !== null
        sourceComponent: area.historyTimeline
    }

    Label {
        objectName: "chat-error"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 32)
        visible: area.body === ChatPageModel.Error
        text: area.model.errorText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        color: Theme.colors.error
    }

    Column {
        objectName: "chat-empty-state"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 4
        visible: area.body === ChatPageModel.Empty
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: qsTr("Nenhuma mensagem ainda")
            font.bold: true
            color: Theme.colors.onSurface
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            visible: area.model.group
            wrapMode: Text.Wrap
            text: qsTr("Envie a primeira mensagem para começar a conversa.")
            color: Theme.colors.onSurfaceVariant
        }
    }

    ListView {
        id: list
        objectName: "chat-message-list"
        anchors.fill: parent
        anchors.margins: 8
        visible: area.body === ChatPageModel.List
        clip: true
        spacing: 4
        model: area.model.rows

        header: Item {
            width: list.width // qmllint disable unqualified
            height: area.model.loadingOlder ? 32 : 0 // qmllint disable unqualified
            BusyIndicator {
                objectName: "chat-older-loader"
                anchors.centerIn: parent
                visible: area.model.loadingOlder // qmllint disable unqualified
                running: visible
                height: 24
            }
        }

        delegate: Item {
            id: row
            required property string messageKey
            required property bool own
            required property string text

            width: ListView.view.width
            height: bubble.height

            Rectangle {
                id: bubble
                objectName: "message-content-" + row.messageKey
                anchors.right: row.own ? parent.right : undefined
                anchors.left: row.own ? undefined : parent.left
                width: Math.min(label.implicitWidth + 16, row.width * 0.75)
                height: label.implicitHeight + 12
                radius: 10
                color: row.own ? Theme.colors.primaryContainer : Theme.colors.surfaceContainerHigh

                Label {
                    id: label
                    x: 8
                    y: 6
                    width: parent.width - 16
                    wrapMode: Text.Wrap
                    text: row.text
                    color: Theme.colors.onSurface
                }
            }
        }
    }
}
