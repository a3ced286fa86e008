import QtQuick

// The small line glyphs of the header, the notice and the pinned bar that the app's icon set
// does not carry. Drawn with the given colour at the given size; decorative only (the control
// that holds one carries the label).
Canvas {
    id: glyph

    // "up", "down", "pin", "bookmark", "info", "broken-link", "copy" or "forward".
    property string kind: "info"
    property int size: 24
    property color color: "black"

    implicitWidth: glyph.size
    implicitHeight: glyph.size
    Accessible.ignored: true

    onAvailableChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onKindChanged: requestPaint()
    onColorChanged: requestPaint()
    onSizeChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        const s = glyph.size / 24
        ctx.reset()
        ctx.strokeStyle = glyph.color
        ctx.fillStyle = glyph.color
        ctx.lineWidth = 2 * s
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        switch (glyph.kind) {
        case "up":
            ctx.moveTo(6 * s, 15 * s); ctx.lineTo(12 * s, 9 * s); ctx.lineTo(18 * s, 15 * s)
            ctx.stroke()
            break
        case "down":
            ctx.moveTo(6 * s, 9 * s); ctx.lineTo(12 * s, 15 * s); ctx.lineTo(18 * s, 9 * s)
            ctx.stroke()
            break
        case "pin":
            ctx.moveTo(9 * s, 3 * s); ctx.lineTo(15 * s, 3 * s)
            ctx.moveTo(10 * s, 3 * s); ctx.lineTo(10 * s, 10 * s); ctx.lineTo(6 * s, 15 * s)
            ctx.lineTo(18 * s, 15 * s); ctx.lineTo(14 * s, 10 * s); ctx.lineTo(14 * s, 3 * s)
            ctx.moveTo(12 * s, 15 * s); ctx.lineTo(12 * s, 21 * s)
            ctx.stroke()
            break
        case "bookmark":
            ctx.moveTo(7 * s, 4 * s); ctx.lineTo(17 * s, 4 * s); ctx.lineTo(17 * s, 20 * s)
            ctx.lineTo(12 * s, 16 * s); ctx.lineTo(7 * s, 20 * s); ctx.closePath()
            ctx.stroke()
            break
        case "info":
            ctx.arc(12 * s, 12 * s, 9 * s, 0, 2 * Math.PI)
            ctx.moveTo(12 * s, 11 * s); ctx.lineTo(12 * s, 17 * s)
            ctx.stroke()
            ctx.beginPath()
            ctx.arc(12 * s, 7.5 * s, 1.2 * s, 0, 2 * Math.PI)
            ctx.fill()
            break
        case "broken-link":
            ctx.moveTo(10 * s, 7 * s); ctx.lineTo(7 * s, 7 * s)
            ctx.arc(7 * s, 12 * s, 5 * s, -Math.PI / 2, Math.PI / 2, true)
            ctx.lineTo(10 * s, 17 * s)
            ctx.moveTo(14 * s, 7 * s); ctx.lineTo(17 * s, 7 * s)
            ctx.arc(17 * s, 12 * s, 5 * s, -Math.PI / 2, Math.PI / 2, false)
            ctx.lineTo(14 * s, 17 * s)
            ctx.moveTo(4 * s, 3 * s); ctx.lineTo(20 * s, 21 * s)
            ctx.stroke()
            break
        case "copy":
            ctx.rect(8 * s, 8 * s, 12 * s, 12 * s)
            ctx.moveTo(4 * s, 16 * s); ctx.lineTo(4 * s, 4 * s); ctx.lineTo(16 * s, 4 * s)
            ctx.stroke()
            break
        case "forward":
            ctx.moveTo(14 * s, 5 * s); ctx.lineTo(20 * s, 11 * s); ctx.lineTo(14 * s, 17 * s)
            ctx.moveTo(20 * s, 11 * s); ctx.lineTo(10 * s, 11 * s)
            ctx.quadraticCurveTo(4 * s, 11 * s, 4 * s, 19 * s)
            ctx.stroke()
            break
        }
    }
}
