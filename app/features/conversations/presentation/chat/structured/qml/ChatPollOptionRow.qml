import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Avatars

// One option of a poll card: the indicator (a progress ring while its vote is in flight, a check
// when chosen, an empty circle otherwise), the label with its counts and the bar of its share.
// One accessibility node reads the whole row; a tap votes only when the card says the row may.
Item {
    id: option

    required property string optionId
    required property string label
    required property string votesText
    required property string percentText
    required property real fraction
    required property bool selected
    required property bool pending
    required property bool tappable
    required property string accessibleName
    // The card takes votes at all (a button for assistive technology).
    property bool votable: false
    property bool besideLabel: true
    property color ink: Theme.colors.onSurface
    property color muted: Theme.colors.onSurfaceVariant

    signal activated(string optionId)

    objectName: "poll-vote-" + optionId
    implicitHeight: Math.max(48, body.implicitHeight + 12)

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: option.ink
        opacity: tap.pressed ? 0.1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 200
            }
        }
    }

    Item {
        id: indicator
        width: 20
        height: 20
        anchors.verticalCenter: parent.verticalCenter

        AvatarProgressRing {
            objectName: "poll-vote-progress-" + option.optionId
            anchors.fill: parent
            visible: option.pending
            strokeWidth: 2
            color: Theme.colors.primary
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1000
                loops: Animation.Infinite
                running: option.pending
            }
        }
        Rectangle {
            visible: !option.pending
            anchors.fill: parent
            radius: 10
            color: option.selected ? Theme.colors.primary : "transparent"
            border.width: option.selected ? 0 : 2
            border.color: option.muted
            TrivaloIcon {
                anchors.centerIn: parent
                visible: option.selected
                kind: TrivaloIcon.Check
                size: 14
                color: Theme.colors.onPrimary
            }
        }
    }

    Column {
        id: body
        x: 29
        width: option.width - x
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        Item {
            width: body.width
            implicitHeight: option.besideLabel ? Math.max(labelText.implicitHeight, countsText.implicitHeight)
                                               : labelText.implicitHeight + countsText.implicitHeight
            height: implicitHeight

            Label {
                id: labelText
                width: option.besideLabel ? body.width * 3 / 5 : body.width
                text: option.label
                textFormat: Text.PlainText
                Accessible.ignored: true
                wrapMode: Text.Wrap
                color: option.ink
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
            }
            Label {
                id: countsText
                x: option.besideLabel ? body.width * 3 / 5 : 0
                y: option.besideLabel ? 0 : labelText.implicitHeight
                width: option.besideLabel ? body.width * 2 / 5 : body.width
                horizontalAlignment: option.besideLabel ? Text.AlignRight : Text.AlignLeft
                text: option.votesText + " · " + option.percentText
                wrapMode: Text.Wrap
                Accessible.ignored: true
                color: option.muted
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
            }
        }
        Rectangle {
            objectName: "poll-bar-" + option.optionId
            width: body.width
            height: 4
            radius: 8
            color: Qt.rgba(option.ink.r, option.ink.g, option.ink.b, 0.12)
            Rectangle {
                width: parent.width * option.fraction
                height: parent.height
                radius: 8
                color: Theme.colors.primary
            }
        }
    }

    TapHandler {
        id: tap
        enabled: option.tappable
        onTapped: option.activated(option.optionId)
    }

    Accessible.role: option.votable ? Accessible.Button : Accessible.StaticText
    Accessible.name: option.accessibleName
    Accessible.checkable: option.votable
    Accessible.checked: option.selected
    Accessible.onPressAction: {
        if (option.tappable)
            option.activated(option.optionId)
    }
}
