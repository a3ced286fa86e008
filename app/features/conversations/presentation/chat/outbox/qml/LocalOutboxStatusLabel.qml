import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// The small line under a message that is still in the outbox, 4 px below its meta line: where
// the record stands. A confirmed record shows nothing, an empty box, so the row does not jump
// when the server's copy replaces it.
Item {
    id: label
    objectName: "local-outbox-status-label"
    // The record's state in its stored form: "queued", "dispatched", "confirmed" or "failed".
    required property string outboxState
    property color color: Theme.chatColors.ownMuted

    readonly property string key: LocalOutboxTexts.statusLabelKey(label.outboxState)

    implicitWidth: label.key !== "" ? line.implicitWidth : 0
    implicitHeight: label.key !== "" ? line.implicitHeight + 4 : 0

    Label {
        id: line
        objectName: "local-outbox-status-text"
        y: 4
        visible: label.key !== ""
        // The keys come from the text table; qsTr keeps the line in the interface language.
        text: qsTr(label.key)
        color: label.color
        font.family: Theme.fontFamily
        font.pixelSize: 11 * Theme.textScale
    }
}
