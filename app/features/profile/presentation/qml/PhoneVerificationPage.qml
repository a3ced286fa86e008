import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Profile

// The phone verification page: a bar with its title and, below it, the form of the signed-in
// session's client. Layout and bindings only: `model` holds the form and carries out every step.
Control {
    id: page
    objectName: "phone-verification-page"
    required property PhoneVerificationPageModel model

    palette.window: Theme.colors.surface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary

    background: Rectangle { color: Theme.colors.scaffoldBackground }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The title wraps as far as it needs; the bar grows with it.
        Rectangle {
            objectName: "phone-verification-bar"
            Layout.fillWidth: true
            implicitHeight: Math.max(56, Math.ceil(title.implicitHeight) + 12)
            color: Theme.colors.surface

            ToolButton {
                objectName: "phone-verification-back"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 48
                implicitHeight: 48
                Accessible.name: qsTr("Voltar")
                onClicked: page.model.back()
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 24
                    color: Theme.colors.onSurface
                }
                background: Item {}
            }
            Label {
                id: title
                x: 72
                width: Math.max(1, page.width - 88)
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Verificação do telefone")
                wrapMode: Text.Wrap
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 20 * Theme.textScale
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            Repeater {
                model: page.model.forms
                delegate: PhoneVerificationForm {
                    required property PhoneVerificationFormModel modelData
                    form: modelData
                    width: body.width // qmllint disable unqualified
                    height: body.height // qmllint disable unqualified
                }
            }
        }
    }
}
