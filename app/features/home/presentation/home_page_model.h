#pragma once

#include "core/models/id_list_model.h"
#include "core/models/property_changes.h"
#include "core/theme/trivalo_ui_layout.h"
#include "features/conversations/application/conversations_providers.h"
#include "features/conversations/application/local_history_view_state.h"
#include "features/conversations/domain/conversation_summary.h"
#include "features/conversations/presentation/list/conversation_list_home.h"
#include "features/home/presentation/home_navigation.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trivalo::navigation {
class Messenger;
class Navigator;
}
namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::home {

// One item of the navigation.
struct HomeTabItem {
    TrivaloHomeTab tab = TrivaloHomeTab::conversations;
    QString key;
    QString label;
    bool selected = false;
    double barWidth = 0;
    bool compactCaption = false;

    friend bool operator==(const HomeTabItem&, const HomeTabItem&) = default;
};

// The signed-in home: which tab is selected and which pages exist, the rail or the bar and their
// items, the list pane and what sits beside it, the conversation open in the home and the
// publication of that conversation as the one on screen. The view only lays this out.
//
// The home runs in three modes given by its inputs: signed in; signed out (only the retained
// history, read-only: the calls, the settings and the assistant are refused); hidden (nothing at
// all is shown and nothing opens).
class HomePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Inputs, bound by the view.
    Q_PROPERTY(bool signedOut READ signedOut WRITE setSignedOut NOTIFY signedOutChanged)
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY hiddenChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(QString layoutId READ layoutId WRITE setLayoutId NOTIFY layoutIdChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY fontFamilyChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY textScaleChanged)
    // Navigation.
    Q_PROPERTY(bool wide READ wide NOTIFY wideChanged)
    Q_PROPERTY(bool panorama READ panorama NOTIFY panoramaChanged)
    Q_PROPERTY(trivalo::models::IdListModel* tabs READ tabs CONSTANT)
    Q_PROPERTY(QString selectedTab READ selectedTabKey NOTIFY selectedTabChanged)
    Q_PROPERTY(QString shownTab READ shownTabKey NOTIFY shownTabChanged)
    Q_PROPERTY(bool showBottomBar READ showBottomBar NOTIFY showBottomBarChanged)
    Q_PROPERTY(QString barMode READ barMode NOTIFY barModeChanged)
    Q_PROPERTY(int barColumns READ barColumns NOTIFY barColumnsChanged)
    Q_PROPERTY(double labelFontSize READ labelFontSize NOTIFY labelFontSizeChanged)
    Q_PROPERTY(double panoramaIconSize READ panoramaIconSize NOTIFY panoramaIconSizeChanged)
    Q_PROPERTY(double barItemHeight READ barItemHeight NOTIFY barItemHeightChanged)
    Q_PROPERTY(bool unreadComplete READ unreadComplete NOTIFY unreadChanged)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadChanged)
    Q_PROPERTY(QString assistantName READ assistantName NOTIFY assistantNameChanged)
    // Pages.
    Q_PROPERTY(bool callsPageActive READ callsPageActive NOTIFY callsPageActiveChanged)
    Q_PROPERTY(bool settingsPageActive READ settingsPageActive NOTIFY settingsPageActiveChanged)
    // The conversations pane.
    Q_PROPERTY(QUrl listPage READ listPage CONSTANT)
    // What the list page is made with: the home's inputs to it and its requests to the home.
    Q_PROPERTY(trivalo::conversations::ConversationListHome* listHome READ listHome CONSTANT)
    Q_PROPERTY(double listPaneWidth READ listPaneWidth NOTIFY listPaneWidthChanged)
    Q_PROPERTY(bool listOffstage READ listOffstage NOTIFY listOffstageChanged)
    Q_PROPERTY(bool showStatusStrip READ showStatusStrip NOTIFY showStatusStripChanged)
    Q_PROPERTY(bool assistantSelected READ listAssistantSelected NOTIFY listAssistantSelectedChanged)
    Q_PROPERTY(QString activeConversationId READ listActiveConversationId NOTIFY listActiveConversationIdChanged)
    Q_PROPERTY(bool assistantOpen READ assistantOpen NOTIFY assistantOpenChanged)
    Q_PROPERTY(bool chatOpen READ chatOpen NOTIFY chatOpenChanged)
    Q_PROPERTY(QString openConversationId READ openConversationId NOTIFY openConversationIdChanged)
    Q_PROPERTY(QObject* chatPage READ chatPage NOTIFY chatPageChanged)
    Q_PROPERTY(bool showPlaceholder READ showPlaceholder NOTIFY showPlaceholderChanged)
    Q_PROPERTY(QString placeholderTitle READ placeholderTitle NOTIFY textsChanged)
    Q_PROPERTY(QString placeholderMessage READ placeholderMessage NOTIFY textsChanged)

public:
    // What the home reaches outside itself. Every member may be empty.
    struct Services {
        // The controller behind activeConversationIdProvider; none when there is no app scope.
        std::function<conversations::ActiveConversationId*()> activeConversationId;
        std::function<void(const QString& text)> showNotice;
        // The chat pane for a conversation (a HistoryConversationPageModel in the app).
        std::function<std::unique_ptr<QObject>(const conversations::Conversation&, bool signedOut)> makeChat;
        std::function<QString()> assistantName;
        QUrl listPage;
        // Calls back with each local history view the home may show (none when the one open
        // belongs to nobody it may show); following ends with the returned handle.
        std::function<std::shared_ptr<void>(std::function<void(std::optional<conversations::LocalHistoryViewState>)>)>
            followLocalHistory;
        // Feeds the realtime stream's photos and videos to the automatic saving until the handle
        // goes; held while the home is shown signed in.
        std::function<std::shared_ptr<void>()> holdLiveReceivedMedia;
    };

    // The app's services: its scope's providers, with notices on `messenger`.
    // `navigator`: where the home's route lives; the open chat counts as shown only while the
    // route the home had when it opened the chat is the current one.
    static Services appServices(state::ProviderContainer& container, QPointer<navigation::Messenger> messenger,
                                QPointer<navigation::Navigator> navigator = {});

    // The home QML makes, over the services the shared factory gives.
    explicit HomePageModel(QObject* parent = nullptr);
    // A home built with its first inputs: later changes of `signedOut` are input changes.
    HomePageModel(Services services, bool signedOut, QObject* parent = nullptr);
    ~HomePageModel() override;

    // Where the homes QML makes take their services, set by the root before any view and
    // cleared by that same owner only.
    static void setSharedServices(const void* owner, std::function<Services()> factory);
    static void clearSharedServices(const void* owner);

    // The values QML gives at creation are the home's first inputs, not changes of them.
    void classBegin() override { _complete = false; }
    void componentComplete() override { _complete = true; }

    bool signedOut() const { return _signedOut; }
    void setSignedOut(bool signedOut);
    bool hidden() const { return _hidden; }
    void setHidden(bool hidden);
    double width() const { return _width; }
    void setWidth(double width);
    QString layoutId() const { return theme::toWire(_layout); }
    void setLayoutId(const QString& id);
    QString fontFamily() const { return _fontFamily; }
    void setFontFamily(const QString& family);
    double textScale() const { return _textScale; }
    void setTextScale(double scale);
    // The local history view of the session shown, or none.
    void setLocalHistoryView(std::optional<conversations::LocalHistoryViewState> view);

    bool wide() const { return isWideHome(_width); }
    bool panorama() const { return theme::isPanoramaFamily(_layout); }
    models::IdListModel* tabs() const;
    const std::vector<HomeTabItem>& tabItems() const;
    TrivaloHomeTab selectedTab() const { return _selected; }
    QString selectedTabKey() const { return keyWord(_selected); }
    // The page shown: the assistant sits inside the conversations pane.
    TrivaloHomeTab shownTab() const;
    QString shownTabKey() const { return keyWord(shownTab()); }
    TrivaloHomeTab tabBeforeAssistant() const { return _tabBeforeAssistant; }
    bool showBottomBar() const { return !wide() && !chatOpen(); }
    QString barMode() const;
    int barColumns() const { return _bar.columns; }
    double labelFontSize() const { return navigationMetrics(_width).labelFontSize; }
    double panoramaIconSize() const { return navigationMetrics(_width).panoramaIconSize; }
    double barItemHeight() const { return _barItemHeight; }
    UnreadTotal unreadTotal() const { return _unread; }
    bool unreadComplete() const { return _unread.complete; }
    int unreadCount() const { return _unread.count; }
    QString assistantName() const;

    bool callsPageActive() const { return _callsOpened && !_signedOut; }
    bool settingsPageActive() const { return _settingsOpened && !_signedOut; }

    QUrl listPage() const { return _services.listPage; }
    conversations::ConversationListHome* listHome() const { return _listHome; }
    double listPaneWidth() const;
    bool listOffstage() const { return !wide() && (chatOpen() || assistantOpen()); }
    bool showStatusStrip() const;
    bool listAssistantSelected() const { return wide() && assistantOpen(); }
    QString listActiveConversationId() const;
    bool assistantOpen() const { return _selected == TrivaloHomeTab::assistant; }
    bool chatOpen() const { return _selected == TrivaloHomeTab::conversations && _open.has_value(); }
    const std::optional<conversations::ConversationSummary>& openSummary() const { return _open; }
    QString openConversationId() const { return _open ? _open->id() : QString(); }
    QObject* chatPage() const { return _chat.get(); }
    bool showPlaceholder() const { return wide() && !assistantOpen() && !chatOpen(); }
    QString placeholderTitle() const;
    QString placeholderMessage() const;

    // A tab tapped in the navigation (or asked for by a page).
    void selectTab(TrivaloHomeTab tab);
    Q_INVOKABLE void selectTab(const QString& key);
    // Opens a conversation in the home (the list's row opening).
    void open(const conversations::ConversationSummary& summary);
    // The same, for a summary carried by a QVariant; anything else is ignored.
    Q_INVOKABLE void openConversation(const QVariant& summary);
    // The chat's close action.
    Q_INVOKABLE void close();
    // A back request: true when the home lets its route go; otherwise it closes the chat or
    // moves to another tab.
    Q_INVOKABLE bool back();
    // The list reports its unread total after it changed.
    Q_INVOKABLE void receiveUnreadCount(bool complete, int count);
    // The list's assistant shortcut.
    Q_INVOKABLE void openAssistant() { selectTab(TrivaloHomeTab::assistant); }
    // The assistant's back action and its way to the settings.
    Q_INVOKABLE void leaveAssistant();
    Q_INVOKABLE void openSettingsFromAssistant();

signals:
    void signedOutChanged();
    void hiddenChanged();
    void widthChanged();
    void layoutIdChanged();
    void fontFamilyChanged();
    void textScaleChanged();
    void wideChanged();
    void panoramaChanged();
    void selectedTabChanged();
    void shownTabChanged();
    void showBottomBarChanged();
    void barModeChanged();
    void barColumnsChanged();
    void labelFontSizeChanged();
    void panoramaIconSizeChanged();
    void barItemHeightChanged();
    void unreadChanged();
    void assistantNameChanged();
    void callsPageActiveChanged();
    void settingsPageActiveChanged();
    void listPaneWidthChanged();
    void listOffstageChanged();
    void showStatusStripChanged();
    void listAssistantSelectedChanged();
    void listActiveConversationIdChanged();
    void assistantOpenChanged();
    void chatOpenChanged();
    void openConversationIdChanged();
    void chatPageChanged();
    void showPlaceholderChanged();
    void textsChanged();

private:
    void publishActive(std::optional<QString> conversationId);
    void publishActiveAfterFrame();
    void setOpen(std::optional<conversations::ConversationSummary> summary);
    void notice(const QString& portuguese);
    void rebuildTabs();
    void publish();
    // Hands the list page what the home now tells it.
    void updateListHome();
    void updateLiveReceivedMedia();

    Services _services;
    bool _complete = true;
    bool _signedOut = false;
    bool _hidden = false;
    double _width = 0;
    theme::TrivaloUiLayout _layout = theme::TrivaloUiLayout::panoramaDark;
    QString _fontFamily;
    double _textScale = 1;
    TrivaloHomeTab _selected = TrivaloHomeTab::conversations;
    TrivaloHomeTab _tabBeforeAssistant = TrivaloHomeTab::conversations;
    bool _callsOpened = false;
    bool _settingsOpened = false;
    UnreadTotal _unread;
    std::optional<conversations::ConversationSummary> _open;
    // The identity of the last local history view given (none counts as one).
    std::optional<auth::StoredAuthenticatedSession> _viewIdentity;
    std::unique_ptr<QObject> _chat;
    QPointer<conversations::ActiveConversationId> _activeController;
    BarLayout _bar;
    double _barItemHeight = 0;
    std::unique_ptr<models::IdListModelOf<HomeTabItem>> _tabs;
    std::shared_ptr<void> _historyFollowing;
    std::shared_ptr<void> _liveReceivedMedia;
    conversations::ConversationListHome* _listHome = nullptr;
    models::PropertyChanges _changes{*this};
};

}  // namespace trivalo::home
