import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Notifications

// The notification preferences of the signed-in account: four cards of switches and choices,
// then the status rows. Layout and bindings only: `model` says what each row shows and whether
// it reacts, and carries out every change.
Control {
    id: page
    objectName: "notification-preferences-page"
    required property NotificationPreferencesPageModel model
    readonly property notificationPreferencesView view: page.model.view

    background: Rectangle { color: Theme.colors.scaffoldBackground }

    component StatusRow: ColumnLayout {
        id: status
        property string title: ""
        property string line: ""
        property color tint: Theme.colors.onSurface
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: status.line === "" ? status.title : status.title + ". " + status.line
        Label {
            Layout.fillWidth: true
            text: status.title
            wrapMode: Text.WordWrap
            color: status.tint
            font.family: Theme.fontFamily
            font.pixelSize: 15 * Theme.textScale
            font.weight: Font.DemiBold
        }
        Label {
            Layout.fillWidth: true
            visible: status.line !== ""
            text: status.line
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            spacing: 4
            ToolButton {
                id: back
                objectName: "notification-preferences-back"
                Layout.leftMargin: 4
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Voltar")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Voltar")
                background: Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: back.hovered ? Theme.colors.surfaceContainerHigh : "transparent"
                }
                contentItem: TrivaloIcon {
                    kind: TrivaloIcon.ArrowBack
                    size: 24
                    color: Theme.colors.onSurface
                }
                onClicked: NotificationPages.close(page.model)
            }
            Label {
                objectName: "notification-preferences-title"
                Layout.fillWidth: true
                text: qsTr("Notificações")
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 22 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Flickable {
            id: scroller
            objectName: "notification-preferences-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column
                width: Math.min(720, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 8
                spacing: 12

                NoticeCard {
                    objectName: "notification-card-messages"
                    heading: qsTr("Mensagens")
                    NoticeSwitchRow {
                        objectName: "notification-switch-messages"
                        title: qsTr("Notificações de mensagens")
                        on: page.view.messagesOn
                        enabled: page.view.editable
                        onChangeRequested: value => page.model.setOption("messages", value)
                    }
                    NoticeSwitchRow {
                        objectName: "notification-switch-messageSound"
                        title: qsTr("Som da notificação")
                        on: page.view.messageSoundOn
                        enabled: page.view.messageSoundEnabled
                        onChangeRequested: value => page.model.setOption("messageSound", value)
                    }
                }

                NoticeCard {
                    objectName: "notification-card-calls"
                    heading: qsTr("Ligações")
                    NoticeSwitchRow {
                        objectName: "notification-switch-calls"
                        title: qsTr("Notificações de ligações")
                        hint: qsTr("Toque no aviso para abrir a chamada e escolher se quer atender.")
                        on: page.view.callsOn
                        enabled: page.view.editable
                        onChangeRequested: value => page.model.setOption("calls", value)
                    }
                    NoticeSwitchRow {
                        objectName: "notification-switch-callSound"
                        title: qsTr("Som da chamada")
                        hint: qsTr("Tocar ao receber ligações. Os avisos em segundo plano têm um controle separado.")
                        on: page.view.callSoundOn
                        enabled: page.view.editable
                        onChangeRequested: value => page.model.setOption("callSound", value)
                    }
                    NoticeChoiceRow {
                        objectName: "notification-call-tone"
                        title: qsTr("Toque de chamada")
                        value: page.view.toneLine
                        enabled: page.view.editable
                        onClicked: page.model.showCallTonePicker()
                    }
                }

                NoticeCard {
                    objectName: "notification-card-privacy"
                    heading: qsTr("Privacidade")
                    NoticeSwitchRow {
                        objectName: "notification-switch-preview"
                        title: qsTr("Prévia de mensagens e chamadas")
                        hint: qsTr("Mostrar o texto de mensagens e a identificação disponível de quem liga.")
                        on: page.view.previewOn
                        enabled: page.view.previewEnabled
                        onChangeRequested: value => page.model.setOption("preview", value)
                    }
                    NoticeSwitchRow {
                        objectName: "notification-switch-lockContent"
                        title: qsTr("Ocultar conteúdo na tela bloqueada")
                        hint: qsTr("Mostrar um aviso genérico na tela bloqueada.")
                        on: page.view.lockContentOn
                        enabled: page.view.lockContentEnabled
                        onChangeRequested: value => page.model.setOption("lockContent", value)
                    }
                }

                NoticeCard {
                    objectName: "notification-card-mode"
                    heading: qsTr("Prioridade e modo")
                    NoticeChoiceRow {
                        objectName: "notification-quiet-mode"
                        title: qsTr("Modo silencioso")
                        value: page.view.quietLine
                        enabled: page.view.editable
                        onClicked: page.model.openQuietSheet()
                    }
                    NoticeChoiceRow {
                        objectName: "notification-system-settings"
                        title: qsTr("Configurações de notificações do sistema")
                        external: true
                        onClicked: page.model.openSettings()
                    }
                }

                StatusRow {
                    objectName: "notification-status-blocked"
                    visible: page.view.blocked
                    title: qsTr("Avisos bloqueados pelo sistema")
                    line: qsTr("Abra as configurações do sistema para permitir os avisos.")
                }
                StatusRow {
                    objectName: "notification-status-closed-app"
                    visible: page.view.closedAppNotice
                    title: qsTr("Avisos com o app fechado")
                    line: qsTr("Enquanto as notificações push não estiverem disponíveis neste aparelho, o app precisa ficar conectado para receber avisos.")
                }
                StatusRow {
                    objectName: "notification-status-error"
                    visible: page.view.error !== ""
                    title: page.view.error
                    tint: Theme.colors.error
                }
            }
        }
    }

    QuietPeriodSheet {
        model: page.model
    }

    // Made for each opening, so the sheet starts from its top; a Loader makes items, so it holds
    // the sheet inside one. Lines marked "qmllint disable unqualified" read this page's id inside
    // that component, which the lint cannot follow.
    Loader {
        active: page.model.tonePickerOpen
        sourceComponent: Item {
            CallTonePickerSheet {
                model: page.model.tonePicker // qmllint disable unqualified
                onDismissed: page.model.closeCallTonePicker() // qmllint disable unqualified
            }
        }
    }
}
