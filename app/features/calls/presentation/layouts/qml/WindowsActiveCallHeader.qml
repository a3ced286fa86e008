import QtQuick
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Calls

// The Windows voice call's header bar: minimize (or back), the brand, and the call's title.
Item {
    id: header
    objectName: "windows-call-header"

    property bool canMinimize: false
    property string title: ""
    property bool compact: false

    readonly property real outerMarginX: header.compact ? 6 : 12
    readonly property real outerMarginY: header.compact ? 4 : 8
    readonly property real dividerGap: header.compact ? 8 : 14

    signal minimizeRequested()
    signal backRequested()

    implicitHeight: row.implicitHeight + 2 * header.outerMarginY

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: header.outerMarginX
        anchors.rightMargin: header.outerMarginX
        anchors.topMargin: header.outerMarginY
        anchors.bottomMargin: header.outerMarginY
        spacing: 0

        MinimizeCallButton {
            visible: header.canMinimize
            onClicked: header.minimizeRequested()
        }
        WindowsCallBackButton {
            visible: !header.canMinimize
            onClicked: header.backRequested()
        }
        Item { implicitWidth: 6 }
        TrivaloBrandMark {
            id: mark
            Layout.preferredWidth: 25
            Layout.preferredHeight: 25
            size: 25
            primaryColor: Theme.colors.primary
        }
        // Through a Binding: as a plain assignment its name reads as a handler.
        Binding {
            target: mark
            property: "onSurfaceColor"
            value: Theme.colors.onSurface
        }
        Item { implicitWidth: 6 }
        Text {
            objectName: "windows-call-brand"
            maximumLineCount: 1
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 16 * Theme.textScale
            font.weight: Font.Bold
            text: "Trivalo"
        }
        Item { implicitWidth: header.dividerGap }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.preferredHeight: 18
            color: Theme.colors.outlineVariant
        }
        Item { implicitWidth: header.dividerGap }
        // A small graphic equaliser: the call is live.
        Row {
            Layout.preferredWidth: 19
            Layout.preferredHeight: 19
            spacing: 2
            component Bar: Rectangle {
                property real share: 1
                width: 2
                height: 19 * share
                y: (19 - height) / 2
                radius: 1
                color: Theme.colors.primary
            }
            Bar { share: 0.45 }
            Bar { share: 0.8 }
            Bar { share: 1 }
            Bar { share: 0.65 }
            Bar { share: 0.35 }
        }
        Item { implicitWidth: 8 }
        Text {
            objectName: "windows-call-title"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            font.weight: Font.Medium
            text: header.title
        }
    }
}
