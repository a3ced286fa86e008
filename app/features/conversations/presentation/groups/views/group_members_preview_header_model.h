#pragma once

#include "core/models/property_changes.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The heading of the details page's member preview and its "Ver todos" button: side by side,
// or stacked (the button under the heading, at the end) when the space is narrow or the text
// is large.
class GroupMembersPreviewHeaderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool stacked READ stacked NOTIFY stackedChanged)
    // Neither text has an English form.
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString seeAllText READ seeAllText CONSTANT)

public:
    static constexpr double narrowWidth = 320;
    static constexpr double largeTextScale = 1.3;

    explicit GroupMembersPreviewHeaderModel(QObject* parent = nullptr);
    ~GroupMembersPreviewHeaderModel() override;

    double availableWidth() const { return _availableWidth; }
    void setAvailableWidth(double width);
    double textScale() const { return _textScale; }
    void setTextScale(double scale);

    bool stacked() const { return _availableWidth < narrowWidth || _textScale > largeTextScale; }
    QString heading() const { return QStringLiteral("Participantes"); }
    QString seeAllText() const { return QStringLiteral("Ver todos"); }

signals:
    void availableWidthChanged();
    void textScaleChanged();
    void stackedChanged();

private:
    double _availableWidth = 0;
    double _textScale = 1;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
