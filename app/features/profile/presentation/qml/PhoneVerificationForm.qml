import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Auth
import Trivalo.Profile

// One session's phone verification form: the header, the region notices, the step's controls, the
// error and the retry button, in one outlined card.
Item {
    id: view
    required property PhoneVerificationFormModel form
    readonly property bool narrow: width < 480

    BusyIndicator {
        objectName: "profile-phone-loading"
        anchors.centerIn: parent
        visible: view.form.loading
        running: visible
        palette.dark: Theme.colors.primary
    }

    Flickable {
        id: scroller
        objectName: "profile-phone-scroll"
        anchors.fill: parent
        visible: !view.form.loading
        contentWidth: width
        contentHeight: card.height + 2 * card.y
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Rectangle {
            id: card
            objectName: "profile-phone-card"
            readonly property int padding: view.narrow ? 16 : 24
            width: Math.min(448, scroller.width - 2 * (view.narrow ? 16 : 32))
            height: controls.implicitHeight + 2 * padding
            x: (scroller.width - width) / 2
            y: view.narrow ? 12 : 24
            radius: 12
            color: Theme.colors.surface
            border.width: 1
            border.color: Theme.colors.outlineVariant

            ColumnLayout {
                id: controls
                objectName: "profile-phone-controls"
                width: Math.min(336, card.width - 2 * card.padding)
                x: (card.width - width) / 2
                y: card.padding
                spacing: 12

                // Header.
                Label {
                    objectName: "profile-phone-current-label"
                    visible: view.form.currentNumberLabelVisible
                    text: qsTr("Número atual")
                    color: Theme.colors.onSurfaceVariant
                    Layout.fillWidth: true
                }
                RowLayout {
                    visible: view.form.verifiedHeader
                    spacing: 8
                    Layout.fillWidth: true
                    Rectangle {
                        objectName: "profile-phone-verified-mark"
                        implicitWidth: 24
                        implicitHeight: 24
                        radius: 12
                        color: Theme.colors.primary
                        Label {
                            anchors.centerIn: parent
                            text: "\u2713"
                            color: Theme.colors.onPrimary
                            font.bold: true
                        }
                    }
                    Label {
                        text: qsTr("Telefone confirmado")
                        color: Theme.colors.onSurface
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                    }
                }
                Label {
                    objectName: "profile-phone-number"
                    visible: view.form.phone !== ""
                    text: view.form.phone
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    LayoutMirroring.enabled: false
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 22 * Theme.textScale
                    Layout.fillWidth: true
                    wrapMode: Text.WrapAnywhere
                }
                OutlinedAction {
                    objectName: "profile-phone-change-verified"
                    visible: view.form.verifiedHeader && view.form.numberRoute
                    text: qsTr("Trocar número")
                    enabled: !view.form.busy
                    onClicked: view.form.editNumber()
                }

                // Region notices.
                Label {
                    objectName: "profile-phone-region-notice"
                    visible: view.form.regionNotice !== ""
                    text: view.form.regionNotice
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                // Body: verification unavailable.
                Label {
                    objectName: "profile-phone-unavailable"
                    visible: view.form.body === "unavailable"
                    text: view.form.unavailableText
                    color: Theme.colors.onSurfaceVariant
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }

                // Body: a code in progress.
                Label {
                    objectName: "profile-phone-code-sent"
                    visible: view.form.body === "code"
                    text: view.form.codeSentText
                    color: Theme.colors.onSurface
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    visible: view.form.body === "code"
                    spacing: 4
                    Layout.fillWidth: true
                    Label { text: qsTr("Código de seis dígitos"); color: Theme.colors.onSurfaceVariant }
                    TextField {
                        id: codeField
                        objectName: "profile-phone-code"
                        Layout.fillWidth: true
                        implicitHeight: 48
                        enabled: !view.form.busy
                        text: view.form.code
                        maximumLength: 6
                        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,6}/ }
                        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                        color: Theme.colors.onSurface
                        Accessible.name: qsTr("Código de seis dígitos")
                        background: Rectangle {
                            radius: 12
                            color: Theme.colors.surface
                            border.width: codeField.activeFocus ? 2 : 1
                            border.color: codeField.activeFocus ? Theme.colors.primary : Theme.colors.outline
                        }
                        onTextEdited: view.form.code = text
                        onAccepted: view.form.confirm()
                    }
                }
                FilledAction {
                    objectName: "profile-phone-confirm"
                    visible: view.form.body === "code"
                    text: qsTr("Confirmar telefone")
                    enabled: view.form.confirmEnabled
                    onClicked: view.form.confirm()
                }
                TextAction {
                    objectName: "profile-phone-resend"
                    visible: view.form.body === "code"
                    text: view.form.numberRoute ? qsTr("Reenviar por WhatsApp") : qsTr("Pedir outro código")
                    enabled: view.form.resendEnabled
                    onClicked: view.form.send(false)
                }
                OutlinedAction {
                    objectName: "profile-phone-sms"
                    visible: view.form.body === "code" && view.form.smsVisible
                    text: qsTr("Receber código por SMS")
                    enabled: view.form.resendEnabled
                    onClicked: view.form.send(true)
                }
                TextAction {
                    objectName: "profile-phone-change-code"
                    visible: view.form.body === "code" && view.form.numberRoute
                    text: qsTr("Alterar número")
                    enabled: !view.form.busy
                    onClicked: view.form.editNumber()
                }

                // Body: ready to send.
                Label {
                    objectName: "profile-phone-ready"
                    visible: view.form.body === "ready"
                    text: qsTr("Confirme que você tem acesso a este número. O Trivalo solicitará o envio de um código de seis dígitos.")
                    color: Theme.colors.onSurface
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                PhoneField {
                    objectName: "profile-phone-field"
                    visible: view.form.body === "ready" && view.form.needsNumberField
                    form: view.form
                    value: view.form.number
                    error: view.form.numberError
                    enabledByForm: !view.form.busy
                    onEdited: text => view.form.number = text
                    onSubmitted: view.form.send(false)
                }
                TextAction {
                    objectName: "profile-phone-change-ready"
                    visible: view.form.body === "ready" && view.form.readyChangeNumberVisible
                    text: qsTr("Trocar número")
                    enabled: !view.form.busy
                    onClicked: view.form.editNumber()
                }
                RowLayout {
                    visible: view.form.body === "ready"
                    spacing: 4
                    Layout.fillWidth: true
                    CheckBox {
                        id: consentBox
                        objectName: "profile-phone-consent"
                        Layout.alignment: Qt.AlignTop
                        checked: view.form.consent
                        enabled: view.form.consentEnabled
                        Accessible.name: qsTr("Quero receber o código pelo WhatsApp.")
                        onToggled: view.form.consent = checked
                    }
                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true
                        Label {
                            text: qsTr("Quero receber o código pelo WhatsApp.")
                            color: consentBox.enabled ? Theme.colors.onSurface : Theme.colors.onSurfaceVariant
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                            TapHandler { onTapped: if (consentBox.enabled) view.form.consent = !view.form.consent }
                        }
                        Label {
                            objectName: "profile-phone-sms-subtitle"
                            visible: view.form.smsSubtitleVisible
                            text: qsTr("O código também poderá chegar por SMS.")
                            color: Theme.colors.onSurfaceVariant
                            wrapMode: Text.WordWrap
                            Layout.fillWidth: true
                        }
                    }
                }
                FilledAction {
                    objectName: "profile-phone-send"
                    visible: view.form.body === "ready"
                    text: qsTr("Enviar código")
                    enabled: view.form.sendEnabled
                    onClicked: view.form.send(false)
                }

                // Error and retry.
                Label {
                    objectName: "profile-phone-error"
                    visible: view.form.error !== ""
                    text: view.form.error
                    color: Theme.colors.error
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                OutlinedAction {
                    objectName: "profile-phone-retry"
                    visible: !view.form.hasState
                    text: qsTr("Tentar novamente")
                    onClicked: view.form.load()
                }
            }
        }
    }

    component FilledAction: Button {
        id: filled
        Layout.fillWidth: true
        implicitHeight: 48
        contentItem: Label {
            text: filled.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: filled.enabled ? Theme.colors.onPrimary : Theme.colors.onSurfaceVariant
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        background: Rectangle {
            radius: 24
            color: filled.enabled ? Theme.colors.primary : Theme.colors.surfaceContainerHighest
        }
    }
    component OutlinedAction: Button {
        id: outlined
        Layout.fillWidth: true
        implicitHeight: 48
        contentItem: Label {
            text: outlined.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: outlined.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
            wrapMode: Text.WordWrap
        }
        background: Rectangle {
            radius: 24
            color: "transparent"
            border.width: 1
            border.color: Theme.colors.outline
        }
    }
    component TextAction: Button {
        id: plain
        Layout.alignment: Qt.AlignHCenter
        flat: true
        contentItem: Label {
            text: plain.text
            horizontalAlignment: Text.AlignHCenter
            color: plain.enabled ? Theme.colors.primary : Theme.colors.onSurfaceVariant
            wrapMode: Text.WordWrap
        }
        background: Item {}
    }
}
