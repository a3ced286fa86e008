/*
 * Fakes for the services that the contact header models depend on, with state the test sets
 * directly. Setters store a value and then emit the matching signal, so a model reacts as it would
 * to a real change. Reads are coroutines that stay suspended on a completer kept in a vector, and
 * the test decides when, in which order and with what result each one ends. Calls that only have
 * an outward effect, such as opening a status or a wallpaper, are recorded in lists.
 */
#pragma once

#include "core/async/completer.h"
#include "core/navigation/messenger.h"
#include "core/navigation/navigator.h"
#include "features/conversations/presentation/direct_info/header/contact_status_source.h"
#include "features/conversations/presentation/direct_info/header/direct_info_services.h"
#include "support/fake_app_lifecycle.h"
#include "support/fake_clock.h"

#include <QStringList>

#include <map>
#include <memory>

namespace trivalo::conversations::testing {

// Status posts the test sets by hand; a fresh read waits until the test answers it.
class FakeStatusSource final : public ContactStatusSource {
    Q_OBJECT
public:
    // A user without an entry gets default-made posts, which differ from an entry holding an empty
    // list.
    std::map<QString, ContactStatusPosts> lists;
    // Empty at first, so a test that needs a fresh status read has to set it.
    std::optional<auth::AuthenticatedSessionIdentity> session;
    QStringList invalidated;
    QStringList opened;
    // In order of the calls; answered entries stay, so indexes do not shift.
    std::vector<async::Completer<QList<bool>>> reads;

    ContactStatusPosts posts(const QString& userId) const override {
        const auto found = lists.find(userId);
        return found == lists.end() ? ContactStatusPosts{} : found->second;
    }
    // Notes the call and announces the posts without changing them, so an empty list is still
    // empty when the listeners look again.
    void invalidate(const QString& userId) override {
        invalidated.push_back(userId);
        emit postsChanged(userId);
    }
    QCoro::Task<QList<bool>> readAfresh(QString) override {
        reads.emplace_back();
        // The future is kept in the coroutine itself, because later reads can make the vector move
        // its elements while this one waits.
        const async::Future<QList<bool>> answer = reads.back().future();
        co_return co_await answer;
    }
    std::optional<auth::AuthenticatedSessionIdentity> identity() const override { return session; }
    void openAuthor(const QString& userId) override { opened.push_back(userId); }

    void set(const QString& userId, ContactStatusPosts posts) {
        lists[userId] = std::move(posts);
        emit postsChanged(userId);
    }
};

// The app as the header sees it, with every part in the test's hands; about reads wait until the
// test answers them.
class FakeDirectInfoServices final : public DirectInfoServices {
    Q_OBJECT
public:
    // On the test's own clock when it has one (a screen test's scene), else on a clock of its own.
    explicit FakeDirectInfoServices(async::FakeClock* clock = nullptr)
        : ownClock(clock ? nullptr : std::make_unique<async::FakeClock>()), clock_(clock ? *clock : *ownClock) {}

    // Has to stay ahead of clock_, which may be bound to it, and clock_ ahead of messenger_, which
    // is built with it. Null when the test passes its own clock.
    std::unique_ptr<async::FakeClock> ownClock;
    async::FakeClock& clock_;
    platform::FakeAppLifecycle lifecycle_;
    // Set to false to make lifecycle() return null.
    bool lifecycleKnown = true;
    FakeStatusSource status_;
    // The scope and the session below both start as user "me" with number 1, so a test begins
    // signed in.
    std::optional<profile::AvatarSessionScope> scope = profile::AvatarSessionScope{QStringLiteral("me"), 1, true};
    std::optional<auth::AuthenticatedSessionIdentity> session = auth::AuthenticatedSessionIdentity{QStringLiteral("me"), 1};
    // The conversation asked for and the completer of its answer; the position is the index
    // answerAbout() takes.
    std::vector<std::pair<QString, async::Completer<network::Json>>> aboutReads;
    navigation::Navigator navigator_;
    navigation::Messenger messenger_{clock_};
    QStringList wallpapers;

    async::Clock& clock() override { return clock_; }
    platform::AppLifecycle* lifecycle() override { return lifecycleKnown ? &lifecycle_ : nullptr; }
    ContactStatusSource& status() override { return status_; }
    std::optional<profile::AvatarSessionScope> avatarScope() const override { return scope; }
    std::optional<auth::AuthenticatedSessionIdentity> sessionIdentity() const override { return session; }
    QCoro::Task<network::Json> readAbout(QString conversationId) override {
        aboutReads.emplace_back(conversationId, async::Completer<network::Json>());
        const async::Future<network::Json> answer = aboutReads.back().second.future();
        co_return co_await answer;
    }
    // The interface hands out a changeable navigator from a const method, hence the cast; the
    // navigator remains owned by this object.
    QPointer<navigation::Navigator> navigator() const override {
        return const_cast<navigation::Navigator*>(&navigator_);
    }
    QPointer<navigation::Messenger> messenger() const override {
        return const_cast<navigation::Messenger*>(&messenger_);
    }
    void openChatWallpaper(const QString& userId) override { wallpapers.push_back(userId); }

    void setScope(std::optional<profile::AvatarSessionScope> next) {
        scope = std::move(next);
        emit avatarScopeChanged();
    }
    // The value is stored before the signal goes out, so a listener that calls sessionIdentity()
    // in its handler sees the new one.
    void setSession(std::optional<auth::AuthenticatedSessionIdentity> next) {
        session = std::move(next);
        emit sessionChanged();
    }
    // at() throws for a read that was not started. The pump lets the waiting coroutine go on, so
    // tests can check the model right after this call.
    void answerAbout(std::size_t index, network::Json answer) {
        aboutReads.at(index).second.complete(std::move(answer));
        clock_.pump();
    }
};

}  // namespace trivalo::conversations::testing
