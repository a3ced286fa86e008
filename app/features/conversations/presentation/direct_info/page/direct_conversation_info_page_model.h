/*
 * Gives a QML page one object to bind to: properties are computed on read from a view snapshot and
 * a few page-owned fields, and taps come back as invokable calls. Work that takes time runs in
 * static coroutines that hold the model through a QPointer, so they can outlast the page. Running
 * work is tracked by kind, which lets each row show its own busy state. The confirmation and the
 * mute sheet live in optionals: being filled means being open, and a completer inside carries the
 * answer back. The view is replaced by a rebuild, and QML follows through one change signal per
 * changing property.
 */
#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/navigation/route.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_host.h"
#include "features/conversations/presentation/direct_info/page/direct_conversation_info_view.h"
#include "features/conversations/presentation/direct_info/panorama/direct_info_panorama_model.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace trivalo::async {
// A forward declaration is enough because this header only holds and passes a reference to the
// clock.
class Clock;
}

namespace trivalo::conversations {

// An eligible group of the "add to a group" sheet.
struct DirectInfoGroupOption {
    QString id;
    QString title;
    // Compares id and title, so a renamed group counts as changed: {"g1", "Family"} and {"g1",
    // "Home"} are unequal although the id is the same.
    friend bool operator==(const DirectInfoGroupOption&, const DirectInfoGroupOption&) = default;
};

// The contact and settings page of one live direct conversation: who the other person is, the
// conversation's list state and the actions on both. Everything shown is read from the host on
// each rebuild; the page keeps only what it started (the running changes, the block read, the
// close) and what it saw (the identity it opened in, the conversation once present).
class DirectConversationInfoPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat that opens the info")
    Q_PROPERTY(bool usesPanoramaLayout READ usesPanoramaLayout WRITE setUsesPanoramaLayout NOTIFY usesPanoramaLayoutChanged)
    // The panorama layout's own values (calls, presence, the more-options sheet), fed from here.
    Q_PROPERTY(trivalo::conversations::DirectInfoPanoramaModel* panorama READ panorama CONSTANT)
    // "loading", "failure" or "full".
    Q_PROPERTY(QString viewKind READ viewKind NOTIFY viewKindChanged)
    Q_PROPERTY(bool apiMode READ apiMode NOTIFY apiModeChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY avatarUrlChanged)
    Q_PROPERTY(bool blockedByMe READ blockedByMe NOTIFY blockedByMeChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)
    Q_PROPERTY(bool pausedByCurrentUser READ pausedByCurrentUser NOTIFY pausedByCurrentUserChanged)
    Q_PROPERTY(QString aboutConversationId READ aboutConversationId NOTIFY aboutConversationIdChanged)
    Q_PROPERTY(QString statusUserId READ statusUserId NOTIFY statusUserIdChanged)
    Q_PROPERTY(bool showsEdit READ showsEdit NOTIFY showsEditChanged)
    Q_PROPERTY(QString editTooltip READ editTooltip NOTIFY editTooltipChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY phoneChanged)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY canSearchChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY mutedChanged)
    Q_PROPERTY(QString muteTitle READ muteTitle NOTIFY muteTitleChanged)
    Q_PROPERTY(QString muteSubtitle READ muteSubtitle NOTIFY muteSubtitleChanged)
    Q_PROPERTY(bool muteBusy READ muteBusy NOTIFY muteBusyChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY pinnedChanged)
    Q_PROPERTY(QString pinTitle READ pinTitle NOTIFY pinTitleChanged)
    Q_PROPERTY(QString pinSubtitle READ pinSubtitle NOTIFY pinSubtitleChanged)
    Q_PROPERTY(bool pinEnabled READ pinEnabled NOTIFY pinEnabledChanged)
    Q_PROPERTY(bool pinBusy READ pinBusy NOTIFY pinBusyChanged)
    Q_PROPERTY(bool archived READ archived NOTIFY archivedChanged)
    Q_PROPERTY(QString archiveTitle READ archiveTitle NOTIFY archiveTitleChanged)
    Q_PROPERTY(QString archiveSubtitle READ archiveSubtitle NOTIFY archiveSubtitleChanged)
    Q_PROPERTY(bool archiveBusy READ archiveBusy NOTIFY archiveBusyChanged)
    Q_PROPERTY(bool blockRetry READ blockRetry NOTIFY blockRetryChanged)
    Q_PROPERTY(QString blockTitle READ blockTitle NOTIFY blockTitleChanged)
    Q_PROPERTY(QString blockSubtitle READ blockSubtitle NOTIFY blockSubtitleChanged)
    Q_PROPERTY(bool blockEnabled READ blockEnabled NOTIFY blockEnabledChanged)
    Q_PROPERTY(bool blockBusy READ blockBusy NOTIFY blockBusyChanged)
    Q_PROPERTY(bool clearHistoryBusy READ clearHistoryBusy NOTIFY clearHistoryBusyChanged)
    Q_PROPERTY(bool removeBusy READ removeBusy NOTIFY removeBusyChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY hasSummaryChanged)
    Q_PROPERTY(bool groupRowEnabled READ groupRowEnabled NOTIFY groupRowEnabledChanged)
    Q_PROPERTY(bool showsReport READ showsReport NOTIFY showsReportChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY canShareChanged)
    // The one confirmation open now.
    Q_PROPERTY(bool confirming READ confirming NOTIFY confirmingChanged)
    Q_PROPERTY(QString confirmTitle READ confirmTitle NOTIFY confirmTitleChanged)
    Q_PROPERTY(QString confirmMessage READ confirmMessage NOTIFY confirmMessageChanged)
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY confirmLabelChanged)
    Q_PROPERTY(bool confirmDestructive READ confirmDestructive NOTIFY confirmDestructiveChanged)
    Q_PROPERTY(bool muteSheetOpen READ muteSheetOpen NOTIFY muteSheetOpenChanged)
    Q_PROPERTY(bool groupSheetOpen READ groupSheetOpen NOTIFY groupSheetOpenChanged)
    // "loading", "error" or "data".
    Q_PROPERTY(QString groupSheetPhase READ groupSheetPhase NOTIFY groupSheetPhaseChanged)
    Q_PROPERTY(QString groupSheetHeading READ groupSheetHeading NOTIFY groupSheetHeadingChanged)
    Q_PROPERTY(trivalo::models::IdListModel* groups READ groups CONSTANT)

public:
    // The clock is kept by reference and must outlive this model. The host is kept in a QPointer,
    // so it may be destroyed first, but then every use has to cope with a null host.
    DirectConversationInfoPageModel(DirectConversationInfoRouteArgs args, DirectConversationInfoHost* host,
                                    async::Clock& clock, QObject* parent = nullptr);
    ~DirectConversationInfoPageModel() override;

    // Returned by reference, as is the view below: a caller that needs the values after the model
    // is gone must copy them.
    const DirectConversationInfoRouteArgs& args() const { return _args; }
    // The derived values, for any layout that draws the page.
    const DirectInfoView& view() const { return _view; }
    // Tells how far the read of the block status has come, not whether the person is blocked; that
    // is blockedByMe. The two are separate so that a failed read can be shown as such instead of
    // as "not blocked".
    enum class BlockPhase { idle, loading, loaded, failure };
    BlockPhase blockPhase() const { return _blockPhase; }
    // Asks about one kind of operation, so a running mute does not make the pin or archive row
    // look busy.
    bool isBusy(DirectConversationOperation operation) const;
    bool isClosing() const { return _closing; }
    QString muteDescription() const;

    bool usesPanoramaLayout() const { return _usesPanoramaLayout; }
    // The only property QML can assign. It starts false, so a page wanting the panorama layout has
    // to set it.
    void setUsesPanoramaLayout(bool value);
    QString viewKind() const;
    bool apiMode() const { return _view.apiMode; }
    QString displayName() const { return _view.displayName; }
    // A missing avatar becomes an empty string, since QML gets a plain string here; a layout tests
    // for empty to choose its fallback.
    QString avatarUrl() const { return _view.avatarUrl.value_or(QString()); }
    // The explicit comparison matters for an empty optional: it gives false here, and in canShare
    // the test != true then passes, so an unknown status neither shows a block nor hides sharing.
    bool blockedByMe() const { return _view.blockedByMe == true; }
    bool available() const { return _view.available; }
    bool pausedByCurrentUser() const {
        // Matches one availability value only; any other reason for an unavailable connection
        // leaves this false.
        return _view.availability == DirectConnectionAvailability::pausedByCurrentUser;
    }
    QString aboutConversationId() const;
    QString statusUserId() const { return _view.statusUserId.value_or(QString()); }
    // Both conditions are needed: in API mode with an unavailable person the edit action is
    // hidden.
    bool showsEdit() const { return _view.apiMode && _view.available; }
    QString editTooltip() const;
    QString phone() const;
    bool canSearch() const;
    bool muted() const { return _view.muted; }
    QString muteTitle() const;
    QString muteSubtitle() const;
    bool muteBusy() const { return isBusy(DirectConversationOperation::mute); }
    bool pinned() const { return _view.pinned; }
    QString pinTitle() const;
    QString pinSubtitle() const;
    // An archived conversation cannot be newly pinned, but one that is already pinned can still be
    // unpinned. So archived and unpinned gives false, archived and pinned gives true, and outside
    // API mode the result is false whatever the flags. A running pin change does not count here;
    // pinBusy reports that.
    bool pinEnabled() const { return _view.apiMode && (!_view.archived || _view.pinned); }
    bool pinBusy() const { return isBusy(DirectConversationOperation::pin); }
    bool archived() const { return _view.archived; }
    QString archiveTitle() const;
    QString archiveSubtitle() const;
    bool archiveBusy() const { return isBusy(DirectConversationOperation::archive); }
    // True after a failed read only, so the idle and loading phases do not offer a retry.
    bool blockRetry() const { return _blockPhase == BlockPhase::failure; }
    QString blockTitle() const;
    QString blockSubtitle() const;
    bool blockEnabled() const;
    bool blockBusy() const;
    bool clearHistoryBusy() const { return isBusy(DirectConversationOperation::clearHistory); }
    bool removeBusy() const { return isBusy(DirectConversationOperation::remove); }
    bool hasSummary() const { return _view.summary.has_value(); }
    bool groupRowEnabled() const { return _view.apiMode && _view.available; }
    bool showsReport() const;
    // Stricter than showsEdit and groupRowEnabled by one condition: with API mode on and the
    // person available, blocking them turns off sharing while those two stay true.
    bool canShare() const { return _view.apiMode && _view.available && _view.blockedByMe != true; }
    bool confirming() const { return _confirmation.has_value(); }
    // Bindings may read the texts while no confirmation is open, so this and the getters below
    // fall back to an empty string or false instead of reading an empty optional.
    QString confirmTitle() const { return _confirmation ? _confirmation->title : QString(); }
    QString confirmMessage() const { return _confirmation ? _confirmation->message : QString(); }
    QString confirmLabel() const { return _confirmation ? _confirmation->label : QString(); }
    bool confirmDestructive() const { return _confirmation && _confirmation->destructive; }
    bool muteSheetOpen() const { return _muteSheet.has_value(); }
    bool groupSheetOpen() const { return _groupSheetOpen; }
    QString groupSheetPhase() const;
    QString groupSheetHeading() const;
    // The property is CONSTANT, so QML reads this pointer once and never again. Change the items
    // inside the list; replacing the list object would leave QML with the old pointer.
    models::IdListModel* groups() const { return _groups.get(); }
    // Shows the same items as groups(), typed for C++ callers. Do not hold the reference across a
    // change of the list.
    const std::vector<DirectInfoGroupOption>& groupOptions() const { return _groups->items(); }

    // The page's first frame is on screen: reads the conversation and the block status.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void retryLookup();
    Q_INVOKABLE void tapMute();
    // "oneHour", "eightHours", "oneWeek", "forever"; empty: the sheet was dismissed.
    Q_INVOKABLE void chooseMute(const QString& value);
    Q_INVOKABLE void tapPin();
    Q_INVOKABLE void tapArchive();
    Q_INVOKABLE void tapBlock();
    Q_INVOKABLE void retryBlockStatus();
    Q_INVOKABLE void tapClearHistory();
    Q_INVOKABLE void tapRemove();
    Q_INVOKABLE void answerConfirmation(bool confirmed);
    Q_INVOKABLE void search();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openStarred();
    Q_INVOKABLE void openSharedContent();
    Q_INVOKABLE void openStorage();
    Q_INVOKABLE void report();
    Q_INVOKABLE void share();
    Q_INVOKABLE void callToneRequested();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void openGroupSheet();
    Q_INVOKABLE void reloadGroups();
    // Empty: the sheet was dismissed.
    Q_INVOKABLE void chooseGroup(const QString& groupId);
    Q_INVOKABLE void createGroup();
    Q_INVOKABLE void openWallpaper();

    DirectInfoPanoramaModel* panorama() const { return _panorama; }
    // What the panorama layout is drawn from now.
    DirectInfoPanoramaInputs panoramaInputs() const;

    // Rebuilds from the host; the host's change signals call it.
    void rebuild();

signals:
    // There is one signal for each property except panorama and groups, which are CONSTANT. A new
    // changing property needs its own signal here and in its Q_PROPERTY line, or its bindings go
    // stale.
    void usesPanoramaLayoutChanged();
    void viewKindChanged();
    void apiModeChanged();
    void displayNameChanged();
    void avatarUrlChanged();
    void blockedByMeChanged();
    void availableChanged();
    void pausedByCurrentUserChanged();
    void aboutConversationIdChanged();
    void statusUserIdChanged();
    void showsEditChanged();
    void editTooltipChanged();
    void phoneChanged();
    void canSearchChanged();
    void mutedChanged();
    void muteTitleChanged();
    void muteSubtitleChanged();
    void muteBusyChanged();
    void pinnedChanged();
    void pinTitleChanged();
    void pinSubtitleChanged();
    void pinEnabledChanged();
    void pinBusyChanged();
    void archivedChanged();
    void archiveTitleChanged();
    void archiveSubtitleChanged();
    void archiveBusyChanged();
    void blockRetryChanged();
    void blockTitleChanged();
    void blockSubtitleChanged();
    void blockEnabledChanged();
    void blockBusyChanged();
    void clearHistoryBusyChanged();
    void removeBusyChanged();
    void hasSummaryChanged();
    void groupRowEnabledChanged();
    void showsReportChanged();
    void canShareChanged();
    void confirmingChanged();
    void confirmTitleChanged();
    void confirmMessageChanged();
    void confirmLabelChanged();
    void confirmDestructiveChanged();
    void muteSheetOpenChanged();
    void groupSheetOpenChanged();
    void groupSheetPhaseChanged();
    void groupSheetHeadingChanged();

private:
    using Operation = DirectConversationOperation;
    using Action = std::function<QCoro::Task<void>(DirectConversationLifecycleRepository&)>;
    // The texts of one dialog together with the way back for its answer. confirm() returns a
    // Future<bool> and confirmThenRun takes one, so an action can wait for the user without
    // blocking the interface.
    struct Confirmation {
        QString title;
        QString message;
        QString label;
        bool destructive = false;
        // Lives inside the optional, so clearing _confirmation destroys it too. Give the answer,
        // or move the completer out, before clearing.
        async::Completer<bool> answer;
    };

    bool sameSession() const;
    bool english() const;
    // Getters compute their result on read, so QML keeps showing an old value until the matching
    // signal fires. A change to _view, _running, _blockPhase or a sheet has to be published
    // afterwards.
    void publish();
    void applyAuth();
    void finishRemoved();
    void closeForSessionChange();
    void showSafeError(DirectConversationErrorKind kind);
    // The list-state and block changes, in the direction given (the panorama's sheet gives the one
    // it read when it opened).
    void changePin(bool pin);
    void changeArchive(bool archive);
    // The flag runs opposite to the two above: true in changePin and changeArchive sets the state,
    // while true here lifts the block.
    void confirmBlockChange(bool unblock);
    void runMoreChoice(DirectInfoMoreChoice choice);
    void showReconciliationError(Operation operation);
    // The plain entry to runOperation, which takes the same arguments plus the guarded self.
    // onSuccess is empty by default, and calling an empty std::function throws, so it must be
    // tested first. The action gets the repository as an argument and need not capture it.
    void run(Operation operation, Action action, std::function<void()> onSuccess = {}, bool reconciling = false);
    async::Future<bool> confirm(QString title, QString message, QString label, bool destructive);
    void updateGroups();
    // QCoro tasks start at once, so the coroutine has already run up to its first suspension when
    // its task arrives here. Checks that must come before that belong at the top of the coroutine,
    // not after this call.
    void start(QCoro::Task<void> task);

    // Static with a QPointer instead of a member, because the page can be destroyed while the
    // coroutine is suspended. Check self again after each co_await before touching the model.
    static QCoro::Task<void> loadConversation(QPointer<DirectConversationInfoPageModel> self, bool force);
    static QCoro::Task<void> loadBlockStatus(QPointer<DirectConversationInfoPageModel> self);
    // The action and callback are taken by value so that they live in the coroutine frame;
    // references to the caller's objects could dangle after the first suspension.
    static QCoro::Task<void> runOperation(QPointer<DirectConversationInfoPageModel> self, Operation operation,
                                          Action action, std::function<void()> onSuccess, bool reconciling);
    // Takes the pending answer together with the work that depends on it, so both stay alive
    // however long the dialog is open.
    static QCoro::Task<void> confirmThenRun(QPointer<DirectConversationInfoPageModel> self, Operation operation,
                                            async::Future<bool> confirmed, Action action,
                                            std::function<void()> onSuccess);
    static QCoro::Task<void> runShare(QPointer<DirectConversationInfoPageModel> self);
    static QCoro::Task<void> runEdit(QPointer<DirectConversationInfoPageModel> self);
    // The title is copied along with the id, so it stays usable even if the group list changes or
    // the sheet closes meanwhile.
    static QCoro::Task<void> runAddToGroup(QPointer<DirectConversationInfoPageModel> self, QString groupId,
                                           QString groupTitle);

    DirectConversationInfoRouteArgs _args;
    // Turns null when the host is destroyed, so test it before each use, above all after a
    // suspension.
    QPointer<DirectConversationInfoHost> _host;
    async::Clock& _clock;
    // A stored copy, not a live lookup: a later change of account can only be noticed by comparing
    // the current identity with this one.
    std::optional<auth::AuthenticatedSessionIdentity> _captured;
    std::optional<DirectInfoPresentKey> _presentKey;
    bool _closing = false;
    bool _lookupRefreshing = false;
    // QPointer copies turn null only when the QObject base is destroyed, so while this class's own
    // destructor body runs they still point here. A separate flag can mark that stretch.
    bool _disposed = false;
    bool _absentScheduled = false;
    // Empty until assigned, and calling it while empty throws, so test it first.
    std::function<void()> _releaseLookup;
    BlockPhase _blockPhase = BlockPhase::idle;
    // Different kinds can run side by side, but a set holds each kind once. If mute were started
    // twice there would be one entry, and the first to finish would clear the busy state while the
    // second still ran; a repeated start must be refused.
    std::set<Operation> _running;
    bool _usesPanoramaLayout = false;
    // The getters read this one snapshot, so the values they take from it belong to the same
    // rebuild.
    DirectInfoView _view;
    std::optional<DirectConversationLifecycleState> _lifecycle;
    bool _canPop = false;
    // Kept beside the list because an empty list alone cannot tell "not loaded yet" from "no
    // eligible group".
    ConversationsState::Phase _groupListPhase = ConversationsState::Phase::loading;
    std::optional<Confirmation> _confirmation;
    // Two optionals with different meanings: the outer one is filled while the sheet is open, and
    // the inner one lets an answer carry no duration, as when the sheet is dismissed.
    std::optional<async::Completer<std::optional<DirectConversationMuteDuration>>> _muteSheet;
    // A plain flag is enough here: runAddToGroup receives the chosen id and title as arguments, so
    // it starts once the choice is known and needs no completer.
    bool _groupSheetOpen = false;
    std::unique_ptr<models::IdListModelOf<DirectInfoGroupOption>> _groups;
    // A raw pointer, so unlike _groups this member does not delete what it points to.
    DirectInfoPanoramaModel* _panorama = nullptr;
    // Declared last, so it is built after the fields above and destroyed before them. Keep new
    // fields above it.
    models::PropertyChanges _changes{*this};
};

// The route of the live info page: named "/conversations/<id>/info", its model given as
// `model`; the arguments also carry the conversation id as `conversationId`.
navigation::Route directConversationInfoRoute(const DirectConversationInfoRouteArgs& args,
                                              DirectConversationInfoPageModel* model);

}  // namespace trivalo::conversations
