#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "features/conversations/application/group_members_controller.h"
#include "features/conversations/domain/group_conversation.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace trivalo::conversations {

class GroupDetailsController;

// What the members page reaches outside itself: the group's two controllers of the open session,
// the own profile, the details page's member actions and the navigator. The opener fills it from
// the session the page was pushed over; tests script it.
class GroupMembersPageHost {
public:
    virtual ~GroupMembersPageHost() = default;
    // The members controller the details page shares; none once the session is gone.
    virtual GroupMembersController* members() = 0;
    // The details controller of the same group: it says whom the user may manage.
    virtual GroupDetailsController* details() = 0;
    // The own profile's user id and photo revision; none while it is unknown.
    virtual std::optional<std::pair<QString, std::int64_t>> currentProfile() = 0;
    virtual void memberActions(const GroupMember& member) = 0;
    virtual void leaveToFirstRoute() = 0;
    // The page's back action.
    virtual void back() = 0;
};

// One row of the members list: a member, the message that stands in for no shown member, or the
// last row that loads the next page.
struct GroupMembersPageRow {
    enum class Kind { Member, Message, More };
    QString id;
    Kind kind = Kind::Member;
    QString userId;
    QString displayName;
    QString avatarUrl;
    QString role;
    QString joinedAt;
    std::int64_t avatarRevision = 0;
    bool hasActions = false;
    // The message, or the last row's button text.
    QString text;
    // The last row shows progress instead of its button.
    bool loadingMore = false;

    friend bool operator==(const GroupMembersPageRow&, const GroupMembersPageRow&) = default;
};

// The full member list of one group: the pages the shared members controller has loaded, filtered
// by name on this computer only (nothing is searched on the server), with the actions button on
// the members the user may manage.
class GroupMembersPageModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's opener")
    Q_PROPERTY(bool focusSearch READ focusSearch CONSTANT)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(bool showsNote READ showsNote NOTIFY showsNoteChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyMessageChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(trivalo::models::IdListModel* rows READ rows CONSTANT)

public:
    enum class Body { Loading, List, Empty };
    Q_ENUM(Body)
    // Less than this much list left below the visible part loads the next page.
    static constexpr double kLoadMoreDistance = 240;

    GroupMembersPageModel(std::shared_ptr<GroupMembersPageHost> host, bool focusSearch, QObject* parent = nullptr);
    ~GroupMembersPageModel() override;

    // A controller or the own profile changed.
    void refresh();
    // The signed-in state now; leaving "signed in" takes the navigator back to its first route.
    void setAuthenticated(bool authenticated);

    bool focusSearch() const { return _focusSearch; }
    QString query() const { return _query; }
    bool showsNote() const;
    Body body() const;
    QString emptyMessage() const;
    bool refreshing() const { return _members.loading && !_members.items.isEmpty(); }
    models::IdListModel* rows() const { return _rows.get(); }
    const std::vector<GroupMembersPageRow>& rowItems() const { return _rows->items(); }

    // The page's first frame is on screen.
    Q_INVOKABLE void shown();
    // Every change of the search field.
    Q_INVOKABLE void search(const QString& text);
    // The list scrolled: `remaining` logical pixels of it lie below the visible part.
    Q_INVOKABLE void scrolled(double remaining);
    // The last row's button.
    Q_INVOKABLE void loadMore();
    // Pull-to-refresh and the empty view's "Tentar novamente".
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openActions(const QString& userId);
    Q_INVOKABLE void back();

signals:
    void queryChanged();
    void showsNoteChanged();
    void bodyChanged();
    void emptyMessageChanged();
    void refreshingChanged();

private:
    void load(bool refresh);
    std::vector<GroupMembersPageRow> buildRows() const;

    std::shared_ptr<GroupMembersPageHost> _host;
    bool _focusSearch = false;
    QString _query;
    GroupMembersState _members;
    bool _wasAuthenticated = false;
    std::unique_ptr<models::IdListModelOf<GroupMembersPageRow>> _rows;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::conversations
