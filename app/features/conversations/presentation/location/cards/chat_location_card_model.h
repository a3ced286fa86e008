#pragma once

#include "core/models/property_changes.h"
#include "features/conversations/domain/chat_map_point.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace trivalo::conversations {

class ChatLocationPages;

// The point card of a message: the point's texts for its bubble, and the details page it opens.
// It keeps no state of its own; the bubble inside it keeps the preview's.
class ChatLocationCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pointContent READ pointContent WRITE setPointContent NOTIFY pointContentChanged)
    Q_PROPERTY(bool retained READ retained WRITE setRetained NOTIFY retainedChanged)
    // The place name, or the coordinates when the point has none.
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)

public:
    // QML's cards open pages through ChatLocationPages::shared().
    explicit ChatLocationCardModel(QObject* parent = nullptr);
    ChatLocationCardModel(ChatLocationPages* pages, QObject* parent);

    QString pointContent() const { return _content; }
    void setPointContent(const QString& content);
    bool retained() const { return _retained; }
    void setRetained(bool retained);
    QString subtitle() const;
    bool valid() const { return _point.has_value(); }

    // Pushes the details page of the point.
    Q_INVOKABLE void open();

signals:
    void pointContentChanged();
    void retainedChanged();
    void subtitleChanged();
    void validChanged();

private:
    ChatLocationPages* _pages = nullptr;
    QString _content;
    std::optional<ChatMapPoint> _point;
    bool _retained = false;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
