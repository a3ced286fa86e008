import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Calls

// The audio-output panel: a title bar to drag it by (or to move it with the arrow keys while it
// holds focus), a close button and the scrolling list of outputs. It stands where the view-model
// placed it, relative to the trigger, and asks the control to move it.
Popup {
    id: panel

    required property WindowsAudioOutputControlModel viewModel
    property bool videoStyle: false

    signal moveRequested(real dx, real dy)
    signal keyMoveRequested(int key)
    signal dragStarted(point scenePoint)
    signal dragMoved(point scenePoint)
    signal dragEnded()

    readonly property color textColor: panel.videoStyle ? "white" : Theme.colors.onSurface
    readonly property color mutedTextColor: Qt.rgba(panel.textColor.r, panel.textColor.g, panel.textColor.b, 0.45)

    x: panel.viewModel.placement.alignmentOffset.x
    y: panel.viewModel.placement.alignmentOffset.y
    width: panel.viewModel.placement.width
    height: Math.min(body.implicitHeight, panel.viewModel.placement.maxHeight)
    padding: 0
    visible: panel.viewModel.menuOpen
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside | Popup.CloseOnPressOutsideParent
    onClosed: panel.viewModel.closeMenu()
    onOpened: handle.forceActiveFocus()

    background: Item {
        // Elevation: a soft shade under the panel.
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.leftMargin: -1
            anchors.rightMargin: -1
            anchors.bottomMargin: -6
            radius: 22
            color: Qt.rgba(0, 0, 0, 0.18)
        }
        Rectangle {
            anchors.fill: parent
            radius: 20
            color: panel.videoStyle ? "#2b2b2b" : Theme.colors.surfaceContainerHigh
            border.width: 1
            border.color: panel.videoStyle ? Qt.rgba(1, 1, 1, 0.21)
                : Qt.rgba(Theme.colors.outlineVariant.r, Theme.colors.outlineVariant.g, Theme.colors.outlineVariant.b, 0.65)
        }
    }

    component Choice: ItemDelegate {
        id: choice
        property string label: ""
        property int glyph: CallGlyphKind.Speaker
        property bool selected: false
        property color textColor: Theme.colors.onSurface
        signal chosen()

        implicitHeight: Math.max(48, choice.implicitContentHeight + 12)
        padding: 0
        leftPadding: 12
        rightPadding: 12
        focusPolicy: Qt.StrongFocus
        onClicked: choice.chosen()
        Accessible.role: Accessible.RadioButton
        Accessible.name: choice.label
        Accessible.checkable: true
        Accessible.checked: choice.selected

        // A disabled row reads at 45 %.
        readonly property color content: choice.enabled ? choice.textColor
            : Qt.rgba(choice.textColor.r, choice.textColor.g, choice.textColor.b, 0.45)

        background: Rectangle {
            radius: 12
            color: choice.selected ? Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.13)
                : choice.hovered || choice.visualFocus ? Qt.rgba(choice.textColor.r, choice.textColor.g, choice.textColor.b, 0.08)
                : "transparent"
            border.width: choice.selected || choice.visualFocus ? 1 : 0
            border.color: choice.visualFocus ? Theme.colors.primary
                : Qt.rgba(Theme.colors.primary.r, Theme.colors.primary.g, Theme.colors.primary.b, 0.36)
        }
        contentItem: RowLayout {
            spacing: 12
            CallControlGlyph {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                size: 20
                kind: choice.glyph
                color: choice.content
            }
            Text {
                Layout.fillWidth: true
                text: choice.label
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: 14 * Theme.textScale
                color: choice.content
                Accessible.ignored: true
            }
            // The check, or the same room empty, so that labels line up.
            Item {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                CallControlGlyph {
                    anchors.fill: parent
                    visible: choice.selected
                    size: 20
                    kind: CallGlyphKind.Check
                    color: Theme.colors.primary
                }
            }
        }
    }

    component Notice: RowLayout {
        id: notice
        property string message: ""
        property color textColor: Theme.colors.onSurface
        spacing: 8
        TrivaloIcon {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            Layout.alignment: Qt.AlignTop
            size: 18
            kind: TrivaloIcon.ErrorOutline
            color: Theme.colors.error
        }
        Text {
            Layout.fillWidth: true
            text: notice.message
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 13 * Theme.textScale
            color: notice.textColor
        }
    }

    ColumnLayout {
        id: body
        objectName: "windows-audio-output-panel"
        anchors.fill: parent
        spacing: 0

        // The title bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 8
            spacing: 4

            FocusScope {
                id: handle
                objectName: "windows-audio-output-drag-handle"
                Layout.fillWidth: true
                Layout.minimumHeight: 40
                implicitHeight: Math.max(40, title.implicitHeight + 8)
                activeFocusOnTab: true
                // Presses and their repeats; only the arrow keys are taken.
                Keys.onPressed: (event) => {
                    event.accepted = panel.viewModel.isDragKey(event.key)
                    if (event.accepted)
                        panel.keyMoveRequested(event.key)
                }

                Accessible.role: Accessible.Grouping
                Accessible.name: panel.viewModel.texts.moveHandleLabel
                Accessible.description: panel.viewModel.texts.moveHandleHint
                // Assistive technology's four moves: 16 px each way.
                Accessible.onScrollLeftAction: panel.moveRequested(-16, 0)
                Accessible.onScrollRightAction: panel.moveRequested(16, 0)
                Accessible.onScrollUpAction: panel.moveRequested(0, -16)
                Accessible.onScrollDownAction: panel.moveRequested(0, 16)

                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: "transparent"
                    border.width: handle.activeFocus ? 1 : 0
                    border.color: Theme.colors.primary
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    leftPadding: 6
                    spacing: 8
                    // The drag indicator: two columns of three dots.
                    Grid {
                        anchors.verticalCenter: parent.verticalCenter
                        columns: 2
                        spacing: 3
                        Repeater {
                            id: dots
                            model: 6
                            readonly property color dotColor: panel.mutedTextColor
                            Rectangle {
                                width: 3.5
                                height: 3.5
                                radius: 1.75
                                color: dots.dotColor // qmllint disable unqualified
                            }
                        }
                    }
                    Text {
                        id: title
                        width: handle.width - 30
                        anchors.verticalCenter: parent.verticalCenter
                        text: panel.viewModel.texts.panelTitle
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.fontFamily
                        font.pixelSize: 14 * Theme.textScale
                        font.weight: Font.Bold
                        color: panel.textColor
                        Accessible.ignored: true
                    }
                }
                HoverHandler {
                    id: handleHover
                    cursorShape: panel.viewModel.dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                }
                TapHandler {
                    onTapped: handle.forceActiveFocus()
                }
                DragHandler {
                    target: null
                    onActiveChanged: {
                        if (active) {
                            handle.forceActiveFocus()
                            panel.dragStarted(centroid.scenePressPosition)
                        } else {
                            panel.dragEnded()
                        }
                    }
                    onCentroidChanged: {
                        if (active)
                            panel.dragMoved(centroid.scenePosition)
                    }
                }
                ToolTip.visible: handleHover.hovered && !panel.viewModel.dragging
                ToolTip.text: panel.viewModel.texts.dragTooltip
                ToolTip.delay: 600
            }

            ToolButton {
                id: closeButton
                objectName: "windows-audio-output-close"
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                padding: 0
                focusPolicy: Qt.StrongFocus
                onClicked: panel.viewModel.closeMenu()
                ToolTip.visible: closeButton.hovered
                ToolTip.text: panel.viewModel.texts.closePicker
                Accessible.name: panel.viewModel.texts.closePicker
                contentItem: Item {
                    CallControlGlyph {
                        anchors.centerIn: parent
                        width: 20
                        height: 20
                        size: 20
                        kind: CallGlyphKind.Close
                        color: panel.textColor
                    }
                }
                background: Rectangle {
                    radius: 20
                    color: closeButton.hovered || closeButton.visualFocus
                        ? Qt.rgba(panel.textColor.r, panel.textColor.g, panel.textColor.b, 0.1) : "transparent"
                    border.width: closeButton.visualFocus ? 1 : 0
                    border.color: Theme.colors.primary
                }
            }
        }

        Flickable {
            id: choicesScroll
            objectName: "windows-audio-output-choices-scroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: list.implicitHeight
            implicitHeight: list.implicitHeight
            contentHeight: list.implicitHeight
            contentWidth: width
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
            }

            Column {
                id: list
                width: choicesScroll.width
                topPadding: 4
                bottomPadding: 12
                leftPadding: 8
                rightPadding: 14
                spacing: 4
                readonly property real rowWidth: list.width - list.leftPadding - list.rightPadding

                RowLayout {
                    objectName: "windows-audio-output-initial-loading"
                    visible: panel.viewModel.status.initialLoading
                    width: list.rowWidth
                    height: 40
                    spacing: 10
                    BusyIndicator {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        running: panel.viewModel.status.initialLoading
                    }
                    Text {
                        Layout.fillWidth: true
                        text: panel.viewModel.texts.loading
                        wrapMode: Text.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: 13 * Theme.textScale
                        color: panel.textColor
                    }
                }
                ProgressBar {
                    objectName: "windows-audio-output-refresh-progress"
                    visible: panel.viewModel.status.showsRefreshProgress
                    width: list.rowWidth
                    indeterminate: true
                }
                Notice {
                    objectName: "windows-audio-output-query-error"
                    visible: panel.viewModel.status.hasQueryFailure
                    width: list.rowWidth
                    message: panel.viewModel.texts.queryFailure
                    textColor: panel.textColor
                }
                Notice {
                    objectName: "windows-audio-output-enumeration-error"
                    visible: panel.viewModel.status.hasEnumerationFailure
                    width: list.rowWidth
                    message: panel.viewModel.texts.enumerationFailure
                    textColor: panel.textColor
                }
                Notice {
                    objectName: "windows-audio-output-mutation-error"
                    visible: panel.viewModel.status.hasMutationFailure
                    width: list.rowWidth
                    message: panel.viewModel.texts.mutationFailure
                    textColor: panel.textColor
                }

                Repeater {
                    id: rows
                    model: panel.viewModel.choices
                    // What the rows read of the panel, in one place (delegates see it by id).
                    readonly property WindowsAudioOutputControlModel owner: panel.viewModel
                    readonly property color textColor: panel.textColor
                    readonly property real rowWidth: list.rowWidth
                    delegate: Column {
                        id: entry
                        required property string rowId
                        required property string label
                        required property int glyph
                        required property bool selected
                        required property bool dividerBefore
                        width: rows.rowWidth // qmllint disable unqualified
                        spacing: 4
                        Rectangle {
                            visible: entry.dividerBefore
                            width: parent.width
                            height: 1
                            color: Qt.rgba(choiceRow.textColor.r, choiceRow.textColor.g, choiceRow.textColor.b, 0.16)
                        }
                        Choice {
                            id: choiceRow
                            objectName: entry.rowId
                            width: parent.width
                            label: entry.label
                            glyph: entry.glyph
                            selected: entry.selected
                            textColor: rows.textColor // qmllint disable unqualified
                            enabled: rows.owner.status.choicesEnabled // qmllint disable unqualified
                            onChosen: rows.owner.choose(entry.rowId) // qmllint disable unqualified
                        }
                    }
                }

                Choice {
                    objectName: "windows-audio-output-refresh"
                    width: list.rowWidth
                    label: panel.viewModel.texts.refresh
                    glyph: CallGlyphKind.Refresh
                    textColor: panel.textColor
                    enabled: panel.viewModel.status.refreshEnabled
                    Accessible.role: Accessible.Button
                    Accessible.checkable: false
                    onChosen: panel.viewModel.refresh()
                }
            }
        }
    }
}
