import QtQuick

// The list page's line glyphs that the app's icon set has no form for: the sort and tune marks of
// the app bar, the narrowed-list funnel, the folder-creation and account marks, the chevron of the
// assistant shortcut and the two clouds of the status row. size × size, stroked in `color`.
Canvas {
    id: glyph
    enum Kind { Sort, Tune, Filter, CreateFolder, AccountCircle, Chevron, CloudOff, CloudSync }
    property int kind: ConversationListGlyph.Sort
    property real size: 24
    property color color: "black"

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
    onKindChanged: requestPaint()
    onColorChanged: requestPaint()
    onSizeChanged: requestPaint()
    onWidthChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        // Drawn on a 24-unit grid, as the app's own icons are.
        const u = Math.min(width, height) / 24
        ctx.scale(u, u)
        ctx.strokeStyle = glyph.color
        ctx.fillStyle = glyph.color
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const line = (x1, y1, x2, y2) => { ctx.beginPath(); ctx.moveTo(x1, y1); ctx.lineTo(x2, y2); ctx.stroke() }
        const cloud = () => {
            ctx.beginPath()
            ctx.moveTo(7, 19)
            ctx.arc(7, 14.5, 4.5, Math.PI / 2, Math.PI * 1.45)
            ctx.arc(12.5, 10, 5.5, Math.PI * 1.1, Math.PI * 1.95)
            ctx.arc(17.5, 14.5, 4.5, Math.PI * 1.55, Math.PI / 2)
            ctx.closePath()
            ctx.stroke()
        }
        switch (glyph.kind) {
        case ConversationListGlyph.Sort:
            line(3, 6, 21, 6); line(3, 12, 15, 12); line(3, 18, 9, 18)
            break
        case ConversationListGlyph.Tune:
            line(3, 6, 21, 6); line(3, 12, 21, 12); line(3, 18, 21, 18)
            for (const [x, y] of [[15, 6], [8, 12], [13, 18]]) {
                ctx.beginPath(); ctx.arc(x, y, 2.5, 0, Math.PI * 2); ctx.fill()
            }
            break
        case ConversationListGlyph.Filter:
            ctx.beginPath(); ctx.moveTo(3, 5); ctx.lineTo(21, 5); ctx.lineTo(14, 13); ctx.lineTo(14, 19)
            ctx.lineTo(10, 21); ctx.lineTo(10, 13); ctx.closePath(); ctx.fill()
            break
        case ConversationListGlyph.CreateFolder:
            ctx.beginPath(); ctx.moveTo(3, 6); ctx.lineTo(9, 6); ctx.lineTo(11, 8); ctx.lineTo(21, 8)
            ctx.lineTo(21, 19); ctx.lineTo(3, 19); ctx.closePath(); ctx.stroke()
            line(12, 11, 12, 16); line(9.5, 13.5, 14.5, 13.5)
            break
        case ConversationListGlyph.AccountCircle:
            ctx.beginPath(); ctx.arc(12, 12, 9.5, 0, Math.PI * 2); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 10, 3.2, 0, Math.PI * 2); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 21, 6.5, Math.PI * 1.15, Math.PI * 1.85); ctx.stroke()
            break
        case ConversationListGlyph.Chevron:
            ctx.beginPath(); ctx.moveTo(9, 6); ctx.lineTo(15, 12); ctx.lineTo(9, 18); ctx.stroke()
            break
        case ConversationListGlyph.CloudOff:
            cloud(); line(3, 3, 21, 21)
            break
        case ConversationListGlyph.CloudSync:
            cloud()
            ctx.beginPath(); ctx.arc(12.5, 14.5, 2.6, Math.PI * 0.2, Math.PI * 1.6); ctx.stroke()
            break
        }
    }
}
