import QtQuick
import Trivalo.Conversations

// The card of a message that carries a fixed point: a location bubble filled with the point's
// texts, opening the point's details page. A different point gets a fresh bubble, so nothing the
// old one revealed or loaded carries over.
Item {
    id: card

    // The point's message text ("geo:…").
    property string pointContent: ""
    // False while the chat selects messages: the card neither opens nor loads.
    property bool interactive: true
    // The chat shows retained history without a usable session.
    property bool retained: false
    property bool mine: false

    implicitWidth: holder.implicitWidth
    implicitHeight: holder.implicitHeight

    ChatLocationCardModel {
        id: point
        pointContent: card.pointContent
        retained: card.retained
    }

    Loader {
        id: holder
        property string key: card.pointContent
        onKeyChanged: {
            active = false
            active = true
        }
        width: card.width
        sourceComponent: ChatLocationBubble {
            objectName: "location-card"
            width: card.width // qmllint disable unqualified
            title: card.mine ? qsTr("Minha localização") : qsTr("Localização") // qmllint disable unqualified
            subtitle: point.subtitle // qmllint disable unqualified
            // "Ver ponto" has no English form.
            openLabel: "Ver ponto"
            pointContent: card.pointContent // qmllint disable unqualified
            ended: false
            revealed: false
            retained: card.retained // qmllint disable unqualified
            mine: card.mine // qmllint disable unqualified
            openable: card.interactive && point.valid // qmllint disable unqualified
            revealable: false
            onOpenRequested: point.open() // qmllint disable unqualified
        }
    }
}
