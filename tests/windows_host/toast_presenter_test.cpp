#include "notices/system_notice_shell.h"
#include "notices/toast_platform.h"
#include "notices/toast_presenter.h"

#include "host_fakes.h"
#include "voice_fakes.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trivalo::host::notices {
namespace {

using namespace std::chrono_literals;

std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());  // the texts here are ASCII
}

// The desktop service as a list of what it was asked; the avatar folder is a map of names.
class FakeToastPlatform final : public ToastPlatform {
public:
    struct Shared {
        bool startFails = false;
        int starts = 0;
        ToastSetting setting{true, true};
        bool showFails = false;
        bool folderUsable = true;
        bool createFails = false;
        std::vector<ToastContent> shown;
        std::vector<std::string> log;  // hide/history/group calls
        std::map<std::u16string, std::vector<uint8_t>> folder;
        ToastActivationSink sink;
    };

    explicit FakeToastPlatform(std::shared_ptr<Shared> shared) : _s(std::move(shared)) {}

    bool start(const std::u16string&, ToastActivationSink sink) override {
        ++_s->starts;
        if (_s->startFails) return false;
        _s->sink = std::move(sink);
        return true;
    }
    ToastSetting setting() override { return _s->setting; }
    bool show(const ToastContent& content) override {
        if (_s->showFails) return false;
        _s->shown.push_back(content);
        return true;
    }
    void hide(const std::u16string& tag) override { _s->log.push_back("hide " + narrow(tag)); }
    void removeFromHistory(const std::u16string& tag, const std::u16string& group) override {
        _s->log.push_back("history " + narrow(tag) + " " + narrow(group));
    }
    void removeGroup(const std::u16string& group) override { _s->log.push_back("group " + narrow(group)); }
    bool prepareAvatarFolder() override { return _s->folderUsable; }
    std::vector<std::u16string> avatarFolderFiles() override {
        std::vector<std::u16string> names;
        for (const auto& [name, bytes] : _s->folder) names.push_back(name);
        return names;
    }
    std::optional<AvatarFile> createAvatarFile(const std::u16string& name, const std::vector<uint8_t>& bytes) override {
        if (_s->createFails || _s->folder.contains(name)) return std::nullopt;
        _s->folder[name] = bytes;
        return AvatarFile{name, u"/avatars/" + name};
    }
    void deleteAvatarFile(const std::u16string& name) override { _s->folder.erase(name); }

private:
    std::shared_ptr<Shared> _s;
};

class ToastPresenterTest : public ::testing::Test {
protected:
    ToastPresenterTest() {
        noticeLanguage = int(NoticeLanguage::English);
        presenter = std::make_unique<ToastPresenter>(window, std::make_unique<FakeToastPlatform>(platform), hostClock,
                                                     [this](const HostMessage& message) {
                                                         posted.push_back(message.platformId);
                                                         return true;
                                                     });
    }
    ~ToastPresenterTest() override { noticeLanguage = int(NoticeLanguage::System); }

    int64_t now() const { return wallMs(hostClock); }

    // Shows a notice that lives for a minute; answers its toast's key.
    std::u16string show(uint32_t id, bool isCall, bool showCaller = false, bool sound = false) {
        const size_t before = platform->shown.size();
        EXPECT_EQ(presenter->showToast(config, id, u"Title", u"Body", isCall, sound, now() + 60'000, showCaller),
                  ToastShowResult::ShownOrDeferred);
        if (platform->shown.size() > before) return platform->shown.back().key;
        return {};
    }

    std::vector<ToastActivation> takeAll() {
        std::vector<ToastActivation> taken;
        while (auto activation = presenter->takeActivation()) taken.push_back(*activation);
        return taken;
    }

    fakes::Log windowLog;
    fakes::FakeNativeWindow window{windowLog};
    async::FakeClock clock;
    voice::fakes::VoiceClock hostClock{clock};
    std::shared_ptr<FakeToastPlatform::Shared> platform = std::make_shared<FakeToastPlatform::Shared>();
    std::vector<uint32_t> posted;
    NoticeConfig config;
    std::unique_ptr<ToastPresenter> presenter;
};

bool isUpperHex(const std::u16string& text) {
    for (const char16_t c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return false;
    }
    return true;
}

TEST_F(ToastPresenterTest, ToastsCarryAFreshKeyItsTagTheGroupAndTheButtonsOfTheirKind) {
    struct Case {
        bool isCall;
        NoticeLanguage language;
        std::vector<std::pair<std::u16string, std::u16string>> buttons;  // label, suffix
    };
    const Case cases[] = {
        {false, NoticeLanguage::Portuguese, {{u"Responder", u"/reply"}, {u"Marcar como lida", u"/read"}, {u"Silenciar", u"/mute"}}},
        {false, NoticeLanguage::English, {{u"Reply", u"/reply"}, {u"Mark as read", u"/read"}, {u"Mute", u"/mute"}}},
        {true, NoticeLanguage::Portuguese, {{u"Aceitar", u"/accept"}, {u"Recusar", u"/decline"}}},
        {true, NoticeLanguage::English, {{u"Accept", u"/accept"}, {u"Decline", u"/decline"}}},
    };
    std::vector<std::u16string> keys;
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(id);
        noticeLanguage = int(c.language);
        const std::u16string key = show(id++, c.isCall);
        const ToastContent& content = platform->shown.back();
        EXPECT_EQ(key.size(), 32u);
        EXPECT_TRUE(isUpperHex(key));
        EXPECT_EQ(key[12], u'4');  // a random UUID's version
        EXPECT_EQ(content.tag, key.substr(0, 16));
        EXPECT_EQ(content.group, u"communication");
        EXPECT_EQ(content.isCall, c.isCall);
        EXPECT_FALSE(content.suppressPopup);
        ASSERT_EQ(content.buttons.size(), c.buttons.size());
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(content.buttons[i].label, c.buttons[i].first);
            EXPECT_EQ(content.buttons[i].argument, key + c.buttons[i].second);
        }
        for (const auto& earlier : keys) EXPECT_NE(earlier, key);
        keys.push_back(key);
    }
}

TEST_F(ToastPresenterTest, SoundOffMakesTheToastSilent) {
    show(1, false, false, /*sound=*/false);
    EXPECT_TRUE(platform->shown.back().silent);
    show(2, false, false, /*sound=*/true);
    EXPECT_FALSE(platform->shown.back().silent);
}

TEST_F(ToastPresenterTest, TheSettingDecidesAndAFailedStartIsTriedAgain) {
    platform->startFails = true;
    EXPECT_EQ(presenter->showToast(config, 1, u"T", u"B", false, false, now() + 1000, false), ToastShowResult::Failed);
    EXPECT_FALSE(presenter->toastSetting(config).known);
    EXPECT_EQ(platform->starts, 2);

    platform->startFails = false;
    platform->setting = {false, true};
    EXPECT_EQ(presenter->showToast(config, 1, u"T", u"B", false, false, now() + 1000, false), ToastShowResult::SwitchedOff);
    EXPECT_EQ(platform->starts, 3);
    EXPECT_EQ(platform->log, std::vector<std::string>{"group communication"});  // an earlier run's toasts go

    platform->setting = {true, true};
    platform->showFails = true;
    EXPECT_EQ(presenter->showToast(config, 1, u"T", u"B", false, false, now() + 1000, false), ToastShowResult::Failed);
    EXPECT_FALSE(presenter->removeToast(1));  // nothing was stored
    EXPECT_EQ(platform->starts, 3);
}

TEST_F(ToastPresenterTest, TheInboxTakesArgumentsOf32To40UnitsOnly) {
    const std::u16string key = show(1, true);
    const struct {
        std::u16string argument;
        bool queued;
    } cases[] = {
        {key.substr(0, 31), false},
        {key, true},
        {key + u"/decline", true},      // 40
        {key + u"/declineX", false},    // 41
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.argument));
        posted.clear();
        platform->sink(c.argument);
        EXPECT_EQ(posted, c.queued ? std::vector<uint32_t>{kToastActivationMessage} : std::vector<uint32_t>{});
        EXPECT_EQ(takeAll().size(), c.queued ? 1u : 0u);
    }
}

TEST_F(ToastPresenterTest, A33rdQueuedArgumentPushesOutTheOldest) {
    const std::u16string key = show(7, true);
    platform->sink(key + u"/accept");
    for (int i = 0; i < 31; ++i) platform->sink(key + u"/decline");
    platform->sink(key);
    const auto taken = takeAll();
    ASSERT_EQ(taken.size(), 32u);
    EXPECT_EQ(taken.front().action, "decline");
    EXPECT_EQ(taken.back().action, "open");
    for (const auto& activation : taken) EXPECT_EQ(activation.noticeId, 7u);
}

TEST_F(ToastPresenterTest, ArgumentsMatchExactlyWhatTheirToastsKindOffers) {
    const std::u16string chat = show(3, false);
    const std::u16string call = show(4, true);
    std::u16string lowerCall = call;
    for (char16_t& c : lowerCall) c = (c >= u'A' && c <= u'F') ? char16_t(c - u'A' + u'a') : c;
    std::u16string otherLast = call;
    otherLast.back() = call.back() == u'0' ? u'1' : u'0';
    const struct {
        std::u16string argument;
        uint32_t noticeId;  // 0: matches nothing
        std::string action;
    } cases[] = {
        {chat, 3, "open"},
        {chat + u"/reply", 3, "reply"},
        {chat + u"/read", 3, "read"},
        {chat + u"/mute", 3, "mute"},
        {chat + u"/accept", 0, ""},
        {chat + u"/Mute", 0, ""},
        {chat + u"/mute ", 0, ""},
        {chat + u"/", 0, ""},
        {call, 4, "open"},
        {call + u"/accept", 4, "accept"},
        {call + u"/decline", 4, "decline"},
        {call + u"/reply", 0, ""},
        {lowerCall, 0, ""},
        {otherLast, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.argument));
        platform->sink(c.argument);
        const auto taken = takeAll();
        if (c.noticeId == 0) {
            EXPECT_TRUE(taken.empty());
        } else {
            ASSERT_EQ(taken.size(), 1u);
            EXPECT_EQ(taken[0].noticeId, c.noticeId);
            EXPECT_EQ(taken[0].action, c.action);
        }
    }
}

TEST_F(ToastPresenterTest, AWithdrawnToastsArgumentIsDroppedAndTheNextStillDelivered) {
    const std::u16string gone = show(1, false);
    const std::u16string kept = show(2, false);
    platform->sink(gone + u"/read");
    platform->sink(kept + u"/mute");
    EXPECT_TRUE(presenter->removeToast(1));
    EXPECT_FALSE(presenter->removeToast(1));
    const auto taken = takeAll();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].noticeId, 2u);
    EXPECT_EQ(taken[0].action, "mute");
}

TEST_F(ToastPresenterTest, ADeferredCallShowsAfterTheWaitWithTheGenericTexts) {
    EXPECT_TRUE(show(5, true, /*showCaller=*/true).empty());
    EXPECT_EQ(window.timers[kDeferredToastTimerId], 700);
    clock.advance(700ms);
    presenter->showDeferredToasts();
    EXPECT_FALSE(window.timers.contains(kDeferredToastTimerId));
    ASSERT_EQ(platform->shown.size(), 1u);
    EXPECT_EQ(platform->shown[0].title, u"Title");
    EXPECT_EQ(platform->shown[0].body, u"Body");
    EXPECT_FALSE(platform->shown[0].suppressPopup);
    EXPECT_FALSE(platform->shown[0].avatar);
    presenter->showDeferredToasts();
    EXPECT_EQ(platform->shown.size(), 1u);
}

TEST_F(ToastPresenterTest, ACallerArrivingFirstShowsTheCallOnceAndLaterUpdatesAreQuiet) {
    show(5, true, /*showCaller=*/true);
    const std::vector<uint8_t> png(200, 0x89);
    ASSERT_TRUE(presenter->updateToast(5, {u"Ana", u"Voice call", png}));
    ASSERT_EQ(platform->shown.size(), 1u);
    EXPECT_EQ(platform->shown[0].title, u"Ana");
    EXPECT_EQ(platform->shown[0].body, u"Voice call");
    EXPECT_FALSE(platform->shown[0].suppressPopup);
    ASSERT_TRUE(platform->shown[0].avatar);
    const std::u16string firstPicture = platform->shown[0].avatar->name;
    EXPECT_EQ(platform->folder.at(firstPicture), png);

    clock.advance(700ms);
    presenter->showDeferredToasts();
    EXPECT_EQ(platform->shown.size(), 1u);

    ASSERT_TRUE(presenter->updateToast(5, {u"", u"", png}));
    ASSERT_EQ(platform->shown.size(), 2u);
    EXPECT_TRUE(platform->shown[1].suppressPopup);
    EXPECT_EQ(platform->shown[1].title, u"Title");  // the record keeps its own texts
    EXPECT_EQ(platform->shown[1].key, platform->shown[0].key);
    ASSERT_TRUE(platform->shown[1].avatar);
    EXPECT_FALSE(platform->folder.contains(firstPicture));  // the replaced picture is deleted
    EXPECT_EQ(platform->folder.size(), 1u);

    EXPECT_TRUE(presenter->removeToast(5));
    EXPECT_TRUE(platform->folder.empty());
    const std::string tag = narrow(platform->shown[0].tag);
    EXPECT_EQ(platform->log, (std::vector<std::string>{"group communication", "hide " + tag, "history " + tag + " communication"}));
}

TEST_F(ToastPresenterTest, ADeferredCallThatExpiredMeanwhileNeverShows) {
    ASSERT_EQ(presenter->showToast(config, 9, u"T", u"B", true, false, now() + 500, true), ToastShowResult::ShownOrDeferred);
    clock.advance(700ms);
    presenter->showDeferredToasts();
    EXPECT_TRUE(platform->shown.empty());
}

TEST_F(ToastPresenterTest, OnlyACallWithATimerWaitsForItsCaller) {
    const struct {
        bool timersFail;
        bool isCall;
        bool waits;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(id);
        window.timersFail = c.timersFail;
        EXPECT_EQ(show(id++, c.isCall, /*showCaller=*/true).empty(), c.waits);
    }
}

TEST_F(ToastPresenterTest, OnlyCallToastsTakeACallerAndAFailedUpdateWithdrawsTheToast) {
    show(1, false);
    EXPECT_FALSE(presenter->updateToast(1, {u"Ana", u"", {}}));
    EXPECT_FALSE(presenter->updateToast(2, {u"Ana", u"", {}}));
    show(3, true);
    platform->showFails = true;
    EXPECT_FALSE(presenter->updateToast(3, {u"Ana", u"", std::vector<uint8_t>(10, 1)}));
    EXPECT_FALSE(presenter->removeToast(3));
    EXPECT_TRUE(platform->folder.empty());
}

TEST_F(ToastPresenterTest, PicturesFrom1To65536BytesAreWrittenUnderANewKey) {
    const struct {
        size_t size;
        bool written;
    } cases[] = {{0, false}, {1, true}, {65536, true}, {65537, false}};
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::u16string key = show(id, true);
        ASSERT_TRUE(presenter->updateToast(id, {u"Ana", u"", std::vector<uint8_t>(c.size, 7)}));
        const auto& avatar = platform->shown.back().avatar;
        EXPECT_EQ(avatar.has_value(), c.written);
        if (avatar) {
            EXPECT_EQ(avatar->name.size(), 36u);
            EXPECT_TRUE(avatar->name.ends_with(u".png"));
            EXPECT_TRUE(isUpperHex(avatar->name.substr(0, 32)));
            EXPECT_NE(avatar->name.substr(0, 32), key);
            EXPECT_EQ(platform->folder.at(avatar->name).size(), c.size);
        }
        presenter->removeToast(id++);
    }
}

TEST_F(ToastPresenterTest, AnUnusableFolderOrAFailedWriteLeavesTheToastWithoutAPicture) {
    for (const bool folderUsable : {false, true}) {
        SCOPED_TRACE(folderUsable);
        auto shared = std::make_shared<FakeToastPlatform::Shared>();
        shared->folderUsable = folderUsable;
        shared->createFails = folderUsable;
        ToastPresenter other(window, std::make_unique<FakeToastPlatform>(shared), hostClock, {});
        ASSERT_EQ(other.showToast(config, 1, u"T", u"B", true, false, now() + 1000, false), ToastShowResult::ShownOrDeferred);
        ASSERT_TRUE(other.updateToast(1, {u"Ana", u"", std::vector<uint8_t>(40, 1)}));
        EXPECT_FALSE(shared->shown.back().avatar);
    }
}

TEST(ToastAvatarSweepTest, OnlyAnEarlierRunsPicturesAreSwept) {
    const struct {
        std::u16string name;
        bool swept;
    } cases[] = {
        {u"0123456789ABCDEF0123456789ABCDEF.png", true},
        {u"0123456789abcdef0123456789abcdef.png", true},
        {u"0123456789ABCDEF0123456789ABCDEG.png", false},
        {u"0123456789ABCDEF0123456789ABCDE.png", false},
        {u"0123456789ABCDEF0123456789ABCDEF0.png", false},
        {u"0123456789ABCDEF0123456789ABCDEF.PNG", false},
        {u"0123456789ABCDEF0123456789ABCDEF.jpg", false},
        {u"0123-56789ABCDEF0123456789ABCDEF.png", false},
        {u"notes.txt", false},
    };
    auto shared = std::make_shared<FakeToastPlatform::Shared>();
    for (const auto& c : cases) shared->folder[c.name] = {1};
    fakes::Log log;
    fakes::FakeNativeWindow window(log);
    async::FakeClock clock;
    voice::fakes::VoiceClock hostClock(clock);
    ToastPresenter presenter(window, std::make_unique<FakeToastPlatform>(shared), hostClock, {});
    presenter.toastSetting({});
    for (const auto& c : cases) EXPECT_EQ(shared->folder.contains(c.name), !c.swept) << narrow(c.name);
}

TEST_F(ToastPresenterTest, TheGonePresenterWithdrawsItsToastsAndDropsLateClicks) {
    const std::u16string chat = show(2, false);
    show(1, true);
    ASSERT_TRUE(presenter->updateToast(1, {u"Ana", u"", std::vector<uint8_t>(40, 1)}));
    window.timers[kDeferredToastTimerId] = 700;
    platform->log.clear();
    const ToastActivationSink sink = platform->sink;
    presenter.reset();
    EXPECT_FALSE(window.timers.contains(kDeferredToastTimerId));
    EXPECT_TRUE(platform->folder.empty());
    EXPECT_EQ(platform->log.size(), 3u);  // the call hidden, both out of the history
    posted.clear();
    sink(chat);
    EXPECT_TRUE(posted.empty());
}

}  // namespace
}  // namespace trivalo::host::notices
