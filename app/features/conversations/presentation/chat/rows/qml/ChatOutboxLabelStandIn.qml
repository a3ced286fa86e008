import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// Stand-in for the outbox state line until LocalOutboxStatusLabel joins the module; it goes away
// when the row uses the real label.
Label {
    id: label

    property string outboxState: ""

    signal activated()

    objectName: "local-outbox-status-" + outboxState
    text: outboxState === "queued" || outboxState === "dispatched" ? qsTr("Enviando…")
                                                                   : outboxState === "failed" ? qsTr("Falha no envio") : ""
    color: outboxState === "failed" ? Theme.colors.error : Theme.colors.onSurfaceVariant
    font.family: Theme.fontFamily
    font.pixelSize: 11 * Theme.textScale

    TapHandler {
        onTapped: label.activated()
    }
}
