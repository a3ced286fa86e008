/*
 * Guards the English coverage of the interface by scanning the program's own sources and looking
 * the found texts up in the English table. That check depends on the scanner, so it also demands
 * that a sample of known texts was found in known files. Two further tests run the scanner on
 * small sources held in memory, which go through the same function as the real ones, with the path
 * deciding how they are read.
 */
#include "interface_text_scanner.h"

#include "core/localization/app_strings.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>

namespace trivalo::localization {
namespace {

using testing::InterfaceText;
using testing::SourceFile;

// The texts found, in order, as one line a failure can show.
std::string textsOf(const std::vector<SourceFile>& sources) {
    // Order and repeats are kept, so a text found twice shows twice.
    QStringList texts;
    for (const InterfaceText& found : testing::interfaceTexts(sources)) texts.push_back(found.text);
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// A text without an English entry reads in Portuguese in an English interface: every text the
// program hands to the translator must have one, so a text added without its entry fails here.
TEST(InterfaceTextsTest, EveryTextTheProgramShowsHasAnEnglishEntry) {
    // The macro is a string literal set by the build, which joins with "/app". Paths come back
    // relative to the parent of app, which is why the entries below begin with app/.
    const std::vector<SourceFile> sources = testing::readSources(QStringLiteral(TRIVALO_SOURCE_DIR "/app"));
    const std::vector<InterfaceText> texts = testing::interfaceTexts(sources);

    // The scan must see every form a text takes, or a blind scan would pass.
    const struct {
        const char* text;
        const char* file;
    } seen[] = {
        {"Voltar ao início", "app/features/auth/presentation/qml/CodeForm.qml"},            // qsTr
        {"Tentar novamente", "app/features/auth/presentation/configured_login_model.cpp"},  // st::, an alias
        {"Respondendo a", "app/features/conversations/presentation/chat/composer/qml/ReplyComposerBanner.qml"},
        {"Desafixar", "app/features/conversations/presentation/list/conversation_rows.cpp"},  // a condition
        {"Ver contato salvo",
         "app/features/conversations/presentation/chat/cards/chat_contact_card_model.cpp"},                  // tr()
        {"Aguardando envio", "app/features/conversations/presentation/chat/outbox/local_outbox_texts.cpp"},  // marked
        {"Aperto de mãos", "app/features/conversations/domain/chat_emoji_catalogue.cpp"},                    // marked
    };
    for (const auto& expected : seen) {
        const bool found = std::any_of(texts.begin(), texts.end(), [&](const InterfaceText& t) {
            // The colon ends the path, so a line number has to follow and a longer path with the
            // same beginning does not match.
            return t.text == QString::fromUtf8(expected.text) &&
                   t.where.startsWith(QString::fromUtf8(expected.file) + u':');
        });
        EXPECT_TRUE(found) << expected.text << " in " << expected.file;
    }

    QStringList missing;
    QSet<QString> reported;
    for (const InterfaceText& found : texts) {
        // A text used in several places is reported once, at the first place in scan order, so one
        // new entry in the table clears one line of the failure.
        if (AppStrings::englishFor(found.text) || reported.contains(found.text)) continue;
        reported.insert(found.text);
        missing.push_back(found.where + QStringLiteral(": \"") + found.text + u'"');
    }
    // Collecting first and asserting once lists the gaps of a run together.
    EXPECT_TRUE(missing.isEmpty()) << "texts without an English entry in app_strings_table.cpp:\n"
                                   << missing.join(u'\n').toStdString();
}

TEST(InterfaceTextsTest, TheScanReadsTheTextsAsTheCodeWritesThem) {
    // The sources are raw literals, so escapes such as \xc3\xa9 reach the scanner undecoded and
    // its own decoding is tested. The delimiters are needed because some sources contain )"
    // themselves. In the digit separator row, taking the ' of 60'000 for an opening quote would
    // end that literal at the ' before the double quote; the double quote would then open a text,
    // and Pronto would be read as code and lost.
    const struct {
        const char* name;
        const char* path;
        const char* source;
        QStringList texts;
    } cases[] = {
        {"qsTr in both quotes, the context form's second argument",
         "app/View.qml",
         R"src(Label { text: qsTr("Responder"); ToolTip.text: qsTr('Fechar') + qsTranslate("Ctx", "Abrir") })src",
         {"Responder", "Fechar", "Abrir"}},
        {"comments and other literals are not code",
         "app/View.qml",
         R"src(// qsTr("Comentado")
            /* qsTr("Também") */ Label { text: "qsTr(\"Dentro\")"; title: qsTr("Fora") })src",
         {"Fora"}},
        {"JavaScript escapes",
         "app/View.qml",
         R"src(Label { text: qsTr("A carregar\u2026 \x41") })src",
         {QStringLiteral("A carregar… A")}},
        {"C++ calls, adjacent literals, both sides of a condition and escapes",
         "app/model.cpp",
         R"src(QString a() { return translate(QStringLiteral("Olá, "
                                                                "mundo")); }
            QString b() { return tr(on ? "Ligar" : "Desligar"); }
            QString c() { return QCoreApplication::translate("Contexto", "Sair \"já\" \xc3\xa9"); })src",
         {"Olá, mundo", "Ligar", "Desligar", QStringLiteral("Sair \"já\" é")}},
        {"a digit separator or a character literal does not open a text",
         "app/model.cpp",
         R"src(const int period = 60'000; char quote = '"'; QString d() { return translate(QStringLiteral("Pronto")); })src",
         {"Pronto"}},
        {"a raw literal is not a call",
         "app/model.cpp",
         R"xx(const char* json = R"js({"tr(": "translate(\"x\")"})js"; QString e() { return tr("Depois"); })xx",
         {"Depois"}},
        {"marked texts translated elsewhere",
         "app/catalogue.cpp",
         R"src(entry(0x1F600, QT_TR_NOOP("Sorriso")); const char* k = QT_TRANSLATE_NOOP("Lista", "Você");)src",
         {"Sorriso", "Você"}},
        {"a text given by value is not read",
         "app/model.cpp",
         R"src(QString f(QString key) { return translate(key); })src",
         {}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, as the loop runs the rows within one test.
        SCOPED_TRACE(c.name);
        // Each row is scanned alone, and the ending of its path picks QML or C++ reading. A row
        // without texts expects an empty string.
        EXPECT_EQ(textsOf({{QString::fromLatin1(c.path), QString::fromUtf8(c.source)}}),
                  c.texts.join(QStringLiteral(" | ")).toStdString());
    }
}

// A named constant is read where it is defined: qualified by its namespace (or class, or an
// alias of it), or unqualified in its own file and the header or source beside it.
TEST(InterfaceTextsTest, NamedConstantsAreReadWhereTheyAreDefined) {
    // st::tryAgain goes through the alias to sign_in_texts, so "Outro" from the other namespace
    // does not appear. In b, back and thanks both count as the two sides of a condition, while
    // busy matches no constant. FormModel::title is qualified and so is found from form_page.cpp
    // as well. The expected order follows this list of files and then the calls within a file.
    const std::vector<SourceFile> sources = {
        {QStringLiteral("app/auth/sign_in_texts.h"), QStringLiteral(R"src(
            namespace trivalo::auth::sign_in_texts {
            inline const QString tryAgain = QStringLiteral("Tentar novamente");
            inline constexpr const char* back = "Voltar";
            }
            namespace other { inline const QString tryAgain = QStringLiteral("Outro"); })src")},
        {QStringLiteral("app/auth/form_model.cpp"), QStringLiteral(R"src(
            namespace st = sign_in_texts;
            namespace { const char* const thanks = "Obrigado"; }
            QString a() { return translate(st::tryAgain); }
            QString b() { return translate(busy ? sign_in_texts::back : thanks); }
            QString c() { return translate(_texts.tryAgain); }
            QString d() { return translate(code == u"+55" ? st::back : thanks); })src")},
        {QStringLiteral("app/auth/form_model.h"), QStringLiteral(R"src(
            class FormModel { static constexpr const char* title = "Formulário"; };)src")},
        {QStringLiteral("app/auth/form_page.cpp"), QStringLiteral(R"src(
            QString d() { return tr(FormModel::title); }
            QString e() { return translate(thanks); })src")},
    };
    // Not the "+55" compared with, nor the member `_texts.tryAgain`, nor another file's `thanks`.
    EXPECT_EQ(textsOf(sources), "Tentar novamente | Voltar | Obrigado | Voltar | Obrigado | Formulário");
}

}  // namespace
}  // namespace trivalo::localization
