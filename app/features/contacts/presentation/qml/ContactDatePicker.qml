import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Contacts

// A month calendar with a year field, from the model's first to its last selectable day.
Dialog {
    id: picker
    objectName: "contact-date-picker"
    required property ContactPersonalEditorModel model
    property int shownYear: 2000
    property int shownMonth: 0
    property int chosenYear: 0
    property int chosenMonth: 0
    property int chosenDay: 0
    // Months count from 0 here, as the calendar's do.
    readonly property string chosenText: picker.model.dayLabel(chosenYear, chosenMonth + 1, chosenDay)
    readonly property int lastKey: dayKey(model.pickerLastYear, model.pickerLastMonth - 1, model.pickerLastDay)

    function dayKey(year: int, month: int, day: int): int { return year * 10000 + (month + 1) * 100 + day }
    function showMonth(year: int, month: int) {
        if (month < 0) { year -= 1; month = 11 }
        if (month > 11) { year += 1; month = 0 }
        if (year < 1 || dayKey(year, month, 1) > lastKey) return
        shownYear = year
        shownMonth = month
    }

    modal: true
    visible: model.pickingDate
    width: Math.min(360, (parent ? parent.width : 360) - 32)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(0, (parent.height - height) / 2) : 0
    padding: 12
    header: ContactDialogTitle { text: qsTr("Data de nascimento") }
    palette.window: Theme.colors.surfaceContainerHigh
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.button: Theme.colors.surfaceContainerHighest
    palette.buttonText: Theme.colors.onSurface
    palette.base: Theme.colors.surface
    background: Rectangle {
        radius: 16
        color: Theme.colors.surfaceContainerHigh
    }
    onAboutToShow: {
        chosenYear = picker.model.pickerInitialYear
        chosenMonth = picker.model.pickerInitialMonth - 1
        chosenDay = picker.model.pickerInitialDay
        shownYear = chosenYear
        shownMonth = chosenMonth
    }
    onClosed: picker.model.cancelDate()

    ColumnLayout {
        width: picker.availableWidth
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            MonthStep {
                objectName: "contact-date-previous"
                text: "‹"
                Accessible.name: qsTr("Mês anterior")
                onClicked: picker.showMonth(picker.shownYear, picker.shownMonth - 1)
            }
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: ContactFormLayout.monthTitle(picker.shownYear, picker.shownMonth + 1)
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 16 * Theme.textScale
                font.weight: Font.Medium
            }
            MonthStep {
                objectName: "contact-date-next"
                text: "›"
                Accessible.name: qsTr("Próximo mês")
                onClicked: picker.showMonth(picker.shownYear, picker.shownMonth + 1)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                objectName: "contact-date-chosen"
                Layout.fillWidth: true
                text: picker.chosenText
                color: Theme.colors.primary
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                font.weight: Font.DemiBold
            }
            SpinBox {
                id: yearBox
                objectName: "contact-date-year"
                from: 1
                to: picker.model.pickerLastYear
                value: picker.shownYear
                editable: true
                textFromValue: (value) => String(value)
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                onValueModified: picker.showMonth(value, picker.shownMonth)
                // The steppers sit on the field's own fill and only darken while pressed.
                palette.button: "transparent"
                palette.mid: Theme.colors.surfaceContainerHighest
                palette.buttonText: Theme.colors.onSurface
                background: Rectangle {
                    implicitWidth: 132
                    implicitHeight: 40
                    radius: 20
                    color: Theme.fieldFill
                    border.width: yearBox.activeFocus ? 2 : 1
                    border.color: yearBox.activeFocus ? Theme.colors.primary : Theme.colors.outline
                }
            }
        }
        DayOfWeekRow {
            Layout.fillWidth: true
            delegate: Label {
                required property int day
                text: ContactFormLayout.weekdayName(day)
                horizontalAlignment: Text.AlignHCenter
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 12 * Theme.textScale
            }
        }
        MonthGrid {
            id: grid
            objectName: "contact-date-grid"
            Layout.fillWidth: true
            year: picker.shownYear
            month: picker.shownMonth
            // The calendar hands its delegates the day's fields; the rest they read from the picker.
            // qmllint disable unqualified
            delegate: Label {
                id: cell
                required property int year
                required property int month
                required property int day
                readonly property bool inMonth: cell.month === grid.month
                readonly property bool allowed: picker.dayKey(cell.year, cell.month, cell.day) <= picker.lastKey
                readonly property bool chosen: cell.year === picker.chosenYear && cell.month === picker.chosenMonth
                                               && cell.day === picker.chosenDay
                text: cell.day.toString()
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                opacity: !cell.inMonth ? 0 : cell.allowed ? 1 : 0.35
                color: cell.chosen ? Theme.colors.onPrimary : Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                background: Rectangle {
                    radius: height / 2
                    color: cell.chosen ? Theme.colors.primary : "transparent"
                }
            }
            // qmllint enable unqualified
            // Days of the next or last month and days after the last one do not count.
            onClicked: (date) => {
                if (date.getMonth() !== grid.month) return
                if (picker.dayKey(date.getFullYear(), date.getMonth(), date.getDate()) > picker.lastKey) return
                picker.chosenYear = date.getFullYear()
                picker.chosenMonth = date.getMonth()
                picker.chosenDay = date.getDate()
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        ContactActionButton {
            objectName: "contact-date-cancel"
            Layout.bottomMargin: 12
            tone: "text"
            text: qsTr("Cancelar")
            onClicked: picker.model.cancelDate()
        }
        ContactActionButton {
            objectName: "contact-date-ok"
            Layout.rightMargin: 12
            Layout.bottomMargin: 12
            tone: "text"
            text: qsTr("OK")
            onClicked: picker.model.pickDay(picker.chosenYear, picker.chosenMonth + 1, picker.chosenDay)
        }
    }

    component MonthStep: ToolButton {
        id: step
        contentItem: Label {
            text: step.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: Theme.colors.onSurface
            font.pixelSize: 24
        }
        background: Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: step.down ? Theme.colors.surfaceContainerHighest : "transparent"
        }
    }
}
