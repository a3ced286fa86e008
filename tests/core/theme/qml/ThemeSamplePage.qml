import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// A sample page drawn only from the theme singleton, for a person to compare layouts.
Rectangle {
    id: page
    objectName: "theme-sample-page"
    width: 420
    height: 560
    color: Theme.colors.scaffoldBackground

    Rectangle {
        id: appBar
        objectName: "theme-sample-app-bar"
        width: parent.width
        height: 56
        color: Theme.components.appBarBackground
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: "Conversas"
            color: Theme.components.appBarTitle
            font.family: Theme.fontFamily
            font.pixelSize: (Theme.components.appBarTitleSize) * Theme.textScale
            font.weight: Theme.components.appBarTitleWeight
            font.letterSpacing: Theme.components.appBarTitleLetterSpacing
        }
    }

    Rectangle {
        objectName: "theme-sample-search"
        x: 16; y: appBar.height + 12
        width: parent.width - 32; height: 44
        radius: Theme.cornerRadius
        color: Theme.fieldFill
        border.color: Theme.outlineAccent
        border.width: Theme.usesRoundedStyle ? 1 : 0
        Text {
            anchors.verticalCenter: parent.verticalCenter
            x: 14
            text: "Pesquisar"
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
        }
    }

    Column {
        x: 16; y: appBar.height + 72
        width: parent.width - 32
        spacing: 10
        Repeater {
            model: [
                { own: false, text: "Oi! Tudo bem?" },
                { own: true, text: "Tudo ótimo, e você?" },
                { own: false, text: "Vamos marcar amanhã às 10h." },
            ]
            delegate: Rectangle {
                required property var modelData
                objectName: modelData.own ? "theme-sample-own-bubble" : "theme-sample-incoming-bubble"
                x: modelData.own ? parent.width - width : 0
                width: bubbleText.implicitWidth + 24
                height: bubbleText.implicitHeight + 16
                radius: Theme.usesRoundedStyle ? 18 : 8
                color: modelData.own ? Theme.chat.ownBubble : Theme.chat.incomingBubble
                border.color: modelData.own ? Theme.chat.ownBorder : Theme.chat.incomingBorder
                Text {
                    id: bubbleText
                    anchors.centerIn: parent
                    text: modelData.text
                    color: modelData.own ? Theme.chat.ownText : Theme.chat.incomingText
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                }
            }
        }
    }

    Rectangle {
        objectName: "theme-sample-fab"
        width: 56; height: 56
        radius: Theme.components.fabCircular ? 28 : 16
        x: parent.width - width - 16
        y: parent.height - height - Theme.components.navigationBarHeight - 16
        color: Theme.components.fabBackground
        Text {
            anchors.centerIn: parent
            text: "+"
            color: Theme.components.fabForeground
            font.pixelSize: 28
        }
    }

    Rectangle {
        objectName: "theme-sample-navigation-bar"
        width: parent.width
        height: Theme.components.navigationBarHeight
        anchors.bottom: parent.bottom
        color: Theme.components.navigationBarBackground
        Row {
            anchors.centerIn: parent
            spacing: 40
            Repeater {
                model: ["Conversas", "Atualizações", "Chamadas"]
                delegate: Column {
                    required property string modelData
                    required property int index
                    spacing: 4
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56; height: 28; radius: 10
                        color: index === 0 ? Theme.components.navigationIndicator : "transparent"
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData
                        color: index === 0 ? Theme.components.navigationSelectedLabel : Theme.components.navigationLabel
                        font.family: Theme.fontFamily
                        font.pixelSize: (Theme.components.navigationLabelSize) * Theme.textScale
                    }
                }
            }
        }
    }
}
