import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Trivalo.Core
import Trivalo.Conversations

// What was sent in one conversation: picture tiles and document cards, or in storage mode one
// row per item with this computer's copy and its removal. Layout and bindings only.
// The texts written without qsTr here have no English form: they read in Portuguese in both
// languages.
Control {
    id: page
    objectName: "shared-content-page"
    palette.window: Theme.colors.surface
    palette.button: Theme.colors.surfaceContainerHigh
    palette.buttonText: Theme.colors.onSurface
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface

    required property SharedContentPageModel model
    property string conversationId: ""

    readonly property int bodyLoading: SharedContentPageModel.Loading
    readonly property int bodyError: SharedContentPageModel.Failed
    readonly property int bodyEmpty: SharedContentPageModel.Empty
    readonly property int bodyList: SharedContentPageModel.List

    function checkEnd(view: Flickable) {
        if (view.visible && view.contentHeight - (view.contentY + view.height) < 240) page.model.nearEnd()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.surface
    }

    component Caption: Label {
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 13 * Theme.textScale
        elide: Text.ElideRight
    }

    component TextAction: Button {
        id: action
        flat: true
        font.family: Theme.fontFamily
        font.pixelSize: 14 * Theme.textScale
        Accessible.role: Accessible.Button
        Accessible.name: action.text
        contentItem: Label {
            text: action.text
            font: action.font
            color: action.enabled ? Theme.colors.primary : Theme.colors.outlineVariant
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    component Footer: Item {
        id: footerItem
        required property SharedContentPageModel pageModel
        width: ListView.view ? ListView.view.width : (GridView.view ? GridView.view.width : 0)
        implicitHeight: 64
        BusyIndicator {
            objectName: "shared-content-loading-more"
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: footerItem.pageModel.footer === SharedContentPageModel.LoadingMore
            running: visible
            Accessible.name: qsTr("Carregando")
        }
        ColumnLayout {
            anchors.centerIn: parent
            visible: footerItem.pageModel.footer === SharedContentPageModel.PageFailed
            spacing: 2
            Caption {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Não foi possível carregar mais conteúdo.")
            }
            TextAction {
                objectName: "retry-shared-content-page"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Tentar novamente")
                onClicked: footerItem.pageModel.retryPage()
            }
        }
        Caption {
            objectName: "shared-content-end"
            anchors.centerIn: parent
            visible: footerItem.pageModel.footer === SharedContentPageModel.End
            text: qsTr("Fim do conteúdo partilhado.")
        }
    }

    // A picture, video or audio item: square in the grid, 16:9 in the list.
    component MediaTile: Rectangle {
        id: tile
        required property string attachmentId
        required property string kind
        required property string name
        required property string accessibleName
        required property string picture
        required property string file
        required property bool available
        required property SharedContentPageModel pageModel

        objectName: "shared-content-" + attachmentId
        radius: 10
        clip: true
        color: Theme.colors.surfaceContainerHigh
        Accessible.role: Accessible.Graphic
        Accessible.name: accessibleName
        // After the first frame, and again for another item.
        Component.onCompleted: Qt.callLater(() => tile.pageModel.tileShown(tile.attachmentId)) // qmllint disable
        onAttachmentIdChanged: Qt.callLater(() => tile.pageModel.tileShown(tile.attachmentId)) // qmllint disable

        Image {
            id: picture
            objectName: "shared-content-image-" + tile.attachmentId
            anchors.fill: parent
            visible: tile.kind === "image" && tile.picture === "available" && status !== Image.Error
            source: tile.kind === "image" && tile.picture === "available" ? tile.file : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: 360
        }
        AttachmentTileGlyph {
            objectName: "shared-content-image-fallback-" + tile.attachmentId
            anchors.centerIn: parent
            width: 36
            height: 36
            visible: tile.kind === "image" && (tile.picture === "error"
                                               || (tile.picture === "available" && picture.status === Image.Error))
            kind: AttachmentTileGlyph.BrokenImage
            color: Theme.colors.onSurfaceVariant
        }
        AttachmentTileGlyph {
            objectName: "shared-content-image-loading-" + tile.attachmentId
            anchors.centerIn: parent
            width: 36
            height: 36
            visible: tile.kind === "image" && tile.picture === "loading"
            kind: AttachmentTileGlyph.Image
            color: Theme.colors.onSurfaceVariant
        }
        Button {
            id: fetch
            objectName: (tile.picture === "offline" ? "shared-content-image-offline-" : "shared-content-download-now-")
                        + tile.attachmentId
            anchors.centerIn: parent
            visible: tile.kind === "image" && (tile.picture === "offline" || tile.picture === "blocked")
            text: tile.picture === "offline" ? "Sem ligação" : qsTr("Baixar agora")
            font.family: Theme.fontFamily
            font.pixelSize: 12 * Theme.textScale
            Accessible.role: Accessible.Button
            Accessible.name: fetch.text
            onClicked: tile.pageModel.downloadNow(tile.attachmentId)
            contentItem: ColumnLayout {
                spacing: 2
                AttachmentTileGlyph {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 22
                    implicitHeight: 22
                    kind: tile.picture === "offline" ? AttachmentTileGlyph.CloudOff : AttachmentTileGlyph.Download
                    color: Theme.colors.primary
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: fetch.text
                    font: fetch.font
                    color: Theme.colors.primary
                }
            }
        }
        AttachmentTileGlyph {
            objectName: "shared-content-" + tile.kind + "-" + tile.attachmentId
            anchors.centerIn: parent
            anchors.verticalCenterOffset: -8
            width: 44
            height: 44
            visible: tile.kind !== "image"
            kind: tile.kind === "video" ? AttachmentTileGlyph.VideoFile : AttachmentTileGlyph.AudioFile
            color: Theme.colors.primary
        }
        Caption {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 6
            visible: tile.kind !== "image"
            text: tile.name
            horizontalAlignment: Text.AlignHCenter
        }
        AttachmentSaveButton {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            button: tile.available ? tile.pageModel.saveButton(tile.attachmentId) : null
        }
    }

    component DocumentCard: Rectangle {
        id: card
        required property string attachmentId
        required property string name
        required property string accessibleName
        required property string subtitle
        required property string detail
        required property string icon

        objectName: "shared-content-" + attachmentId
        implicitHeight: 72
        radius: 10
        color: Theme.colors.surfaceContainerHigh
        Accessible.role: Accessible.StaticText
        Accessible.name: accessibleName

        RowLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            AttachmentTileGlyph {
                implicitWidth: 32
                implicitHeight: 32
                kind: card.icon === "pdf" ? AttachmentTileGlyph.Pdf : AttachmentTileGlyph.Document
                color: Theme.colors.primary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: card.name
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                }
                Caption {
                    Layout.fillWidth: true
                    text: card.subtitle
                }
                Caption {
                    Layout.fillWidth: true
                    text: card.detail
                }
            }
        }
    }

    component StorageRow: Rectangle {
        id: row
        required property string attachmentId
        required property string kind
        required property string name
        required property string storage
        required property string storageText
        required property bool busy
        required property SharedContentPageModel pageModel

        objectName: "shared-content-storage-" + attachmentId
        implicitHeight: 64
        radius: 10
        color: Theme.colors.surfaceContainerHigh
        Component.onCompleted: row.pageModel.inspect(row.attachmentId)

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 4
            spacing: 12
            AttachmentTileGlyph {
                implicitWidth: 28
                implicitHeight: 28
                kind: row.kind === "image" ? AttachmentTileGlyph.Image : AttachmentTileGlyph.Document
                color: Theme.colors.onSurfaceVariant
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: row.name
                    elide: Text.ElideRight
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.name
                }
                Caption {
                    objectName: "shared-content-storage-status-" + row.attachmentId
                    Layout.fillWidth: true
                    text: row.storageText
                    color: row.storage === "error" ? Theme.colors.error : Theme.colors.onSurfaceVariant
                    Accessible.role: Accessible.StaticText
                    Accessible.name: row.storageText
                }
            }
            ToolButton {
                id: again
                objectName: "shared-content-check-again-" + row.attachmentId
                visible: row.storage === "error"
                enabled: !row.busy
                Accessible.role: Accessible.Button
                Accessible.name: "Verificar novamente"
                ToolTip.visible: hovered
                ToolTip.text: "Verificar novamente"
                onClicked: row.pageModel.inspect(row.attachmentId)
                contentItem: AttachmentTileGlyph {
                    implicitWidth: 22
                    implicitHeight: 22
                    kind: AttachmentTileGlyph.Refresh
                    color: again.enabled ? Theme.colors.primary : Theme.colors.outlineVariant
                }
            }
            ToolButton {
                id: removal
                objectName: "shared-content-remove-" + row.attachmentId
                visible: row.storage === "cached"
                enabled: !row.busy
                text: "\u2715"
                palette.buttonText: removal.enabled ? Theme.colors.error : Theme.colors.outlineVariant
                Accessible.role: Accessible.Button
                Accessible.name: "Remover cópia do aparelho"
                ToolTip.visible: hovered
                ToolTip.text: "Remover cópia do aparelho"
                onClicked: row.pageModel.remove(row.attachmentId)
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4

            ToolButton {
                objectName: "shared-content-back"
                text: "\u2190"
                palette.buttonText: Theme.colors.onSurface
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Voltar")
                onClicked: page.model.back()
            }
            Label {
                objectName: "shared-content-title"
                Layout.fillWidth: true
                text: page.model.storageMode ? qsTr("Liberar espaço") : qsTr("Conteúdo partilhado")
                elide: Text.ElideRight
                color: Theme.colors.onSurface
                font.family: Theme.fontFamily
                font.bold: true
                font.pixelSize: 18 * Theme.textScale
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        Caption {
            objectName: "shared-content-storage-hint"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: page.model.storageMode
            wrapMode: Text.WordWrap
            text: "Remova cópias baixadas neste aparelho. As mensagens continuam na conversa."
        }

        RowLayout {
            objectName: "shared-content-filters"
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 0
            Repeater {
                model: ["Todos", qsTr("Mídia"), qsTr("Documentos")]
                // qmllint disable unqualified
                // The delegates read this file's ids, which the linter cannot follow into them.
                delegate: Button {
                    id: segment
                    required property int index
                    required property string modelData
                    objectName: "shared-content-filter-" + ["all", "media", "document"][index]
                    Layout.fillWidth: true
                    checkable: true
                    checked: page.model.filter === index
                    text: modelData
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: segment.text
                    Accessible.checked: segment.checked
                    onClicked: {
                        segment.checked = Qt.binding(() => page.model.filter === segment.index)
                        page.model.selectFilter(segment.index)
                    }
                    background: Rectangle {
                        radius: 18
                        color: segment.checked ? Theme.colors.secondaryContainer : "transparent"
                        border.color: Theme.colors.outline
                    }
                    contentItem: Label {
                        text: segment.text
                        font: segment.font
                        horizontalAlignment: Text.AlignHCenter
                        color: segment.checked ? Theme.colors.onSecondaryContainer : Theme.colors.onSurface
                    }
                }
                // qmllint enable unqualified
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            BusyIndicator {
                objectName: "shared-content-loading"
                anchors.centerIn: parent
                visible: page.model.body === page.bodyLoading
                running: visible
                Accessible.name: qsTr("Carregando")
            }

            ColumnLayout {
                objectName: "shared-content-error"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: page.model.body === page.bodyError
                spacing: 8
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: qsTr("Não foi possível carregar o conteúdo partilhado.")
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 15 * Theme.textScale
                }
                TextAction {
                    objectName: "retry-shared-content"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Tentar novamente")
                    onClicked: page.model.retry()
                }
            }

            Label {
                objectName: "shared-content-empty"
                anchors.centerIn: parent
                visible: page.model.body === page.bodyEmpty
                text: page.model.filter === 1 ? qsTr("Nenhuma mídia partilhada.")
                      : page.model.filter === 2 ? qsTr("Nenhum documento partilhado.")
                      : qsTr("Nenhum conteúdo partilhado.")
                color: Theme.colors.onSurfaceVariant
                font.family: Theme.fontFamily
                font.pixelSize: 15 * Theme.textScale
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            GridView {
                id: grid
                objectName: "shared-content-media-grid"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 6
                visible: page.model.body === page.bodyList && page.model.grid
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // Three columns, of squares small enough for a wide window to show several rows.
                cellWidth: Math.min(Math.floor(width / 3), 200)
                cellHeight: cellWidth
                model: visible ? page.model.rows : null
                footer: Footer {
                    pageModel: page.model // qmllint disable unqualified
                }
                onContentYChanged: page.checkEnd(grid)
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Conteúdo partilhado")
                ScrollBar.vertical: ScrollBar {}
                // qmllint disable unqualified
                delegate: Item {
                    id: cell
                    required property string attachmentId
                    required property string kind
                    required property string name
                    required property string accessibleName
                    required property string picture
                    required property string file
                    required property bool available
                    width: grid.cellWidth
                    height: grid.cellHeight
                    MediaTile {
                        anchors.fill: parent
                        anchors.rightMargin: 6
                        anchors.bottomMargin: 6
                        attachmentId: cell.attachmentId
                        kind: cell.kind
                        name: cell.name
                        accessibleName: cell.accessibleName
                        picture: cell.picture
                        file: cell.file
                        available: cell.available
                        pageModel: page.model
                    }
                }
                // qmllint enable unqualified
            }

            ListView {
                id: list
                objectName: "shared-content-list"
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                visible: page.model.body === page.bodyList && !page.model.grid
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: visible ? page.model.rows : null
                footer: Footer {
                    pageModel: page.model // qmllint disable unqualified
                }
                onContentYChanged: page.checkEnd(list)
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Conteúdo partilhado")
                ScrollBar.vertical: ScrollBar {}
                // qmllint disable unqualified
                delegate: Item {
                    id: entry
                    required property string attachmentId
                    required property string kind
                    required property string name
                    required property string accessibleName
                    required property string subtitle
                    required property string detail
                    required property string icon
                    required property string picture
                    required property string file
                    required property bool available
                    required property string storage
                    required property string storageText
                    required property bool busy
                    width: list.width
                    // A wide window keeps a media tile at a size the eye takes in at once.
                    readonly property real tileWidth: Math.min(width, 420)
                    height: page.model.storageMode ? 64 : kind === "document" ? 72 : Math.round(tileWidth * 9 / 16)
                    Loader {
                        anchors.top: parent.top
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        width: page.model.storageMode || entry.kind === "document" ? parent.width : entry.tileWidth
                        sourceComponent: page.model.storageMode ? storageRow
                                         : entry.kind === "document" ? documentCard : mediaTile
                    }
                    Component {
                        id: storageRow
                        StorageRow {
                            attachmentId: entry.attachmentId
                            kind: entry.kind
                            name: entry.name
                            storage: entry.storage
                            storageText: entry.storageText
                            busy: entry.busy
                            pageModel: page.model
                        }
                    }
                    Component {
                        id: documentCard
                        DocumentCard {
                            attachmentId: entry.attachmentId
                            name: entry.name
                            accessibleName: entry.accessibleName
                            subtitle: entry.subtitle
                            detail: entry.detail
                            icon: entry.icon
                        }
                    }
                    Component {
                        id: mediaTile
                        MediaTile {
                            attachmentId: entry.attachmentId
                            kind: entry.kind
                            name: entry.name
                            accessibleName: entry.accessibleName
                            picture: entry.picture
                            file: entry.file
                            available: entry.available
                            pageModel: page.model
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }

    Dialog {
        id: removalDialog
        objectName: "shared-content-removal-dialog"
        anchors.centerIn: parent
        modal: true
        width: Math.min(page.width - 48, 360)
        title: "Remover a cópia deste aparelho?"
        closePolicy: Popup.CloseOnEscape
        onRejected: page.model.answerRemoval(false)
        // The title bar and the button row draw in these.
        palette.window: Theme.colors.surfaceContainerHigh
        palette.windowText: Theme.colors.onSurface
        palette.base: Theme.colors.surfaceContainerHigh
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerHigh
        }
        contentItem: Label {
            text: page.model.removalName
            wrapMode: Text.WordWrap
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
        }
        footer: DialogButtonBox {
            TextAction {
                objectName: "shared-content-removal-cancel"
                text: qsTr("Cancelar")
                onClicked: {
                    removalDialog.close()
                    page.model.answerRemoval(false)
                }
            }
            TextAction {
                objectName: "shared-content-removal-confirm"
                text: "Remover cópia"
                onClicked: {
                    removalDialog.close()
                    page.model.answerRemoval(true)
                }
            }
        }
    }

    Connections {
        target: page.model
        function onRemovalAsked() { removalDialog.open() }
    }
}
