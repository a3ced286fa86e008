#pragma once

#include "core/models/property_changes.h"
#include "features/conversations/domain/conversation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace trivalo::conversations {

// The texts and layout of one member row. Compact rows (the details page's preview) drop the
// joined date and mark the user's own row; full rows (the member list) show the date. The row
// lays out on one line when its content is at least wideWidth × the text scale wide, on two
// lines below that.
class GroupMemberTileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userId READ userId WRITE setUserId NOTIFY userIdChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY displayNameChanged)
    // "owner", "admin" or "member".
    Q_PROPERTY(QString role READ role WRITE setRole NOTIFY roleChanged)
    // ISO-8601, as the member record holds it (UTC).
    Q_PROPERTY(QString joinedAt READ joinedAt WRITE setJoinedAt NOTIFY joinedAtChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(bool currentUser READ currentUser WRITE setCurrentUser NOTIFY currentUserChanged)
    // The width the row's content gets (inside its side padding) and the app's text scale.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)

    Q_PROPERTY(QString rowObjectName READ rowObjectName NOTIFY rowObjectNameChanged)
    Q_PROPERTY(QString actionsObjectName READ actionsObjectName NOTIFY actionsObjectNameChanged)
    Q_PROPERTY(QString actionsTooltip READ actionsTooltip NOTIFY actionsTooltipChanged)
    Q_PROPERTY(bool mine READ mine NOTIFY mineChanged)
    Q_PROPERTY(QString nameAccessibleName READ nameAccessibleName NOTIFY nameAccessibleNameChanged)
    Q_PROPERTY(QString roleText READ roleText NOTIFY roleTextChanged)
    Q_PROPERTY(bool roleProminent READ roleProminent NOTIFY roleProminentChanged)
    Q_PROPERTY(bool roleAccessible READ roleAccessible NOTIFY roleAccessibleChanged)
    Q_PROPERTY(QString joinedText READ joinedText NOTIFY joinedTextChanged)
    Q_PROPERTY(double sidePadding READ sidePadding NOTIFY sidePaddingChanged)
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)

public:
    static constexpr double wideWidth = 210;

    explicit GroupMemberTileModel(QObject* parent = nullptr);
    ~GroupMemberTileModel() override;

    QString userId() const { return _userId; }
    void setUserId(const QString& userId);
    QString displayName() const { return _displayName; }
    void setDisplayName(const QString& displayName);
    QString role() const { return _role; }
    void setRole(const QString& role);
    QString joinedAt() const { return _joinedAt; }
    void setJoinedAt(const QString& joinedAt);
    bool compact() const { return _compact; }
    void setCompact(bool compact);
    bool currentUser() const { return _currentUser; }
    void setCurrentUser(bool currentUser);
    double availableWidth() const { return _availableWidth; }
    void setAvailableWidth(double width);
    double textScale() const { return _textScale; }
    void setTextScale(double scale);

    QString rowObjectName() const { return QStringLiteral("group-member-") + _userId; }
    QString actionsObjectName() const { return QStringLiteral("group-member-actions-") + _userId; }
    QString actionsTooltip() const;
    // The row is the user's own, marked as such: only compact rows say so.
    bool mine() const { return _compact && _currentUser; }
    // In a compact row a plain member's name also says the role, whose own line is then
    // skipped by assistive technologies (roleAccessible false) unless the row is the user's.
    QString nameAccessibleName() const;
    QString roleText() const;
    // Owners and admins stand out from plain members.
    bool roleProminent() const { return roleValue() != GroupConversationRole::member; }
    bool roleAccessible() const;
    // Empty for compact rows and for a joined-at time that does not read.
    QString joinedText() const;
    double sidePadding() const { return _compact ? 0 : 16; }
    bool wide() const { return _availableWidth >= wideWidth * _textScale; }

    // Day and month with two digits and the year, of the time's UTC date ("05/03/2025"); empty
    // for a text that is not an ISO-8601 time.
    static QString shortDate(const QString& isoTime);

signals:
    void userIdChanged();
    void displayNameChanged();
    void roleChanged();
    void joinedAtChanged();
    void compactChanged();
    void currentUserChanged();
    void availableWidthChanged();
    void textScaleChanged();
    void rowObjectNameChanged();
    void actionsObjectNameChanged();
    void actionsTooltipChanged();
    void mineChanged();
    void nameAccessibleNameChanged();
    void roleTextChanged();
    void roleProminentChanged();
    void roleAccessibleChanged();
    void joinedTextChanged();
    void sidePaddingChanged();
    void wideChanged();

private:
    GroupConversationRole roleValue() const;

    QString _userId;
    QString _displayName;
    QString _role = QStringLiteral("member");
    QString _joinedAt;
    bool _compact = false;
    bool _currentUser = false;
    double _availableWidth = 0;
    double _textScale = 1;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
