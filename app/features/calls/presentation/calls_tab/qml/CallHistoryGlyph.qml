import QtQuick

// The history's small call arrows: "received" (down and left), "made" (up and right) and
// "missed" (down, then back up and away).
Canvas {
    id: glyph
    property string kind: "received"
    property color color: "black"
    property real size: 18
    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic

    onKindChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height)
        if (s <= 0)
            return
        ctx.strokeStyle = glyph.color
        ctx.lineWidth = Math.max(1.5, s / 9)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        if (glyph.kind === "missed") {
            ctx.moveTo(s * 0.12, s * 0.30)
            ctx.lineTo(s * 0.45, s * 0.66)
            ctx.lineTo(s * 0.88, s * 0.22)
            ctx.moveTo(s * 0.12, s * 0.30)
            ctx.lineTo(s * 0.12, s * 0.56)
            ctx.moveTo(s * 0.12, s * 0.30)
            ctx.lineTo(s * 0.38, s * 0.30)
        } else if (glyph.kind === "made") {
            ctx.moveTo(s * 0.22, s * 0.78)
            ctx.lineTo(s * 0.78, s * 0.22)
            ctx.moveTo(s * 0.36, s * 0.22)
            ctx.lineTo(s * 0.78, s * 0.22)
            ctx.lineTo(s * 0.78, s * 0.64)
        } else {
            ctx.moveTo(s * 0.78, s * 0.22)
            ctx.lineTo(s * 0.22, s * 0.78)
            ctx.moveTo(s * 0.22, s * 0.36)
            ctx.lineTo(s * 0.22, s * 0.78)
            ctx.lineTo(s * 0.64, s * 0.78)
        }
        ctx.stroke()
    }
}
