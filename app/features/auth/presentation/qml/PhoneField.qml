import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core

// The phone field: the device's (or the chosen country's) calling code as a fixed prefix, the
// national number typed after it. The form's model filters every edit and owns the rules and texts.
// Lines marked "qmllint disable unqualified" read this file's ids inside an inline component or
// delegate: Qt 6.4's qmllint cannot tell that it is made in this file's context.
ColumnLayout {
    id: root
    // The sign-in code form or any other with its phone members: callingCode, callingCodeLabel,
    // phoneHint, phoneHelper, countryChoiceVisible, countries, countryChoiceLabel, filterPhone().
    property var form: null
    property string value: ""
    property string label: ""
    property string error: ""
    property bool enabledByForm: true
    // The profile step lets an error run to four lines.
    property int errorLines: 2
    signal edited(string text)
    signal submitted()

    objectName: "Telefone com código do país"
    spacing: 4
    Layout.fillWidth: true

    Label { visible: root.label !== ""; text: root.label; color: Theme.colors.onSurfaceVariant; Layout.fillWidth: true }
    // Only when the device names no region: the calling code comes from the country chosen here.
    Loader {
        active: root.form !== null && root.form.countryChoiceVisible
        visible: active
        Layout.fillWidth: true
        sourceComponent: ComboBox {
            readonly property var form: root.form // qmllint disable unqualified
            objectName: "phone-country-choice"
            enabled: root.enabledByForm // qmllint disable unqualified
            model: form ? form.countries : null
            textRole: "label"
            valueRole: "region"
            currentIndex: form ? form.countries.currentIndex : -1
            displayText: currentIndex < 0 && form ? form.countryChoiceLabel : currentText
            Accessible.name: form ? form.countryChoiceLabel : ""
            onActivated: index => form.chosenRegion = valueAt(index)
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 44
        radius: 8
        color: Theme.fieldFill
        border.width: 1
        border.color: root.error !== "" ? Theme.colors.error : Theme.colors.outline
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            spacing: 8
            Label {
                visible: root.form !== null && root.form.callingCode !== ""
                text: root.form ? root.form.callingCode : ""
                color: Theme.colors.onSurface
                font.bold: true
                Accessible.name: root.form ? root.form.callingCodeLabel : ""
            }
            // No calling code yet: a neutral phone mark stands in for the prefix.
            TrivaloIcon {
                visible: root.form === null || root.form.callingCode === ""
                kind: TrivaloIcon.Phone
                size: 18
                color: Theme.colors.onSurfaceVariant
            }
            Rectangle { width: 1; height: 20; color: Theme.colors.outlineVariant }
            TextField {
                id: input
                objectName: "phone-field-input"
                Layout.fillWidth: true
                enabled: root.enabledByForm && root.form !== null && root.form.callingCode !== ""
                text: root.value
                placeholderText: root.form ? root.form.phoneHint : ""
                placeholderTextColor: Theme.colors.onSurfaceVariant
                color: Theme.colors.onSurface
                inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
                background: null
                onTextEdited: {
                    const kept = root.form.filterPhone(root.value, text, cursorPosition)
                    if (kept.accepted) {
                        root.edited(kept.text)
                        if (kept.text !== text) { text = kept.text; cursorPosition = kept.cursor }
                    } else {
                        const at = cursorPosition
                        text = root.value
                        cursorPosition = Math.min(at, text.length)
                    }
                }
                onAccepted: if (enabled) root.submitted()
            }
        }
    }
    Label {
        visible: root.form !== null && root.form.phoneHelper !== "" && root.error === ""
        text: root.form ? root.form.phoneHelper : ""
        color: Theme.colors.onSurfaceVariant
        wrapMode: Text.WordWrap
        maximumLineCount: 3
        Layout.fillWidth: true
    }
    Label {
        visible: root.error !== ""
        text: root.error
        color: Theme.colors.error
        wrapMode: Text.WordWrap
        maximumLineCount: root.errorLines
        Layout.fillWidth: true
    }
}
