import QtQuick

// A soft glow from the top-left and bottom-right corners; nothing when the box has no area.
Canvas {
    id: light
    property color color: "black"
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        if (width <= 0 || height <= 0)
            return
        const glow = (flip) => {
            ctx.save()
            if (flip) {
                ctx.translate(width, height)
                ctx.rotate(Math.PI)
            }
            const w = width * 0.36
            const h = height * 0.35
            const gradient = ctx.createLinearGradient(0, 0, w, h)
            gradient.addColorStop(0, Qt.rgba(light.color.r, light.color.g, light.color.b, 0.19))
            gradient.addColorStop(0.5, Qt.rgba(light.color.r, light.color.g, light.color.b, 0.04))
            gradient.addColorStop(1, Qt.rgba(light.color.r, light.color.g, light.color.b, 0))
            ctx.fillStyle = gradient
            ctx.beginPath()
            ctx.moveTo(0, 0)
            ctx.lineTo(w, 0)
            ctx.quadraticCurveTo(w * 0.3, h * 0.3, 0, h)
            ctx.closePath()
            ctx.fill()
            ctx.restore()
        }
        glow(false)
        glow(true)
    }
}
