import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// "Outras opções do contato": the export, contact sharing, the call tone and the options still
// to come, folded at first.
Column {
    id: planned

    property string conversationId: ""
    property bool canShare: false

    signal share()
    signal callToneRequested()
}
