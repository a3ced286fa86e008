import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Trivalo.Core
import Trivalo.Conversations

// The info page of a direct conversation from the local history alone. Layout and bindings only:
// the model decides what is shown and what each row does. While the app is hidden it draws
// nothing.
Page {
    id: page
    objectName: "retained-direct-info-page"

    required property RetainedDirectConversationInfoPageModel model
    // The route names the conversation too; the model already knows it.
    property string conversationId: ""

    palette.window: Theme.colors.surface
    palette.base: Theme.colors.surfaceContainerHigh
    palette.button: Theme.colors.surfaceContainerHigh
    palette.highlight: Theme.colors.primary
    palette.highlightedText: Theme.colors.onPrimary
    palette.windowText: Theme.colors.onSurface
    palette.text: Theme.colors.onSurface
    palette.buttonText: Theme.colors.onSurface

    background: Rectangle { color: Theme.colors.surface }

    // Followed rather than bound: closing a popup itself would break a binding of `visible`.
    function follow(popup: T.Popup, shown: bool) {
        if (shown)
            popup.open()
        else
            popup.close()
    }
    Connections {
        target: page.model
        function onEncryptionNoteShownChanged() { page.follow(encryption, page.model.encryptionNoteShown) }
        function onTemporaryMessagesShownChanged() { page.follow(temporary, page.model.temporaryMessagesShown) }
        function onMoreActionsShownChanged() { page.follow(more, page.model.moreActionsShown) }
    }

    header: ToolBar {
        visible: page.model.visible
        background: Rectangle { color: Theme.colors.surface }
        implicitHeight: 56
        ToolButton {
            id: backButton
            objectName: "retained-direct-info-back"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Voltar")
            onClicked: page.model.back()
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.ArrowBack
                size: 24
                color: Theme.colors.onSurface
            }
        }
        Label {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: moreButton.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Informações da conversa")
            elide: Text.ElideRight
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20 * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ToolButton {
            id: moreButton
            objectName: "retained-direct-info-more"
            visible: page.model.available
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Mais opções")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Mais opções")
            onClicked: page.model.showMoreActions()
            contentItem: TrivaloIcon {
                kind: TrivaloIcon.More
                size: 24
                color: Theme.colors.onSurface
            }
        }
    }

    Label {
        objectName: "retained-direct-info-unavailable"
        visible: page.model.visible && !page.model.available
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qsTr("As informações deste contato não estão disponíveis.")
        color: Theme.colors.onSurfaceVariant
        font.family: Theme.fontFamily
        font.pixelSize: 15 * Theme.textScale
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Flickable {
        id: scroll
        objectName: "retained-direct-info-scroll"
        visible: page.model.visible && page.model.available
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: Math.max(16, (scroll.width - width) / 2)
            y: 16
            width: Math.min(640, scroll.width - 32)
            spacing: 16

            DirectContactHeader {
                width: parent.width
                name: page.model.name
                avatarUrl: page.model.avatarUrl
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                DirectInfoQuickAction {
                    objectName: "retained-direct-info-message"
                    width: (body.width - 16) / 3
                    iconKind: TrivaloIcon.Conversations
                    label: qsTr("Mensagem")
                    actionable: page.model.canClose
                    onActivated: page.model.message()
                }
                DirectInfoQuickAction {
                    objectName: "retained-direct-info-voice"
                    width: (body.width - 16) / 3
                    iconKind: TrivaloIcon.Phone
                    label: qsTr("Ligar")
                    actionable: true
                    onActivated: page.model.showConnectionUnavailable()
                }
                DirectInfoQuickAction {
                    objectName: "retained-direct-info-video"
                    width: (body.width - 16) / 3
                    iconKind: TrivaloIcon.Video
                    label: qsTr("Vídeo")
                    actionable: true
                    onActivated: page.model.showConnectionUnavailable()
                }
            }
            DirectInfoSectionCard {
                width: parent.width
                DirectInfoProfileRow {
                    objectName: "retained-direct-info-search"
                    width: parent.width
                    glyph: InfoGlyph.Search
                    title: qsTr("Pesquisar na conversa")
                    actionable: true
                    onActivated: page.model.search()
                }
            }
            DirectInfoSectionCard {
                objectName: "retained-direct-info-contact"
                visible: page.model.email !== ""
                width: parent.width
                title: qsTr("Contato")
                DirectInfoProfileRow {
                    objectName: "retained-direct-info-email"
                    width: parent.width
                    glyph: InfoGlyph.Mail
                    title: qsTr("E-mail")
                    subtitle: page.model.email
                }
            }
            DirectInfoSectionCard {
                width: parent.width
                DirectInfoProfileRow {
                    objectName: "direct-info-shared-content"
                    width: parent.width
                    glyph: InfoGlyph.Media
                    title: qsTr("Mídia, links e docs")
                    subtitle: qsTr("Mídia e documentos · links em breve")
                    actionable: true
                    onActivated: page.model.showConnectionUnavailable()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-favorites"
                    width: parent.width
                    glyph: InfoGlyph.Star
                    title: qsTr("Mensagens favoritas")
                    actionable: true
                    onActivated: page.model.showConnectionUnavailable()
                }
            }
            DirectInfoSectionCard {
                width: parent.width
                DirectInfoProfileRow {
                    objectName: "direct-info-temporary"
                    width: parent.width
                    glyph: InfoGlyph.Timer
                    title: qsTr("Mensagens temporárias")
                    subtitle: qsTr("Desativadas · em breve")
                    actionable: true
                    onActivated: page.model.showTemporaryMessages()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-mute"
                    width: parent.width
                    glyph: page.model.muted ? InfoGlyph.BellOff : InfoGlyph.Bell
                    title: qsTr("Silenciar notificações")
                    actionable: true
                    onActivated: page.model.showConnectionUnavailable()
                    Switch {
                        objectName: "direct-info-mute-switch"
                        checkable: false
                        checked: page.model.muted
                        Accessible.role: Accessible.CheckBox
                        Accessible.name: qsTr("Silenciar notificações")
                        onClicked: page.model.showConnectionUnavailable()
                    }
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-wallpaper"
                    width: parent.width
                    glyph: InfoGlyph.Wallpaper
                    title: qsTr("Papel de parede")
                    subtitle: qsTr("Personalizar fundo das conversas")
                    actionable: true
                    onActivated: page.model.openWallpaper()
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-gallery"
                    width: parent.width
                    glyph: InfoGlyph.PhotoLibrary
                    title: qsTr("Salvar na galeria")
                    subtitle: qsTr("Preferência automática em breve")
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-encryption"
                    width: parent.width
                    glyph: InfoGlyph.Lock
                    title: qsTr("Criptografia")
                    subtitle: qsTr("Informações de segurança")
                    actionable: true
                    onActivated: page.model.showEncryptionInfo()
                }
            }
        }
    }

    Dialog {
        id: encryption
        objectName: "retained-direct-info-encryption-note"
        parent: page
        x: (page.width - width) / 2
        y: (page.height - height) / 2
        width: Math.min(420, page.width - 48)
        modal: true
        title: qsTr("Criptografia")
        onClosed: page.model.closeEncryptionInfo()
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerHigh
        }
        header: Label {
            padding: 20
            bottomPadding: 0
            text: encryption.title
            color: Theme.colors.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20 * Theme.textScale
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            width: encryption.availableWidth
            wrapMode: Text.Wrap
            text: qsTr("A criptografia de ponta a ponta das mensagens ainda não está disponível nesta versão.")
            color: Theme.colors.onSurfaceVariant
            font.family: Theme.fontFamily
            font.pixelSize: 14 * Theme.textScale
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        footer: Item {
            implicitHeight: okButton.implicitHeight + 16
            Button {
                id: okButton
                objectName: "retained-direct-info-encryption-ok"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.top: parent.top
                text: qsTr("Entendi")
                flat: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                onClicked: page.model.closeEncryptionInfo()
            }
        }
    }

    Popup {
        id: temporary
        objectName: "retained-direct-info-temporary-sheet"
        parent: page
        x: (page.width - width) / 2
        y: page.height - height
        width: Math.min(640, page.width)
        height: page.height * 0.7
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: page.model.closeTemporaryMessages()
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerLow
        }
        Flickable {
            anchors.fill: parent
            contentHeight: temporaryColumn.implicitHeight + 24
            clip: true
            Column {
                id: temporaryColumn
                width: temporary.width
                topPadding: 8
                spacing: 4
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 32
                    height: 4
                    radius: 2
                    color: Theme.colors.outlineVariant
                }
                Label {
                    x: 20
                    width: parent.width - 40
                    topPadding: 12
                    text: qsTr("Mensagens temporárias")
                    color: Theme.colors.onSurface
                    font.family: Theme.fontFamily
                    font.pixelSize: 20 * Theme.textScale
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    x: 20
                    width: parent.width - 40
                    bottomPadding: 8
                    wrapMode: Text.Wrap
                    text: qsTr("Em breve. As mensagens não serão apagadas automaticamente nesta versão.")
                    color: Theme.colors.onSurfaceVariant
                    font.family: Theme.fontFamily
                    font.pixelSize: 14 * Theme.textScale
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                DirectInfoProfileRow { width: parent.width; enabled: false; glyph: InfoGlyph.Timer; glyphColor: Theme.colors.outline; title: qsTr("24 horas") }
                DirectInfoProfileRow { width: parent.width; enabled: false; glyph: InfoGlyph.Timer; glyphColor: Theme.colors.outline; title: qsTr("7 dias") }
                DirectInfoProfileRow { width: parent.width; enabled: false; glyph: InfoGlyph.Timer; glyphColor: Theme.colors.outline; title: qsTr("15 dias") }
                DirectInfoProfileRow { width: parent.width; enabled: false; glyph: InfoGlyph.Timer; glyphColor: Theme.colors.outline; title: qsTr("30 dias") }
                DirectInfoProfileRow { width: parent.width; enabled: false; glyph: InfoGlyph.Timer; glyphColor: Theme.colors.outline; title: qsTr("60 dias") }
                DirectInfoProfileRow { width: parent.width; enabled: false; glyph: InfoGlyph.Timer; glyphColor: Theme.colors.outline; title: qsTr("90 dias") }
            }
        }
    }

    Popup {
        id: more
        objectName: "retained-direct-info-more-sheet"
        parent: page
        x: (page.width - width) / 2
        y: page.height - height
        width: Math.min(640, page.width)
        height: Math.min(implicitHeight, page.height)
        bottomPadding: 12
        padding: 0
        modal: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: page.model.closeMoreActions()
        background: Rectangle {
            radius: 16
            color: Theme.colors.surfaceContainerLow
        }
        Column {
                id: moreColumn
                width: more.width
                topPadding: 8
                DirectInfoProfileRow {
                    objectName: "direct-info-more-pin"
                    width: parent.width
                    glyph: InfoGlyph.Pin
                    title: page.model.pinned ? qsTr("Desafixar conversa") : qsTr("Fixar conversa")
                    actionable: true
                    onActivated: page.model.chooseMoreAction("pin")
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-more-archive"
                    width: parent.width
                    glyph: page.model.archived ? InfoGlyph.Unarchive : InfoGlyph.Archive
                    title: page.model.archived ? qsTr("Desarquivar conversa") : qsTr("Arquivar conversa")
                    actionable: true
                    onActivated: page.model.chooseMoreAction("archive")
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-more-clear"
                    width: parent.width
                    glyph: InfoGlyph.AutoDelete
                    glyphColor: Theme.colors.error
                    title: qsTr("Limpar histórico desta conversa")
                    actionable: true
                    onActivated: page.model.chooseMoreAction("clear")
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-more-remove"
                    width: parent.width
                    glyph: InfoGlyph.RemoveCircle
                    glyphColor: Theme.colors.error
                    title: qsTr("Remover conversa da minha lista")
                    actionable: true
                    onActivated: page.model.chooseMoreAction("remove")
                }
                DirectInfoProfileRow {
                    objectName: "direct-info-more-block"
                    width: parent.width
                    glyph: InfoGlyph.Block
                    glyphColor: Theme.colors.error
                    title: qsTr("Bloquear contato")
                    actionable: true
                    onActivated: page.model.chooseMoreAction("block")
                }
            }
    }
}
