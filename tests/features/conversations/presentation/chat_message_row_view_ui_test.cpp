/*
 * Renders message rows, the emoji button and the empty state in a real Qt Quick window and checks
 * what they show and which signals they give. Fixture rows pass through a list model whose roles
 * carry the names the delegate reads, and `show` lays them out in a scene that appends the
 * delegate's signals to a `heard` string. Tests look items up by object name, click or long-press
 * them, then read `heard`, which also empties it for the next step. `show` builds its scene once
 * and afterwards just swaps the rows.
 */
#include "core/models/id_list_model.h"
#include "core/theme/theme_bridge.h"
#include "core/theme/trivalo_theme.h"
#include "features/conversations/presentation/chat/status_quote/chat_status_quote.h"
#include "support/fake_clock.h"
#include "support/qml_test_support.h"
#include "support/themed_scene.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace trivalo::conversations {
namespace {

using namespace std::chrono_literals;
using theme::TrivaloUiLayout;

// One row as the rows model hands it to the delegate, with the model's role names.
struct FixtureRow {
    // Serves as the model's key and as the row's identity, and ends up in the object names the
    // tests look for, such as "message-bubble-o1". It has to be unique within a set of rows.
    QString rowId;
    // 0 is the loader for older messages, 1 a message and 2 a voice note still waiting to be sent.
    int rowKind = 1;
    bool own = false;
    bool deleted = false, edited = false, forwarded = false, starred = false, pinned = false;
    bool selected = false, highlighted = false, selecting = false;
    QString sectionLabel, dayLabel;
    bool blockStart = false, continuation = false;
    QString authorName, authorUserId, authorAvatarUrl;
    int authorAvatarRevision = 0;
    QString accessibleName, accessibleHint;
    // When false, a long press on the row asks for nothing. The fixture uses that for the deleted
    // message.
    bool hasActions = true;
    QString timeText = QStringLiteral("09:41");
    // The fixtures use "sent", "delivered", "read", "failed" and "pending". It stays empty on
    // received rows, which carry no delivery mark.
    QString statusMark;
    // Two separate states of a failed message: `retryEnabled` makes the retry button work, while
    // `retrying` puts a spinner in its place.
    bool retryEnabled = false, retrying = false;
    // Picks what fills the bubble. In the fixtures 0 leaves it to the attachments, 1 is text, 2 a
    // poll, 3 a live location, 4 a contact, 5 a location and 6 a status reply.
    int mainBlock = 1;
    QString text, cardTitle, cardSubtitle;
    bool hasReply = false;
    // An empty target means that the quoted message is not in the list, and the quote then has
    // nowhere to jump to.
    QString replySenderName, replyText, replyTargetIdentity;
    QStringList attachmentIds;
    QVariantList reactions;
    QString outboxState;
    bool compactVoice = false;
    bool hasStatusReply = false;
    // voice notes and status quotes
    ChatStatusQuote statusQuote;
    QString voiceAttachmentId;
    int voiceDurationMs = 0;
    bool voicePlayable = false;
};

QVariantMap reaction(const char* emoji, int count, bool mine) {
    return {{"emoji", QString::fromUtf8(emoji)}, {"count", count}, {"mine", mine}};
}

// Builds the model with a role for each name the delegate reads. Roles these tests have no use for
// return a fixed empty value, so the name still exists. A new role in the delegate needs an entry
// here as well.
std::unique_ptr<models::IdListModelOf<FixtureRow>> makeModel() {
    using Model = models::IdListModelOf<FixtureRow>;
    using R = FixtureRow;
    // Wraps a typed reader into one that returns a variant. The variant takes the exact type the
    // reader returns, which is why the attachment count is cast to int first instead of going out
    // as the container's own size type.
    auto v = [](auto read) { return [read](const R& r) { return QVariant::fromValue(read(r)); }; };
    std::vector<Model::Role> roles{
        {"rowId", v([](const R& r) { return r.rowId; })},
        {"rowKind", v([](const R& r) { return r.rowKind; })},
        {"identity", v([](const R& r) { return r.rowId; })},
        {"searchIdentity", v([](const R& r) { return QStringLiteral("server:") + r.rowId; })},
        {"own", v([](const R& r) { return r.own; })},
        {"deleted", v([](const R& r) { return r.deleted; })},
        {"edited", v([](const R& r) { return r.edited; })},
        {"forwarded", v([](const R& r) { return r.forwarded; })},
        {"starred", v([](const R& r) { return r.starred; })},
        {"pinned", v([](const R& r) { return r.pinned; })},
        {"selected", v([](const R& r) { return r.selected; })},
        {"highlighted", v([](const R& r) { return r.highlighted; })},
        {"selecting", v([](const R& r) { return r.selecting; })},
        {"sectionLabel", v([](const R& r) { return r.sectionLabel; })},
        {"dayLabel", v([](const R& r) { return r.dayLabel; })},
        {"blockStart", v([](const R& r) { return r.blockStart; })},
        {"continuation", v([](const R& r) { return r.continuation; })},
        {"authorName", v([](const R& r) { return r.authorName; })},
        {"authorUserId", v([](const R& r) { return r.authorUserId; })},
        {"authorAvatarUrl", v([](const R& r) { return r.authorAvatarUrl; })},
        {"authorAvatarRevision", v([](const R& r) { return r.authorAvatarRevision; })},
        {"accessibleName", v([](const R& r) { return r.accessibleName; })},
        {"accessibleHint", v([](const R& r) { return r.accessibleHint; })},
        {"hasActions", v([](const R& r) { return r.hasActions; })},
        {"timeText", v([](const R& r) { return r.timeText; })},
        {"statusMark", v([](const R& r) { return r.statusMark; })},
        {"retryEnabled", v([](const R& r) { return r.retryEnabled; })},
        {"retrying", v([](const R& r) { return r.retrying; })},
        {"mainBlock", v([](const R& r) { return r.mainBlock; })},
        {"text", v([](const R& r) { return r.text; })},
        {"cardTitle", v([](const R& r) { return r.cardTitle; })},
        {"cardSubtitle", v([](const R& r) { return r.cardSubtitle; })},
        {"hasReply", v([](const R& r) { return r.hasReply; })},
        {"replySenderName", v([](const R& r) { return r.replySenderName; })},
        {"replyText", v([](const R& r) { return r.replyText; })},
        {"replyTargetIdentity", v([](const R& r) { return r.replyTargetIdentity; })},
        {"attachmentCount", v([](const R& r) { return int(r.attachmentIds.size()); })},
        {"attachmentIds", v([](const R& r) { return r.attachmentIds; })},
        {"legacyAttachment", v([](const R&) { return false; })},
        {"legacyAttachmentId", v([](const R&) { return QString(); })},
        {"legacyAttachmentName", v([](const R&) { return QString(); })},
        {"legacyAttachmentSize", v([](const R&) { return QString(); })},
        {"legacyAttachmentImage", v([](const R&) { return false; })},
        {"legacyAttachmentColor", v([](const R&) { return QString(); })},
        {"reactions", v([](const R& r) { return r.reactions; })},
        {"outboxState", v([](const R& r) { return r.outboxState; })},
        {"compactVoice", v([](const R& r) { return r.compactVoice; })},
        {"emphasis", v([](const R& r) { return r.selected || r.highlighted; })},
        {"hasStatusReply", v([](const R& r) { return r.hasStatusReply; })},
        {"searchMarkup", v([](const R&) { return QString(); })},  // in-chat search
        // contact cards
        {"cardInteractive", v([](const R& r) { return !r.selecting; })},
        {"cardUnavailable", v([](const R&) { return false; })},
        // points
        {"pointContent", v([](const R&) { return QString(); })},
        {"pointRetained", v([](const R&) { return false; })},
        // voice notes and status quotes
        {"statusQuote", v([](const R& r) { return r.statusQuote; })},
        {"voiceAttachmentId", v([](const R& r) { return r.voiceAttachmentId; })},
        {"voiceDurationMs", v([](const R& r) { return r.voiceDurationMs; })},
        {"voicePlayable", v([](const R& r) { return r.voicePlayable; })},
        {"voiceSenderKey", v([](const R&) { return QString(); })},
        {"voiceSurface", v([](const R&) { return false; })},
        {"voiceSenderName", v([](const R&) { return QString(); })},
        {"voiceSenderAvatarUrl", v([](const R&) { return QString(); })},
        {"voiceSenderRevision", v([](const R&) { return 0; })},
        {"pendingVoiceBatchId", v([](const R&) { return QString(); })},
        {"pendingVoiceFailed", v([](const R&) { return false; })},
        {"pendingVoiceDiscardEnabled", v([](const R&) { return false; })},
        // voice transcripts
        {"transcriptMessageId", v([](const R&) { return QString(); })},
        {"transcriptAttachmentIds", v([](const R&) { return QStringList(); })},
        // live locations
        {"liveMessageId", v([](const R&) { return QString(); })},
        {"liveConversationId", v([](const R&) { return QString(); })},
        {"liveSenderId", v([](const R&) { return QString(); })},
        {"liveCreatedAt", v([](const R&) { return QString(); })},
        {"liveExpiresAt", v([](const R&) { return QString(); })},
        {"liveStoppedAt", v([](const R&) { return QString(); })},
    };
    // Rows are keyed by `rowId`, the same value that the "identity" role gives out.
    // "searchIdentity" is that value with "server:" in front, and the selection signal carries
    // this longer form.
    return std::make_unique<Model>([](const R& r) { return r.rowId; }, std::move(roles));
}

// A status reply's quote as a chat without the stories draws it (its kind only).
ChatStatusQuote quoteOf(StatusReplyKind kind, bool isOwn, const QString& authorName) {
    const MessageStatusReply reply{QStringLiteral("6f1c2b9e-1d2a-4c3b-9a7e-0123456789ab"),
                                   QStringLiteral("65f0a1b2c3d4e5f607182930"), kind};
    return buildChatStatusQuote({reply, isOwn, authorName, false, true}, nullptr, std::nullopt, QDateTime());
}

// The text is read as UTF-8 because it holds accents, while ids and status marks are plain Latin
// letters.
FixtureRow own(const char* id, const char* text, const char* status) {
    FixtureRow r;
    r.rowId = QString::fromLatin1(id);
    r.own = true;
    r.text = QString::fromUtf8(text);
    r.statusMark = QString::fromLatin1(status);
    r.accessibleName = QStringLiteral("Mensagem própria");
    return r;
}

// Leaves the status mark and the author empty. Rows of a group add their author afterwards, so a
// received row without those lines stands for an unknown author.
FixtureRow received(const char* id, const char* text) {
    FixtureRow r;
    r.rowId = QString::fromLatin1(id);
    r.text = QString::fromUtf8(text);
    r.accessibleName = QStringLiteral("Mensagem recebida");
    return r;
}

// A direct chat with every state of a message and its bubble.
std::vector<FixtureRow> directRows() {
    std::vector<FixtureRow> rows;
    // A loader needs just an id and its kind. The remaining fields keep their defaults, among them
    // `hasActions` and the time.
    FixtureRow loader;
    loader.rowId = QStringLiteral("older-loader");
    loader.rowKind = 0;
    rows.push_back(loader);

    // Carries a section label and a day label together, as o1 does with other words, so both kinds
    // of divider appear twice in the list.
    FixtureRow r1 = received("r1", "Vamos amanhã às nove? Levo o café e os pães de queijo.");
    r1.sectionLabel = QStringLiteral("Resultado no histórico");
    r1.dayLabel = QStringLiteral("Ontem");
    rows.push_back(r1);
    FixtureRow o1 = own("o1", "Combinado!", "sent");
    o1.sectionLabel = QStringLiteral("Mensagens recentes");
    o1.dayLabel = QStringLiteral("Hoje");
    rows.push_back(o1);
    FixtureRow o2 = own("o2", "Mudei o horário para as dez", "delivered");
    o2.edited = true;
    // Covers three cases in one row: a reaction the user shares, one from others, and one with a
    // count of 0, which is still drawn with its number.
    o2.reactions = {reaction("👍", 2, true), reaction("❤️", 1, false), reaction("😂", 0, false)};
    rows.push_back(o2);
    FixtureRow o3 = own("o3", "Sim, às nove em ponto", "read");
    o3.hasReply = true;
    o3.replySenderName = QStringLiteral("Ana Souza");
    o3.replyText = QStringLiteral("Vamos amanhã às nove? Levo o café e os pães de queijo.");
    // Names the row r1 above, so a tap on this quote gives "reply r1;".
    o3.replyTargetIdentity = QStringLiteral("r1");
    rows.push_back(o3);
    // The same kind of quote with no target set. It is drawn like the one above, but a tap on it
    // gives no signal.
    FixtureRow o3b = own("o3b", "Respondendo a algo antigo", "read");
    o3b.hasReply = true;
    o3b.replySenderName = QStringLiteral("Ana Souza");
    o3b.replyText = QStringLiteral("Uma mensagem que não está na lista");
    rows.push_back(o3b);
    // Three failed messages differ in their retry: o4 has a button that works, o5 shows the
    // spinner, and o7 below has a button that is disabled because `retryEnabled` stays false.
    FixtureRow o4 = own("o4", "Esta não foi", "failed");
    o4.retryEnabled = true;
    rows.push_back(o4);
    FixtureRow o5 = own("o5", "Reenviando esta", "failed");
    o5.retrying = true;
    rows.push_back(o5);
    // Carries an outbox state as well as a delivery mark. The outbox state is what brings up the
    // waiting text, and on o7 the text about the failure.
    FixtureRow o6 = own("o6", "Na fila de saída", "pending");
    o6.outboxState = QStringLiteral("queued");
    rows.push_back(o6);
    FixtureRow o7 = own("o7", "A saída falhou", "failed");
    o7.outboxState = QStringLiteral("failed");
    rows.push_back(o7);
    FixtureRow r2 = received("r2", "Olha o que me mandaram");
    // All three marks on one row, so the checks can tell them apart by name. The highlight set
    // next belongs to this row alone in the set.
    r2.forwarded = r2.pinned = r2.starred = true;
    r2.highlighted = true;
    rows.push_back(r2);
    FixtureRow r3 = received("r3", "Mensagem apagada");
    r3.deleted = true;
    r3.pinned = true;
    r3.hasActions = false;
    // What a deleted message still carries is not drawn.
    r3.hasReply = true;
    r3.replySenderName = QStringLiteral("Ana Souza");
    r3.replyText = QStringLiteral("antes");
    // Given so that the test can prove the attachment, the quote and the reaction stay hidden.
    // Were these fields left empty, their absence would prove nothing.
    r3.attachmentIds = {QStringLiteral("foto")};
    r3.reactions = {reaction("👍", 1, false)};
    rows.push_back(r3);
    FixtureRow r4 = received("r4", "");
    // With no main block the empty text is not drawn at all, and the attachment stands alone in
    // the bubble.
    r4.mainBlock = 0;
    r4.attachmentIds = {QStringLiteral("figurinha")};
    rows.push_back(r4);
    // Text with two attachments. It is also the ordinary case set against r6 below: this one keeps
    // its metadata line, the compact voice note does not.
    FixtureRow r5 = received("r5", "Seguem os documentos");
    r5.attachmentIds = {QStringLiteral("foto"), QStringLiteral("contrato")};
    rows.push_back(r5);
    FixtureRow r6 = received("r6", "");
    r6.mainBlock = 0;
    // Makes the player carry the time itself, so the row has a time but no metadata line.
    r6.compactVoice = true;
    r6.attachmentIds = {QStringLiteral("nota-de-voz")};
    rows.push_back(r6);
    // Built by hand and not with `own`, because it is no message yet: it has neither text nor an
    // accessible name. Its id already starts with "voice-", so its item is called
    // "pending-voice-voice-p1".
    FixtureRow p1;
    p1.rowId = QStringLiteral("voice-p1");
    p1.rowKind = 2;
    p1.own = true;
    p1.statusMark = QStringLiteral("pending");
    rows.push_back(p1);
    return rows;
}

// A group: author blocks, an unknown author, an own message and the cards' least forms.
std::vector<FixtureRow> groupRows() {
    std::vector<FixtureRow> rows;
    FixtureRow g1 = received("g1", "Bom dia, pessoal!");
    g1.dayLabel = QStringLiteral("Hoje");
    // Opens an author's block: the author's line and avatar appear here, and the rows that follow
    // with `continuation` set leave them out.
    g1.blockStart = true;
    g1.authorName = QStringLiteral("Bruno Reis");
    g1.authorUserId = QStringLiteral("u-bruno");
    g1.accessibleName = QStringLiteral("Mensagem de Bruno Reis");
    rows.push_back(g1);
    FixtureRow g2 = received("g2", "Quem vem no sábado?");
    g2.continuation = true;
    // Has the author's data although it shows no author line, so it is the `continuation` flag
    // that hides the line and not a missing name.
    g2.authorName = g1.authorName;
    g2.authorUserId = g1.authorUserId;
    rows.push_back(g2);
    // Starts a block without a name or a user id. The delegate then uses "unknown" in the object
    // names and a general word as the author's name.
    FixtureRow g3 = received("g3", "Eu vou");
    g3.blockStart = true;
    rows.push_back(g3);
    // An own message in a group has no author line, even where it interrupts the blocks of others.
    rows.push_back(own("g4", "Eu também!", "read"));
    FixtureRow c1 = received("c1", "");
    c1.mainBlock = 2;
    c1.cardTitle = QStringLiteral("Qual dia fica melhor?");
    c1.cardSubtitle = QStringLiteral("3 opções");
    c1.blockStart = true;
    c1.authorName = QStringLiteral("Carla Dias");
    c1.authorUserId = QStringLiteral("u-carla");
    rows.push_back(c1);
    FixtureRow c2 = received("c2", "");
    c2.mainBlock = 3;
    c2.continuation = true;
    c2.cardTitle = QStringLiteral("Localização em tempo real");
    c2.cardSubtitle = QStringLiteral("até 14:30");
    rows.push_back(c2);
    FixtureRow c3 = own("c3", "", "sent");
    c3.mainBlock = 4;
    c3.cardTitle = QStringLiteral("Duda Martins");
    c3.cardSubtitle = QStringLiteral("+55 11 91234-5678");
    rows.push_back(c3);
    // Has a title but no subtitle, the smallest card in the set.
    FixtureRow c4 = own("c4", "", "delivered");
    c4.mainBlock = 5;
    c4.cardTitle = QStringLiteral("Localização");
    rows.push_back(c4);
    FixtureRow c5 = own("c5", "Que lindo esse lugar!", "read");
    c5.mainBlock = 6;
    // Set together with main block 6 and the quote below. The row then draws the quote's tile, so
    // the card title and subtitle given here do not bring up a card.
    c5.hasStatusReply = true;
    c5.cardTitle = QStringLiteral("Status");
    c5.cardSubtitle = QStringLiteral("Foto");
    c5.statusQuote = quoteOf(StatusReplyKind::photo, true, QString());
    rows.push_back(c5);
    // The received side of c5, with two more things at once: it opens an author's block and is
    // highlighted.
    FixtureRow c6 = received("c6", "Respondendo ao seu status");
    c6.mainBlock = 6;
    c6.hasStatusReply = true;
    c6.highlighted = true;
    c6.cardTitle = QStringLiteral("Status");
    c6.cardSubtitle = QStringLiteral("Texto");
    c6.statusQuote = quoteOf(StatusReplyKind::text, false, QStringLiteral("Bruno Reis"));
    c6.blockStart = true;
    c6.authorName = QStringLiteral("Bruno Reis");
    c6.authorUserId = QStringLiteral("u-bruno");
    rows.push_back(c6);
    return rows;
}

// Selection mode over a few rows, one of them selected.
std::vector<FixtureRow> selectingRows() {
    std::vector<FixtureRow> rows;
    FixtureRow s1 = received("s1", "Escolha esta");
    s1.reactions = {reaction("🔥", 3, false)};
    s1.hasReply = true;
    s1.replySenderName = QStringLiteral("Você");
    s1.replyText = QStringLiteral("E esta outra?");
    // Points at a row that is really in this list, so outside selection mode the quote could jump.
    // That it toggles the selection instead is then the work of the mode.
    s1.replyTargetIdentity = QStringLiteral("s2");
    FixtureRow s2 = own("s2", "E esta outra?", "read");
    s2.selected = true;
    // A failed message without retry permission, so selection mode is also drawn over a row with a
    // failure mark.
    FixtureRow s3 = own("s3", "Falhou enquanto seleciona", "failed");
    // The flag is set before the row is copied into the vector. Turned round, the copies would
    // still be out of selection mode.
    for (FixtureRow* r : {&s1, &s2, &s3}) {
        r->selecting = true;
        rows.push_back(*r);
    }
    return rows;
}

// The list as the chat page lays it out: the backdrop, a list of the one delegate over the rows,
// writing down every signal the delegate gives.
const char* kSceneQml = R"(
import QtQuick
import Trivalo.Core
import Trivalo.Conversations

ChatBackdrop {
    id: scene
    required property IdListModel rows
    property string heard: ""
    readonly property real contentHeight: list.contentHeight
    ListView {
        id: list
        objectName: "chat-message-list"
        anchors.fill: parent
        model: scene.rows
        cacheBuffer: 4000
        delegate: ChatMessageRowView {
            onActionsRequested: identity => scene.heard += "actions " + identity + ";"
            onSelectionToggled: searchIdentity => scene.heard += "toggle " + searchIdentity + ";"
            onReplyQuoteActivated: target => scene.heard += "reply " + target + ";"
            onReactionActivated: (identity, emoji) => scene.heard += "reaction " + identity + " " + emoji + ";"
            onRetryRequested: identity => scene.heard += "retry " + identity + ";"
            onOutboxActionsRequested: identity => scene.heard += "outbox " + identity + ";"
        }
    }
}
)";

// Holds one window, one model and one scene for each test. The clock comes first because the stage
// is built on it, and the scene comes last so that it is destroyed before the model it shows.
class ChatMessageRowViewUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        stage.look(TrivaloUiLayout::graphiteCopper, false);
    }
    // The scene was created by the stage's engine and hangs in the stage's window, so it goes
    // first.
    void TearDown() override {
        object.reset();
        stage.end();
    }

    // The first call creates the scene and later calls reuse it, so a test may change rows, width,
    // look or language between calls without starting over. Signals already noted in `heard` stay
    // there until they are read.
    void show(std::vector<FixtureRow> rows, int width = 720) {
        // Done before the scene exists, so the list has its rows from the first layout on.
        model->setItems(std::move(rows));
        if (!object) {
            QQmlComponent component(stage.engine.get());
            component.setData(kSceneQml, QUrl(QStringLiteral("qrc:/chat-rows-scene.qml")));
            ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
            // The cast makes the variant hold the base type that the QML property is declared
            // with. The property is required, so it has to be set at creation.
            object.reset(component.createWithInitialProperties(
                {{"rows", QVariant::fromValue(static_cast<models::IdListModel*>(model.get()))}}));
            ASSERT_TRUE(scene()) << component.errorString().toStdString();
            scene()->setParentItem(stage.window->contentItem());
        }
        // A first pass at a fixed height, needed because the height of the content is unknown
        // until the list has laid out its rows at this width. The second pass then fits the
        // window, within 200 and 4000: content of 90 gives 200, content of 1500 gives 1500,
        // content of 5200 gives 4000.
        resize(width, 900);
        stage.window->show();
        settle();
        // Tall enough for every row, so each one is made and shows in the picture.
        resize(width, int(std::min(4000.0, std::max(200.0, object->property("contentHeight").toDouble()))));
        settle();
    }
    void resize(int width, int height) {
        stage.window->resize(width, height);
        scene()->setSize(QSizeF(width, height));
    }
    // Runs what is already waiting, draws a frame, then runs what the drawing itself put in the
    // queue. Items read before this may still show the previous state.
    void settle() {
        clock.pump();
        stage.window->grabWindow();
        clock.pump();
    }

    QQuickItem* scene() const { return qobject_cast<QQuickItem*>(object.get()); }
    // Finds visible items alone, so a null result can mean either hidden or not created. Where
    // that matters the tests use `anyItem`, which also finds hidden ones.
    QQuickItem* item(const QString& name) const { return ::trivalo::testing::findVisible(stage.window->contentItem(), name); }
    // Every object named `name` in the window's item tree, shown or not (delegates and loaded
    // items are visual children, not always object children); `shownOnly` keeps the visible ones.
    QList<QObject*> named(const QString& name, bool shownOnly = false) const {
        QList<QObject*> found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            // Leaves out the whole subtree, not just this item, since what lies inside a hidden
            // item is hidden as well.
            if (shownOnly && !at->isVisible()) return;
            if (at->objectName() == name) found << at;
            // Pointer and tap handlers are objects but not items, so they are found here. Items
            // are skipped in this loop because the one below reaches them, and they would
            // otherwise be listed twice.
            for (QObject* child : at->children())
                if (!qobject_cast<QQuickItem*>(child) && child->objectName() == name) found << child;
            for (QQuickItem* child : at->childItems()) walk(child);
        };
        walk(stage.window->contentItem());
        return found;
    }
    QQuickItem* anyItem(const QString& name) const {
        const QList<QObject*> found = named(name);
        // The first match in tree order. When that match is a handler and not an item the result
        // is null.
        return found.isEmpty() ? nullptr : qobject_cast<QQuickItem*>(found.first());
    }
    QString textOf(const QString& name) const {
        QQuickItem* found = item(name);
        // A hidden item and an empty text both give an empty string, so checks that something is
        // absent go through `item` instead.
        return found ? found->property("text").toString() : QString();
    }
    // Reading also clears the string, so each expectation covers what happened since the one
    // before. Comparing with a single entry such as "toggle server:s1;" thus proves that the
    // signal came once.
    QString heard() {
        const QString value = object->property("heard").toString();
        object->setProperty("heard", QString());
        return value;
    }
    void click(QQuickItem* target) {
        ASSERT_TRUE(target);
        // Clicks the middle of the item with a real mouse event, so whatever lies on top there
        // receives it and a disabled control does not react. The tests of selection mode depend on
        // this, since there a tap on a chip or a quote has to end up as a toggle.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(stage.window.get(), Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    void longPress(const QString& identity) {
        // The handler is not an item, so it is looked up with `named`. Its enabled state is
        // checked before the signal is invoked, because invoking it directly would get through
        // even on a disabled handler.
        const QList<QObject*> handlers = named(QStringLiteral("message-press-") + identity);
        QObject* handler = handlers.isEmpty() ? nullptr : handlers.first();
        ASSERT_TRUE(handler) << identity.toStdString();
        // The handler's own timer decides when a press is long; the row only answers the signal.
        if (handler->property("enabled").toBool()) QMetaObject::invokeMethod(handler, "longPressed");
        settle();
    }
    void shoot(const QString& name) { ::trivalo::testing::saveScreenshot(*stage.window, QStringLiteral("chat/rows"), name); }

    async::FakeClock clock;
    ::trivalo::testing::ThemedScene stage{clock};
    std::unique_ptr<models::IdListModelOf<FixtureRow>> model = makeModel();
    std::unique_ptr<QObject> object;
};

TEST_F(ChatMessageRowViewUiTest, EachPieceShowsOnlyWhenItsRoleAsksForIt) {
    show(directRows());

    EXPECT_TRUE(item("chat-older-loader"));
    EXPECT_EQ(textOf("message-text-r1"), "Vamos amanhã às nove? Levo o café e os pães de queijo.");
    EXPECT_EQ(textOf("message-time-o1"), "09:41");
    // Collected once for the whole window, which also allows counting: a text that belongs to one
    // row must appear exactly once, not on its neighbours too.
    QStringList shown = ::trivalo::testing::visibleTexts(stage.window->contentItem());
    for (const char* text : {"Resultado no histórico", "Mensagens recentes", "Ontem", "Hoje", "(editada)", "Encaminhada",
                             "Aguardando envio", "Não foi possível enviar"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(shown.count(QStringLiteral("(editada)")), 1);
    EXPECT_EQ(shown.count(QStringLiteral("Encaminhada")), 1);
    EXPECT_FALSE(shown.contains(QStringLiteral("Figurinha"))) << "a sticker never shows its placeholder word";
    EXPECT_FALSE(item("message-text-r4"));
    EXPECT_TRUE(item("remote-message-attachments-r4"));

    // Own bubbles sit at the end of the row, received ones at the start, 14 from the edge.
    QQuickItem* ownBubble = item("message-bubble-o1");
    QQuickItem* otherBubble = item("message-bubble-r1");
    ASSERT_TRUE(ownBubble && otherBubble);
    // The right edge of an own bubble is at 720 - 14 = 706, and a received one starts at 14. The
    // next check limits its width to 0.84 of the row, 604.8 here.
    EXPECT_DOUBLE_EQ(ownBubble->mapToScene(QPointF(ownBubble->width(), 0)).x(), 720 - 14);
    EXPECT_DOUBLE_EQ(otherBubble->mapToScene(QPointF(0, 0)).x(), 14);
    EXPECT_LE(otherBubble->width(), 720 * 0.84);
    // A short text still gets a bubble of at least 48 by 48, large enough to press.
    EXPECT_GE(item("message-bubble-o4")->width(), 48);
    EXPECT_GE(item("message-bubble-o4")->height(), 48);

    // The highlight key exists only while the row is highlighted.
    EXPECT_TRUE(item("message-highlight-r2"));
    // Uses `anyItem`, so the highlight must not exist at all on other rows; one that was merely
    // hidden would fail here.
    EXPECT_FALSE(anyItem("message-highlight-r1"));
    for (const char* mark : {"pinned-message-r2", "starred-message-r2", "pinned-message-r3"}) EXPECT_TRUE(item(mark)) << mark;
    // r3 is pinned but not starred, so this shows that the two marks are decided separately.
    EXPECT_FALSE(item("starred-message-r3"));

    // A deleted message keeps its text, marks and metadata, and nothing else.
    EXPECT_EQ(textOf("message-text-r3"), "Mensagem apagada");
    EXPECT_TRUE(item("message-metadata-r3"));
    EXPECT_FALSE(item("message-reply-r3"));
    EXPECT_FALSE(item("remote-message-attachments-r3"));
    EXPECT_FALSE(item(QString::fromUtf8("message-reaction-r3-👍")));

    // Reactions in order, counts as given, the user's own filled.
    QQuickItem* mine = item(QString::fromUtf8("message-reaction-o2-👍"));
    QQuickItem* theirs = item(QString::fromUtf8("message-reaction-o2-❤️"));
    ASSERT_TRUE(mine && theirs);
    // Position in the row follows the order of the role's list, and the zero count of the third
    // reaction is shown as it came.
    EXPECT_LT(mine->x(), theirs->x());
    EXPECT_EQ(textOf(QString::fromUtf8("message-reaction-count-o2-😂")), "0");
    EXPECT_EQ(mine->property("mine").toBool(), true);
    EXPECT_EQ(theirs->property("mine").toBool(), false);

    // The inline voice note takes the time into the player: no metadata line of its own.
    EXPECT_FALSE(item("message-metadata-r6"));
    EXPECT_TRUE(item("message-time-r6"));
    EXPECT_TRUE(item("message-metadata-r5"));
    EXPECT_TRUE(item("pending-voice-voice-p1"));

    // Delivery marks on own messages only; the retry button works only when the row allows it.
    QStringList statuses;
    // The indicator has the same object name in all bubbles, so the visible ones are collected and
    // their states compared as a set.
    for (QObject* mark : named(QStringLiteral("message-status-indicator"), true))
        statuses << mark->property("status").toString();
    EXPECT_TRUE(statuses.contains("sent")) << statuses.join(',').toStdString();
    EXPECT_TRUE(statuses.contains("read")) << statuses.join(',').toStdString();
    EXPECT_TRUE(item("message-status-retrying"));
    EXPECT_EQ(named(QStringLiteral("retry-message"), true).size(), 2) << "o4 and o7; o5 shows its spinner instead";
    shoot("direct-keys");
}

TEST_F(ChatMessageRowViewUiTest, TapsAndLongPressesReachThePageAsTheContractNamesThem) {
    show(directRows());

    // A reaction signal names both the message and the emoji, so the page can tell which chip of
    // which row was tapped.
    click(item(QString::fromUtf8("message-reaction-o2-❤️")));
    EXPECT_EQ(heard(), QString::fromUtf8("reaction o2 ❤️;"));
    click(item("message-reply-o3"));
    EXPECT_EQ(heard(), "reply r1;");
    click(item("message-reply-o3b"));
    EXPECT_EQ(heard(), "") << "a quote whose message is not in the list does not jump";

    QQuickItem* o4 = item("message-bubble-o4");
    ASSERT_TRUE(o4);
    // Searched within the bubble of o4, because o7 has a button of the same name and a search of
    // the whole window could return either.
    QQuickItem* retry = ::trivalo::testing::findVisible(o4, QStringLiteral("retry-message"));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isEnabled());
    click(retry);
    EXPECT_EQ(heard(), "retry o4;");
    QQuickItem* o7 = ::trivalo::testing::findVisible(item("message-bubble-o7"), QStringLiteral("retry-message"));
    ASSERT_TRUE(o7);
    EXPECT_FALSE(o7->isEnabled()) << "an outbox-backed failure retries elsewhere";
    // The click lands on a disabled button, and neither it nor the bubble beneath may answer with
    // a signal.
    click(o7);
    EXPECT_EQ(heard(), "");

    // The outbox state does not change the signal: the row gives the same "actions" as for any
    // other message.
    longPress(QStringLiteral("o7"));
    EXPECT_EQ(heard(), "actions o7;") << "the page opens the outbox's own actions for an outbox-backed message";

    click(item("message-bubble-r1"));
    EXPECT_EQ(heard(), "") << "outside selection mode a tap does nothing";
    // The same row that ignored the tap answers a long press, so the silence before was due to the
    // kind of touch and not to the row.
    longPress(QStringLiteral("r1"));
    EXPECT_EQ(heard(), "actions r1;");
    longPress(QStringLiteral("r3"));
    EXPECT_EQ(heard(), "") << "a deleted message the user may not delete has no actions";
}

TEST_F(ChatMessageRowViewUiTest, InSelectionModeEveryTapTogglesTheMessageOnce) {
    show(selectingRows());

    EXPECT_TRUE(item("message-selection-s1"));
    // The signal carries the search identity, hence the "server:" in front of the row's id.
    click(item("message-bubble-s1"));
    EXPECT_EQ(heard(), "toggle server:s1;");
    click(item(QString::fromUtf8("message-reaction-s1-🔥")));
    EXPECT_EQ(heard(), "toggle server:s1;") << "a reaction chip selects instead of reacting";
    click(item("message-reply-s1"));
    EXPECT_EQ(heard(), "toggle server:s1;") << "a quote selects instead of jumping";
    click(item("message-selection-s2"));
    EXPECT_EQ(heard(), "toggle server:s2;");
    // The handler is disabled in this mode, so `longPress` finds it but does not invoke it, and
    // nothing is heard.
    longPress(QStringLiteral("s2"));
    EXPECT_EQ(heard(), "") << "long press opens no actions while selecting";
    // The emphasis of the selected row shows on its bubble.
    QQuickItem* selectedBubble = item("message-bubble-s2");
    ASSERT_TRUE(selectedBubble);
    // Looks at the direct children of the bubble for one that has `highlighted` set. The role
    // behind it is true for selected rows as well as highlighted ones, so s2 has it and s1 does
    // not.
    auto emphasised = [](QQuickItem* bubble) {
        for (QQuickItem* child : bubble->childItems())
            if (child->property("highlighted").toBool()) return true;
        return false;
    };
    EXPECT_TRUE(emphasised(selectedBubble));
    EXPECT_FALSE(emphasised(item("message-bubble-s1")));
    shoot("selection");
}

TEST_F(ChatMessageRowViewUiTest, GroupBlocksShowTheirAuthorOnceAndContinueTighter) {
    show(groupRows());

    EXPECT_TRUE(item("group-message-author-g1"));
    EXPECT_EQ(textOf("group-message-author-name-u-bruno"), "Bruno Reis");
    EXPECT_TRUE(item("group-message-avatar-u-bruno"));
    EXPECT_FALSE(item("group-message-author-g2")) << "a continuation has no author line";
    // g3 opens a block with no author data, and both its name and its avatar are found under
    // "unknown".
    EXPECT_EQ(textOf("group-message-author-name-unknown"), "Participante");
    EXPECT_TRUE(item("group-message-avatar-unknown"));
    EXPECT_FALSE(item("group-message-author-g4"));

    // A continuation sits 3 below the top of its row, while the start of a block and an own
    // message sit 5 below. The difference draws the messages of one author closer together.
    EXPECT_DOUBLE_EQ(item("message-bubble-g2")->y(), 3);
    EXPECT_DOUBLE_EQ(item("message-bubble-g1")->y(), 5);
    EXPECT_DOUBLE_EQ(item("message-bubble-g4")->y(), 5);

    EXPECT_TRUE(item("poll-c1"));
    EXPECT_TRUE(::trivalo::testing::visibleTexts(item("poll-c1")).contains("Qual dia fica melhor?"));
    for (const char* card : {"message-card-c2", "message-card-c3", "message-card-c4"})
        EXPECT_TRUE(item(card)) << card;
    // A status reply draws its quote's tile instead of a card.
    EXPECT_FALSE(item("message-card-c5"));
    EXPECT_TRUE(item("status-reply-tile-c5"));
    // The bar belongs to status replies; c4, an ordinary card, is checked as the counterexample.
    EXPECT_TRUE(item("message-status-reply-bar-c5"));
    EXPECT_FALSE(item("message-status-reply-bar-c4"));
    // A status reply's bubble is narrower.
    EXPECT_LE(item("message-bubble-c5")->width(), std::min(720 * 0.8, 374.0));
    shoot("group-keys");
}

TEST_F(ChatMessageRowViewUiTest, EnglishShowsTheTableFormsOfTheRowsOwnTexts) {
    ::trivalo::testing::InterfaceLanguage english(true);
    // The language was changed before the scene was built. The second `show` keeps that scene, so
    // the new rows come up in English too.
    show(directRows());
    const QStringList shown = ::trivalo::testing::visibleTexts(stage.window->contentItem());
    for (const char* text : {"(edited)", "Forwarded"}) EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_FALSE(shown.contains(QStringLiteral("(editada)")));
    show(groupRows());
    EXPECT_EQ(textOf("group-message-author-name-unknown"), "Participant");
}

// Pictures of every row kind and state in every look the chat is checked in.
TEST_F(ChatMessageRowViewUiTest, EveryRowInEveryLook) {
    const struct {
        TrivaloUiLayout layout;
        const char* name;
    } layouts[] = {{TrivaloUiLayout::graphiteCopper, "graphite_copper"},
                   {TrivaloUiLayout::panoramaDark, "panorama_dark"},
                   {TrivaloUiLayout::neon, "neon"}};
    // The functions are stored and not their rows, so each picture starts from fresh rows.
    const struct {
        const char* name;
        std::vector<FixtureRow> (*rows)();
    } sets[] = {{"direct", directRows}, {"group", groupRows}, {"selecting", selectingRows}};
    for (const bool english : {false, true}) {
        ::trivalo::testing::InterfaceLanguage language(english);
        for (const auto& layout : layouts) {
            for (const bool dark : {false, true}) {
                // The neon layout is always dark: its light pictures would repeat the dark ones.
                if (layout.layout == TrivaloUiLayout::neon && !dark) continue;
                // The scene stays in place from one look to the next, so the pictures also show
                // that a theme change reaches rows already built. Five looks, two widths, three
                // sets and two languages give 60 pictures.
                stage.look(layout.layout, dark);
                for (const int width : {720, 340}) {
                    for (const auto& set : sets) {
                        show(set.rows(), width);
                        shoot(QStringLiteral("%1-%2-%3-%4-%5")
                                  .arg(QString::fromLatin1(set.name), QString::fromLatin1(layout.name),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                       width > 400 ? QStringLiteral("wide") : QStringLiteral("narrow"),
                                       english ? QStringLiteral("en") : QStringLiteral("pt")));
                    }
                }
            }
        }
    }
    // A narrow window keeps every bubble inside the row.
    show(directRows(), 340);
    // The right edge may reach 340 - 14 = 326 and the left edge starts at 14, each with half a
    // pixel of room for rounding. The four rows cover a long text, reactions, a quote and
    // attachments.
    for (const char* id : {"r1", "o2", "o3", "r5"}) {
        QQuickItem* bubble = item(QStringLiteral("message-bubble-") + QString::fromLatin1(id));
        ASSERT_TRUE(bubble) << id;
        EXPECT_LE(bubble->mapToScene(QPointF(bubble->width(), 0)).x(), 340 - 14 + 0.5) << id;
        EXPECT_GE(bubble->mapToScene(QPointF(0, 0)).x(), 14 - 0.5) << id;
    }
}

// The composer's emoji button over a plain field.
const char* kEmojiQml = R"(
import QtQuick
import QtQuick.Controls.Basic
import Trivalo.Core
import Trivalo.Conversations

Rectangle {
    id: scene
    property string heard: ""
    color: Theme.colors.surface
    TextArea {
        id: field
        objectName: "field"
        x: 8; y: 8; width: 300
    }
    TextArea {
        objectName: "other-field"
        x: 8; y: 60; width: 300
    }
    ChatEmojiButton {
        objectName: "emoji-button"
        x: 320; y: 8
        editor: field
        onTextEdited: text => scene.heard += "edited " + text + ";"
    }
}
)";

// Borrows the window, the clock and the lookups of the row tests but puts another scene into
// `object`. `show` must not follow `showButton` in one test, because it would take this scene for
// the list and not build its own.
class ChatEmojiButtonUiTest : public ChatMessageRowViewUiTest {
protected:
    void showButton() {
        QQmlComponent component(stage.engine.get());
        component.setData(kEmojiQml, QUrl(QStringLiteral("qrc:/chat-emoji-scene.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        object.reset(component.create());
        ASSERT_TRUE(scene());
        scene()->setParentItem(stage.window->contentItem());
        stage.window->resize(480, 480);
        scene()->setSize(QSizeF(480, 480));
        stage.window->show();
        settle();
    }
    QObject* field() { return anyItem("field"); }
    QQuickItem* button() { return anyItem("emoji-button"); }
    void type(const char* text, int caret) {
        // The text goes in before the caret, since a caret position beyond the end of the current
        // text would not be accepted.
        field()->setProperty("text", QString::fromUtf8(text));
        field()->setProperty("cursorPosition", caret);
    }
};

TEST_F(ChatEmojiButtonUiTest, TheChosenEmojiGoesAtTheCaret) {
    showButton();
    type("ab", 1);
    click(button());
    ASSERT_TRUE(item("chat-emoji-sheet-close"));
    EXPECT_TRUE(item(QString::fromUtf8("chat-emoji-😀")));
    EXPECT_TRUE(item(QString::fromUtf8("chat-emoji-❤️")));
    shoot("emoji-sheet");
    click(item(QString::fromUtf8("chat-emoji-🔥")));
    EXPECT_EQ(field()->property("text").toString(), QString::fromUtf8("a🔥b"));
    // Positions count UTF-16 units and this emoji takes two, so a caret at 1 ends up at 1 + 2 = 3,
    // right behind the emoji.
    EXPECT_EQ(field()->property("cursorPosition").toInt(), 3);
    // Setting the text from the test gave no signal; the choice from the sheet gave exactly one,
    // with the complete new text.
    EXPECT_EQ(heard(), QString::fromUtf8("edited a🔥b;"));
    EXPECT_FALSE(item("chat-emoji-sheet-close")) << "the sheet closed with the choice";
}

TEST_F(ChatEmojiButtonUiTest, NoEmojiLandsWhenTheSheetIsClosedOrTheButtonWasDisabled) {
    showButton();
    type("oi", 2);
    click(button());
    click(item("chat-emoji-sheet-close"));
    EXPECT_FALSE(item("chat-emoji-sheet-close"));
    EXPECT_EQ(field()->property("text").toString(), "oi");
    EXPECT_EQ(heard(), "");

    click(button());
    // Disabled after the sheet is open, so the choice is made in a sheet that was opened
    // legitimately and the state has to be checked again at that moment.
    button()->setProperty("enabled", false);
    click(item(QString::fromUtf8("chat-emoji-👍")));
    EXPECT_EQ(field()->property("text").toString(), "oi") << "the composer was disabled while the sheet was open";
    EXPECT_EQ(heard(), "");

    button()->setProperty("enabled", true);
    click(button());
    QQuickItem* other = anyItem("other-field");
    // The editor changes while the sheet is open. The emoji goes neither to the new field nor to
    // the old one, because the choice was begun for a field that the button no longer serves.
    button()->setProperty("editor", QVariant::fromValue(other));
    click(item(QString::fromUtf8("chat-emoji-👍")));
    EXPECT_EQ(other->property("text").toString(), "") << "the button now serves another field";
    EXPECT_EQ(field()->property("text").toString(), "oi");
    EXPECT_EQ(heard(), "");

    // Puts the first field back, so the route is the one condition left that can hold the emoji
    // back.
    button()->setProperty("editor", QVariant::fromValue(static_cast<QQuickItem*>(anyItem("field"))));
    button()->setProperty("onCurrentRoute", false);
    click(button());
    // `click` fails on a missing target, so the emoji is known to be on show. The unchanged text
    // then means that the choice was dropped.
    click(item(QString::fromUtf8("chat-emoji-👍")));
    EXPECT_EQ(field()->property("text").toString(), "oi") << "the chat is no longer the current page";
}

const char* kEmptyQml = R"(
import QtQuick
import Trivalo.Conversations

ChatBackdrop {
    id: backdrop
    property bool group: false
    ChatEmptyState {
        anchors.fill: parent
        group: backdrop.group
    }
}
)";

// Builds its own scene and changes it step by step: first a direct chat with the theme's
// wallpaper, then another wallpaper, then a group, and last another language and look. Each step
// keeps what the earlier ones set.
TEST_F(ChatMessageRowViewUiTest, AnEmptyChatInvitesAGroupToItsFirstMessage) {
    QQmlComponent component(stage.engine.get());
    component.setData(kEmptyQml, QUrl(QStringLiteral("qrc:/chat-empty-scene.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    object.reset(component.create());
    ASSERT_TRUE(scene());
    scene()->setParentItem(stage.window->contentItem());
    stage.window->resize(420, 520);
    scene()->setSize(QSizeF(420, 520));
    stage.window->show();
    settle();
    EXPECT_EQ(textOf("chat-empty-state-title"), "Nenhuma mensagem ainda");
    // The invitation to write belongs to groups, so a direct chat shows the title alone.
    EXPECT_FALSE(item("chat-empty-state-subtitle"));
    QQuickItem* wallpaper = item("chat-backdrop-wallpaper");
    ASSERT_TRUE(wallpaper);
    EXPECT_EQ(wallpaper->property("style").toString(), "theme") << "nobody signed in: the theme's own style";
    EXPECT_EQ(wallpaper->size(), QSizeF(420, 520)) << "the wallpaper fills the whole chat";
    shoot("empty-direct");
    // The wallpaper item found earlier is asked again, so the new style has to reach the existing
    // item and not a replacement.
    object->setProperty("wallpaperStyle", QStringLiteral("dunes"));
    settle();
    EXPECT_EQ(wallpaper->property("style").toString(), "dunes");
    object->setProperty("group", true);
    settle();
    EXPECT_EQ(textOf("chat-empty-state-subtitle"), "Envie a primeira mensagem para começar a conversa.");
    shoot("empty-group");
    ::trivalo::testing::InterfaceLanguage english(true);
    // Language and look both change after the scene is built, so the texts have to be renewed in
    // place. The group setting still holds, which is why the subtitle is expected too.
    stage.look(TrivaloUiLayout::neon, true);
    settle();
    EXPECT_EQ(textOf("chat-empty-state-title"), "No messages yet");
    EXPECT_EQ(textOf("chat-empty-state-subtitle"), "Send the first message to start the conversation.");
    shoot("empty-group-neon-en");
}

}  // namespace
}  // namespace trivalo::conversations
