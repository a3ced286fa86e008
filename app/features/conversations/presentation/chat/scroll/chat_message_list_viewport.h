#pragma once

#include "features/conversations/presentation/chat/scroll/chat_list_viewport.h"
#include "features/conversations/presentation/chat/scroll/chat_message_scroller.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace trivalo::async {
class Timer;
}

namespace trivalo::conversations {

// The chat's scrolling over a QML ListView: reads its position and built delegates, moves it, and
// tells the scroller every time its offset changes. Animations step on the scroller's clock, so a
// test moves them with FakeClock like every other timed thing.
class ChatMessageListViewport : public QObject, public ChatListViewport {
    Q_OBJECT
    QML_ELEMENT
    // The ListView to drive.
    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(trivalo::conversations::ChatMessageScroller* scroller READ scroller WRITE setScroller NOTIFY scrollerChanged)
    // The model role that holds each row's search identity.
    Q_PROPERTY(QString identityRole READ identityRole WRITE setIdentityRole NOTIFY identityRoleChanged)

public:
    static constexpr std::chrono::milliseconds kAnimationStep{16};

    explicit ChatMessageListViewport(QObject* parent = nullptr);
    ~ChatMessageListViewport() override;

    QQuickItem* list() const { return _list; }
    void setList(QQuickItem* list);
    ChatMessageScroller* scroller() const;
    void setScroller(ChatMessageScroller* scroller);
    QString identityRole() const { return _identityRole; }
    void setIdentityRole(const QString& role);

    bool isAttached() const override;
    bool hasContentExtents() const override;
    double offset() const override;
    double maxExtent() const override;
    double viewportHeight() const override;
    bool isUserScrolling() const override;
    void jumpTo(double offset) override;
    void jumpToItem(int index, double top) override;
    void animateTo(double offset, std::chrono::milliseconds duration, ChatScrollCurve curve,
                   std::function<void(bool finished)> done) override;
    std::optional<ChatListItemGeometry> builtItem(const QString& identity) const override;
    std::vector<ChatListItemGeometry> builtItems() const override;
    int indexOf(const QString& identity) const override;
    int count() const override;

signals:
    void listChanged();
    void scrollerChanged();
    void identityRoleChanged();

private slots:
    void onContentYChanged();

private:
    struct Animation;

    double number(const char* name) const;
    QQuickItem* itemAtIndex(int index) const;
    QString identityAt(int index) const;
    ChatListItemGeometry geometryOf(int index, const QQuickItem& item) const;
    void setContentOffset(double offset);
    void stepAnimation();
    void endAnimation(bool finished);

    QPointer<QQuickItem> _list;
    QPointer<ChatMessageScroller> _scroller;
    QString _identityRole = QStringLiteral("searchIdentity");
    std::unique_ptr<Animation> _animation;
};

}  // namespace trivalo::conversations
