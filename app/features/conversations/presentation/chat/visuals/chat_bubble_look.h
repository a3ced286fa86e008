#pragma once

#include "core/theme/chat_palette_colors.h"
#include "core/theme/theme_colors.h"
#include "core/theme/trivalo_theme.h"

#include <QColor>
#include <QMetaObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace trivalo::conversations {

// Corner radii of a message bubble, clockwise from the top left. The small corner marks the
// sender's side.
struct ChatBubbleCorners {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;

    friend bool operator==(const ChatBubbleCorners&, const ChatBubbleCorners&) = default;
};

// `roundedStyle`: every layout but graphite_copper.
ChatBubbleCorners chatBubbleCorners(bool roundedStyle, bool own);

// The widest a bubble may grow in `availableWidth` (the window's width when the list is
// unbounded); a status reply's bubble is narrower, so its quote reads as a card.
double chatBubbleMaximumWidth(double availableWidth, bool statusReply);
inline constexpr double chatBubbleMinimumSize = 48;
inline constexpr double chatBubbleSideMargin = 14;
// Above and below a bubble: tighter inside an author's block, so the block reads as one. Own
// messages never continue a block.
double chatBubbleVerticalMargin(bool own, bool continuation);

struct ChatBubbleColors {
    QColor fill;
    QColor border;
    QColor shadow;
    QColor text;   // the default text colour inside
    QColor muted;  // time and "(editada)"
    QColor bar;    // the status reply's side bar

    friend bool operator==(const ChatBubbleColors&, const ChatBubbleColors&) = default;
};

// A highlight (a selection, a jump or search target) wins the fill, while a status reply keeps
// its border and bar, so the quote stays recognisable while highlighted.
ChatBubbleColors chatBubbleColors(const theme::ChatPaletteColors& palette, const theme::ThemeColors& scheme,
                                  bool own, bool statusReply, bool highlighted);

// `over` at `opacity` laid over the opaque `under`.
QColor chatColorOver(const QColor& over, double opacity, const QColor& under);

// The theme the chat's painted items draw in: the one on screen, or graphite copper's light theme
// where no theme is shared (a bare test).
theme::TrivaloThemeData chatThemeShown();
// What every painted item of the chat does when made: it repaints when its size changes and calls
// `refresh` now and whenever the theme on screen changes. Answers the theme's connection.
QMetaObject::Connection followChatTheme(QQuickPaintedItem& item, const std::function<void()>& refresh);

// The bubble's surface behind its content: fill, 0.8 border and the soft shadow, in the theme on
// screen (the `Theme` singleton), with the corners of its layout. It paints `reach` beyond the
// bubble on every side for the shadow: place it with negative margins of `reach`. Carries no
// accessible text.
class ChatBubbleBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool own READ own WRITE setOwn NOTIFY ownChanged)
    Q_PROPERTY(bool statusReply READ statusReply WRITE setStatusReply NOTIFY statusReplyChanged)
    Q_PROPERTY(bool highlighted READ highlighted WRITE setHighlighted NOTIFY highlightedChanged)
    Q_PROPERTY(bool continuation READ continuation WRITE setContinuation NOTIFY continuationChanged)
    // The width the row offers (the list's, or the window's when the list is unbounded).
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(double maximumWidth READ maximumWidth NOTIFY maximumWidthChanged)
    Q_PROPERTY(double verticalMargin READ verticalMargin NOTIFY verticalMarginChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY fillColorChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY borderColorChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY textColorChanged)
    Q_PROPERTY(QColor mutedColor READ mutedColor NOTIFY mutedColorChanged)
    Q_PROPERTY(QColor barColor READ barColor NOTIFY barColorChanged)
    Q_PROPERTY(double topLeftRadius READ topLeftRadius NOTIFY topLeftRadiusChanged)
    Q_PROPERTY(double topRightRadius READ topRightRadius NOTIFY topRightRadiusChanged)
    Q_PROPERTY(double bottomRightRadius READ bottomRightRadius NOTIFY bottomRightRadiusChanged)
    Q_PROPERTY(double bottomLeftRadius READ bottomLeftRadius NOTIFY bottomLeftRadiusChanged)
    Q_PROPERTY(double reach READ reach CONSTANT)
    Q_PROPERTY(double sideMargin READ sideMargin CONSTANT)
    Q_PROPERTY(double minimumSize READ minimumSize CONSTANT)

public:
    static constexpr double kReach = 6;

    explicit ChatBubbleBackground(QQuickItem* parent = nullptr);

    bool own() const { return _own; }
    void setOwn(bool own);
    bool statusReply() const { return _statusReply; }
    void setStatusReply(bool statusReply);
    bool highlighted() const { return _highlighted; }
    void setHighlighted(bool highlighted);
    bool continuation() const { return _continuation; }
    void setContinuation(bool continuation);
    double availableWidth() const { return _availableWidth; }
    void setAvailableWidth(double width);
    double maximumWidth() const { return chatBubbleMaximumWidth(_availableWidth, _statusReply); }
    double verticalMargin() const { return chatBubbleVerticalMargin(_own, _continuation); }

    QColor fillColor() const { return _colors.fill; }
    QColor borderColor() const { return _colors.border; }
    QColor textColor() const { return _colors.text; }
    QColor mutedColor() const { return _colors.muted; }
    QColor barColor() const { return _colors.bar; }
    double topLeftRadius() const { return _corners.topLeft; }
    double topRightRadius() const { return _corners.topRight; }
    double bottomRightRadius() const { return _corners.bottomRight; }
    double bottomLeftRadius() const { return _corners.bottomLeft; }
    double reach() const { return kReach; }
    double sideMargin() const { return chatBubbleSideMargin; }
    double minimumSize() const { return chatBubbleMinimumSize; }

    void paint(QPainter* painter) override;

signals:
    void ownChanged();
    void statusReplyChanged();
    void highlightedChanged();
    void continuationChanged();
    void availableWidthChanged();
    void maximumWidthChanged();
    void verticalMarginChanged();
    void fillColorChanged();
    void borderColorChanged();
    void textColorChanged();
    void mutedColorChanged();
    void barColorChanged();
    void topLeftRadiusChanged();
    void topRightRadiusChanged();
    void bottomRightRadiusChanged();
    void bottomLeftRadiusChanged();

private:
    // Recomputes the colours and corners from the theme on screen and announces what changed.
    void refresh();

    bool _own = false;
    bool _statusReply = false;
    bool _highlighted = false;
    bool _continuation = false;
    double _availableWidth = 0;
    ChatBubbleColors _colors;
    ChatBubbleCorners _corners;
    QMetaObject::Connection _theme;
};

}  // namespace trivalo::conversations
