/*
 * Draws the chat page offscreen with one message for each kind of row, then checks that the rows
 * come back after the history is emptied and refilled, and that bubbles stay inside the page as
 * its width changes. everyKind() and kEveryKindsPiece are a pair: the first supplies messages k01
 * to k13, the second names one item to look for in each. A test calls open() first, since
 * publish(), resize() and shown() work on the model and page it creates. New content travels from
 * the harness's snapshot through the model's rebuild to the drawn frames, and only then are items
 * looked up by name.
 */
#include "features/conversations/presentation/chat/chat_page_model.h"

#include "../../chat_page_test_support.h"
#include "core/theme/trivalo_theme.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

namespace trivalo::conversations::testing {
namespace {

// The shape runs on the finished base fields and before the ChatMessage is built, so it can derive
// values from them, as the edited and deleted rows do from createdAt. An empty shape is skipped,
// because calling an empty std::function throws.
ChatMessage kind(const QString& sender, const char* id, const QString& text, int minute,
                 const std::function<void(ChatMessage::Fields&)>& shape = {}) {
    ChatMessage::Fields f = Msg{QString::fromLatin1(id), sender, text, minute}.make().fields();
    if (shape) shape(f);
    return ChatMessage(f);
}

// Width and height stay unset here; the image rows fill them in afterwards.
Attachment attached(const char* id, AttachmentKind kind, const QString& name, const char* mime, std::int64_t size) {
    Attachment a;
    a.id = QString::fromLatin1(id);
    a.kind = kind;
    a.status = AttachmentStatus::attached;
    a.fileName = name;
    a.mimeType = QString::fromLatin1(mime);
    a.size = size;
    return a;
}

// One message of every kind of row the demo chat shows, and a link longer than any bubble.
QList<ChatMessage> everyKind() {
    return {
        kind(peer, "k01", QStringLiteral("Bora marcar o churrasco de sábado?"), 0, [](ChatMessage::Fields& f) {
            // The heart is two code points, U+2764 and U+FE0F. The same pair ends the first name
            // in kEveryKindsPiece, so the two must change together.
            f.reactions = {MessageReaction(QStringLiteral("\u2764\uFE0F"), {me}),
                           MessageReaction(QStringLiteral("\U0001F525"), {peer})};
        }),
        kind(me, "k02", QStringLiteral("Bora! Levo a carne."), 1, [](ChatMessage::Fields& f) {
            // The quote carries its own copy of k01's id and text, so a change to k01 has to be
            // repeated here.
            f.replyTo = MessageReply{QStringLiteral("k01"), peer, QStringLiteral("Ana"),
                                     QStringLiteral("Bora marcar o churrasco de sábado?")};
            f.localStatus = LocalMessageStatus::read;
        }),
        kind(me, "k03", QStringLiteral("Reencaminhada de outra conversa"), 2,
             [](ChatMessage::Fields& f) { f.forwardedFrom = MessageForwardReference{QStringLiteral("original")}; }),
        kind(peer, "k04", QStringLiteral("Chego lá pelas 13h."), 3,
             [](ChatMessage::Fields& f) { f.editedAt = f.createdAt.addMicroseconds(1); }),
        kind(me, "k05", QStringLiteral("Esqueci o carvão"), 4,
             [](ChatMessage::Fields& f) { f.deletedAt = f.createdAt.addMicroseconds(1); }),
        kind(peer, "k06", QStringLiteral("Figurinha"), 5, [](ChatMessage::Fields& f) {
            Attachment a = attached("sticker", AttachmentKind::image,
                                    QStringLiteral("sticker-v1-%1.png").arg(QString(64, QLatin1Char('a'))), "image/png", 2048);
            a.width = a.height = 512;
            f.attachments = {a};
        }),
        kind(me, "k07", QStringLiteral("Que horas começa?"), 6, [](ChatMessage::Fields& f) {
            MessagePoll poll;
            poll.question = QStringLiteral("Que horas começa?");
            poll.options = {MessagePollOption{QStringLiteral("o1"), QStringLiteral("12h"), 0},
                            MessagePollOption{QStringLiteral("o2"), QStringLiteral("13h"), 1},
                            MessagePollOption{QStringLiteral("o3"), QStringLiteral("14h"), 0}};
            // Kept by hand equal to the sum of the options' votes: 0 + 1 + 0 = 1.
            poll.totalVotes = 1;
            f.poll = poll;
        }),
        kind(peer, "k08", QStringLiteral("Contato: Bia Lima"), 7, [](ChatMessage::Fields& f) {
            f.contactCard = MessageContactCard{QStringLiteral("de0000000000000000000003"), QStringLiteral("Bia Lima")};
        }),
        kind(peer, "k09", QStringLiteral("geo:-23.561414,-46.655881"), 8),
        kind(peer, "k10", QStringLiteral("Que vista linda!"), 9, [](ChatMessage::Fields& f) {
            f.statusReply = MessageStatusReply{QStringLiteral("6f1c2b9e-1d2a-4c3b-9a7e-0123456789ab"), me,
                                               StatusReplyKind::photo};
        }),
        kind(me, "k11", QStringLiteral("A praça de lá"), 10, [](ChatMessage::Fields& f) {
            Attachment a = attached("picture", AttachmentKind::image, QStringLiteral("praca.png"), "image/png", 179);
            a.width = a.height = 64;
            f.attachments = {a};
        }),
        kind(peer, "k12", QStringLiteral("Lista de compras"), 11, [](ChatMessage::Fields& f) {
            f.attachments = {attached("document", AttachmentKind::document, QStringLiteral("lista-de-compras.txt"),
                                      "text/plain", 40)};
        }),
        kind(peer, "k13",
             QStringLiteral("https://example.com/o/roteiro/do/churrasco/de/sabado/com/todos/os/detalhes/e/mais/um/pouco"), 12),
    };
}

// The keys of a piece of each kind of row, as the rows draw them.
const char* const kEveryKindsPiece[] = {
    "message-reaction-k01-\u2764\uFE0F", "message-reply-k02", "message-content-k03", "message-text-k04",
    "message-text-k05",                 "remote-message-attachments-k06", "poll-k07", "chat-contact-card-k08",
    "point-k09",                        "status-reply-tile-k10", "remote-message-attachments-k11",
    "remote-message-attachments-k12",   "message-text-k13",
};

// The chat page offscreen, tall enough that the list makes a row for every message, over a model
// whose messages the test replaces as the history would. The scene's guard fails the test on any
// QML warning: a binding loop or a TypeError in one of the rows.
class ChatRowsHistoryUiTest : public ::testing::Test {
protected:
    // Declared before the stage, which is built from its clock; members are initialised in
    // declaration order.
    ChatHarness h;
    ::trivalo::testing::ThemedScene stage{h.clock};
    // Owned here, while the page receives only a raw pointer to it, so it has to outlive the page.
    std::unique_ptr<ChatPageModel> model;
    std::unique_ptr<QObject> object;
    // Borrowed from object, and dangling once that is reset.
    QQuickItem* root = nullptr;

    void SetUp() override { stage.look(theme::TrivaloUiLayout::graphiteCopper, false); }
    // The page goes first because it points to the model, and both go before the stage ends.
    void TearDown() override {
        object.reset();
        model.reset();
        stage.end();
    }

    void open() {
        h.snapshot = listOf(everyKind());
        model = h.page();
        QQmlComponent component(stage.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Trivalo/Conversations/ChatPage.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Passing the model as an initial property sets it before the page's bindings are first
        // evaluated, so they don't run once without it.
        object.reset(component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())}}));
        root = qobject_cast<QQuickItem*>(object.get());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // The visual parent puts the page into the window's scene. It takes no ownership: object
        // still holds the page.
        root->setParentItem(stage.window->contentItem());
        resize(900);
        stage.window->show();
        frames();
    }
    void resize(int width) {
        // The window keeps at least one pixel while the page gets the true width: resize(0) gives
        // a window 1 wide and a page 0 wide.
        stage.window->resize(std::max(width, 1), 1600);
        root->setSize(QSizeF(width, 1600));
    }
    // What the history's worker would let through between two frames: objects let go, the
    // steps waiting for the end of the frame, then the frame itself.
    void frames(int count = 2) {
        for (int i = 0; i < count; ++i) {
            // Deferred deletions are delivered explicitly, as no event loop is running here to do
            // it. One requested while a frame is drawn is carried out at the start of the next
            // round, which the default of two rounds allows for.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            h.frame();
            // Called for its side effect: grabbing renders the scene at once, and the image is
            // dropped.
            stage.window->grabWindow();
        }
    }
    // The snapshot has to be in the harness before the rebuild, and the frames have to run before
    // a test looks up items, or it would find the old rows.
    void publish(Snapshot snapshot) {
        h.snapshot = std::move(snapshot);
        model->rebuild();
        frames();
    }
    // Gives null when no visible item has the name. The names are decoded as UTF-8 because the
    // reaction's contains an emoji.
    QQuickItem* shown(const char* name) const { return ::trivalo::testing::findVisible(root, QString::fromUtf8(name)); }
};

TEST_F(ChatRowsHistoryUiTest, EveryKindOfRowOutlivesTheHistoryReadingItAgain) {
    open();
    // Asserted rather than expected: a piece absent from the start would make the later checks on
    // its return meaningless.
    for (const char* piece : kEveryKindsPiece) ASSERT_TRUE(shown(piece)) << piece;

    Snapshot loadingOlder = listOf({});
    loadingOlder.loadingOlder = true;
    const struct {
        const char* what;
        Snapshot snapshot;
    } readings[] = {
        {"the window read again is empty for a moment", listOf({})},
        {"the history is being read", Snapshot{}},
        {"an older page is on its way to an empty window", loadingOlder},
    };
    // Each turn ends with the full list published, so the next one again goes from full to empty
    // and back.
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.what);
        publish(reading.snapshot);
        // Shows that the emptied snapshot really reached the rows; otherwise the checks below
        // could pass on rows that never went away.
        EXPECT_FALSE(shown("poll-k07"));
        publish(listOf(everyKind()));
        for (const char* piece : kEveryKindsPiece) EXPECT_TRUE(shown(piece)) << piece;
        // Looked up afresh after the refill, since the item from before may have been destroyed.
        // Being visible isn't enough: its model must also hold an object again.
        QQuickItem* poll = shown("poll-k07");
        ASSERT_TRUE(poll);
        EXPECT_TRUE(poll->property("model").value<QObject*>()) << "the poll shows its card again, not the least form";
    }
}

TEST_F(ChatRowsHistoryUiTest, TheRowsFollowTheirWidthFromNothingToWide) {
    // The page starts at 900, so the widths take it down to nothing, up to 340, down to nothing
    // again and back to 900. Both ways of arriving at a usable width are covered.
    open();
    // A pane not laid out yet, one narrower than a bubble, a phone's and a desktop's.
    for (const int width : {0, 120, 340, 0, 900}) {
        SCOPED_TRACE(width);
        resize(width);
        frames();
        // At 0 and 120 the frames are still drawn, so a QML warning there fails the test, but
        // positions are not checked.
        if (width < 340) continue;
        for (const char* id : {"k01", "k02", "k13"}) {
            QQuickItem* bubble = shown((std::string("message-bubble-") + id).c_str());
            ASSERT_TRUE(bubble) << id;
            // Both edges are mapped into the page's coordinates and must keep 14 from its sides,
            // with half a pixel allowed for rounding. At width 340 the bubble has to lie between
            // 13.5 and 326.5.
            EXPECT_GE(bubble->mapToItem(root, QPointF(0, 0)).x(), 14 - 0.5) << id;
            EXPECT_LE(bubble->mapToItem(root, QPointF(bubble->width(), 0)).x(), width - 14 + 0.5) << id;
        }
        // The link breaks inside its bubble instead of running out of it.
        QQuickItem* link = shown("message-text-k13");
        ASSERT_TRUE(link);
        // The content width is that of the laid-out text, which exceeds the item's own width when
        // a line fails to wrap.
        EXPECT_LE(link->property("contentWidth").toDouble(), link->width() + 0.5);
    }
}

}  // namespace
}  // namespace trivalo::conversations::testing
