import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// One entry of the page's action block: a round tinted icon, a title and a subtitle. Disabled,
// its icon is drawn in the outline colour.
ItemDelegate {
    id: action
    required property int iconKind
    required property string title
    required property string subtitle

    topPadding: 8
    bottomPadding: 8
    implicitHeight: Math.max(72, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    Accessible.name: action.title
    // Chosen by a screen reader (or the keyboard user it serves) as by a click.
    Accessible.onPressAction: action.clicked()
    background: Rectangle {
        color: action.down ? Theme.colors.surfaceContainerHighest : "transparent"
    }
    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: 24
            color: Qt.alpha(Theme.colors.primary, 0.15)
            TrivaloIcon {
                anchors.centerIn: parent
                kind: action.iconKind
                size: 25
                color: action.enabled ? Theme.colors.primary : Theme.colors.outline
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: action.title
                elide: Text.ElideRight
                color: action.enabled ? Theme.colors.onSurface : Theme.colors.outline
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.Medium
            }
            Label {
                Layout.fillWidth: true
                text: action.subtitle
                elide: Text.ElideRight
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 13 * Theme.textScale
            }
        }
    }
}
