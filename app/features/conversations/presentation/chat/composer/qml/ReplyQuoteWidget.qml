import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// The quote of the answered message inside a reply's bubble: the quoted sender over one line of
// the quoted text, behind a bar in the primary colour. A tap toggles the selection in selection
// mode, otherwise opens the answered message when it is loaded, and otherwise does nothing.
Item {
    id: quote
    property string senderName: ""
    property string text: ""
    property bool targetLoaded: false
    property bool selecting: false
    signal selectionToggleRequested()
    signal openRequested()

    implicitWidth: Math.min(220, lines.implicitWidth + 11)
    implicitHeight: lines.implicitHeight + 6
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Abrir mensagem original")

    Rectangle {
        id: bar
        width: 3
        height: parent.height
        radius: 1.5
        color: Theme.colors.primary
    }
    ColumnLayout {
        id: lines
        x: bar.width + 8
        y: 3
        width: quote.width - x
        spacing: 1
        Label {
            text: quote.senderName
            color: Theme.colors.primary
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.DemiBold
            Layout.maximumWidth: 220 - 11
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        Label {
            text: quote.text
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            Layout.maximumWidth: 220 - 11
            Layout.fillWidth: true
            maximumLineCount: 1
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
    TapHandler {
        onTapped: {
            if (quote.selecting)
                quote.selectionToggleRequested()
            else if (quote.targetLoaded)
                quote.openRequested()
        }
    }
}
