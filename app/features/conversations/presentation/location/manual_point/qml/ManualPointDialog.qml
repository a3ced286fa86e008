import QtQuick
import QtQuick.Controls.Basic

// Typed coordinates (placeholder).
Dialog {
    // The selected point's message text, or "".
    property string initialPointContent: ""

    // A valid point was typed; the dialog has closed.
    signal pointChosen(string pointContent)
}
