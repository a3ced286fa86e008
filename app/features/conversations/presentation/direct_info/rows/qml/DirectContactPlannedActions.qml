import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

// "Outras opções do contato": the export, contact sharing, the call tone and the options still
// to come, folded at first. The export and the call-tone chooser belong to later parts of the
// app: the export is drawn disabled, and the call tone is asked of the page.
Column {
    id: planned
    objectName: "direct-info-planned-actions"

    property string conversationId: ""
    property bool canShare: false
    property bool expanded: false

    signal share()
    signal callToneRequested()

    DirectInfoProfileRow {
        objectName: "direct-info-planned-toggle"
        width: planned.width
        glyph: InfoGlyph.ManageAccounts
        title: qsTr("Outras opções do contato")
        actionable: true
        onActivated: planned.expanded = !planned.expanded
        InfoGlyph {
            width: 22
            height: 22
            rotation: planned.expanded ? 180 : 0
            kind: InfoGlyph.ExpandMore
            color: Theme.colors.onSurfaceVariant
        }
    }
    Column {
        objectName: "direct-info-planned-children"
        visible: planned.expanded
        width: planned.width

        DirectInfoProfileRow {
            objectName: "direct-info-export"
            width: parent.width
            enabled: false
            glyph: InfoGlyph.Export
            glyphColor: Theme.colors.outline
            title: qsTr("Exportar conversa")
        }
        DirectInfoProfileRow {
            objectName: "direct-info-share-contact"
            width: parent.width
            enabled: planned.canShare
            actionable: planned.canShare
            glyph: InfoGlyph.ContactCard
            glyphColor: planned.canShare ? Theme.colors.onSurfaceVariant : Theme.colors.outline
            title: qsTr("Compartilhar contato")
            onActivated: planned.share()
        }
        DirectInfoProfileRow {
            objectName: "direct-info-call-tone"
            width: parent.width
            actionable: true
            glyph: InfoGlyph.MusicNote
            title: qsTr("Toque de chamada")
            subtitle: qsTr("Para todas as chamadas neste aparelho")
            onActivated: planned.callToneRequested()
        }
        DirectInfoProfileRow {
            objectName: "direct-info-lock"
            width: parent.width
            enabled: false
            glyph: InfoGlyph.Lock
            glyphColor: Theme.colors.outline
            title: qsTr("Trancar conversa")
            subtitle: qsTr("Em breve")
        }
        DirectInfoProfileRow {
            objectName: "direct-info-restricted"
            width: parent.width
            enabled: false
            glyph: InfoGlyph.EyeOff
            glyphColor: Theme.colors.outline
            title: qsTr("Conversa restrita")
            subtitle: qsTr("Em breve")
        }
        DirectInfoProfileRow {
            objectName: "direct-info-favorite-contact"
            width: parent.width
            enabled: false
            glyph: InfoGlyph.Heart
            glyphColor: Theme.colors.outline
            title: qsTr("Adicionar contato aos favoritos")
            subtitle: qsTr("Em breve")
        }
        DirectInfoProfileRow {
            objectName: "direct-info-add-to-list"
            width: parent.width
            enabled: false
            glyph: InfoGlyph.ListAdd
            glyphColor: Theme.colors.outline
            title: qsTr("Adicionar à lista")
            subtitle: qsTr("Em breve")
        }
    }
}
