#pragma once

#include "notices/popup_surface.h"

#include <QImage>
#include <QPointer>
#include <QRasterWindow>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

namespace trivalo::host {

// The incoming-call popup's window on Qt: a frameless, top-most tool window that never takes the
// focus, painted with QPainter as the popup's look says. Its header, labels and two buttons are
// reachable through the accessibility tree (the buttons by their texts, with a press action), so
// a screen reader, and the end-to-end walk, can answer a call without the pointer.
class QtCallPopupWindow final : public QRasterWindow {
    Q_OBJECT

public:
    explicit QtCallPopupWindow(notices::PopupEvents& events);
    ~QtCallPopupWindow() override;

    // The accessible parts, in child order.
    enum Part { HeaderLabel, NameLabel, DetailLabel, AcceptButton, DeclineButton, PartCount };

    void setTexts(const notices::PopupTexts& texts);
    void setAvatar(const std::optional<notices::AvatarBitmap>& avatar);
    void setHighContrast(bool on);
    void arrange(const notices::PopupLayout& layout);
    // No event reaches the popup's logic after this.
    void detach() { _events = nullptr; }

    // The popup as it paints now, at its size in device-independent pixels.
    QImage render() const;
    // A part's text and where it lies in the window.
    QString partText(Part part) const;
    QRect partRect(Part part) const;
    // The object a part's accessible interface belongs to.
    QObject* partObject(Part part) const { return _parts[part]; }
    // Presses a button as a click or an accessibility action would.
    void click(Part button);
    bool hasAvatar() const { return !_avatar.isNull(); }
    bool highContrast() const { return _highContrast; }

    QAccessibleInterface* accessibleRoot() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paint(QPainter& painter) const;
    void paintAvatar(QPainter& painter) const;
    void paintButton(QPainter& painter, Part button) const;
    std::optional<Part> buttonAt(const QPointF& point) const;
    // A display, palette or theme change, told on a later turn: it may arise inside a move the
    // popup's logic is making.
    void reportDisplayChange();

    notices::PopupEvents* _events;
    std::array<QString, PartCount> _texts;
    std::array<QRect, PartCount> _rects;
    std::array<QObject*, PartCount> _parts{};
    QImage _avatar;
    bool _highContrast = false;
    std::optional<Part> _pressed;
    Part _focused = AcceptButton;
    QAccessibleInterface* _accessibleRoot = nullptr;
};

}  // namespace trivalo::host
