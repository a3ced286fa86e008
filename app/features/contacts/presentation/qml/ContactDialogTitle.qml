import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core

// The heading of a contact screen's dialog.
Label {
    padding: 16
    bottomPadding: 0
    wrapMode: Text.Wrap
    color: Theme.colors.onSurface
    font.family: Theme.fontFamily
    font.pixelSize: 18 * Theme.textScale
    font.weight: Font.DemiBold
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
