import QtQuick

// Four corner brackets with rounded bends; each leg 16 % of the shorter side, at most 34.
Canvas {
    id: corners
    property color color: "black"
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const stroke = 3
        const leg = Math.min(34, Math.min(width, height) * 0.16)
        const bend = Math.min(8, leg / 2)
        const h = stroke / 2
        ctx.strokeStyle = corners.color
        ctx.lineWidth = stroke
        ctx.lineCap = "round"
        const corner = (x, y, dx, dy) => {
            ctx.beginPath()
            ctx.moveTo(x, y + dy * leg)
            ctx.lineTo(x, y + dy * bend)
            ctx.quadraticCurveTo(x, y, x + dx * bend, y)
            ctx.lineTo(x + dx * leg, y)
            ctx.stroke()
        }
        corner(h, h, 1, 1)
        corner(width - h, h, -1, 1)
        corner(h, height - h, 1, -1)
        corner(width - h, height - h, -1, -1)
    }
}
