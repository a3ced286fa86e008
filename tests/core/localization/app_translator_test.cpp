/*
 * Checks the translation table on its own first and then through a running QML engine. The first
 * test asks the translator directly, where an empty answer makes Qt fall back to the source text.
 * The second test flips the process-wide language switch and reads one live QML object after each
 * flip, along with plain C++ lookups and the change signal. That switch is shared state: the test
 * needs it in Portuguese at the start and puts it back at the end.
 */
#include "core/localization/app_translator.h"
#include "core/localization/ui_language.h"

#include "support/qml_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <memory>

namespace trivalo::localization {
namespace {

TEST(AppTranslatorTest, TheTableGivesTheEnglishOfAnExactPortugueseTextInAnyContext) {
    const AppTranslator translator;
    const struct {
        const char* context;
        const char* portuguese;
        const char* english;  // empty: Qt keeps the Portuguese text
    } cases[] = {
        {"LoginPage", "Conversas", "Chats"},
        {"", "Conversas", "Chats"},
        {"trivalo", "Digite o código enviado para %1.", "Enter the code sent to %1."},
        {"CodeForm", "conversas", ""},               // case counts
        {"CodeForm", "Conversas ", ""},              // so do spaces
        {"CodeForm", "Texto sem tradução", ""},      // no entry
        {"RenewalStrip", " segundos", " seconds"},  // the leading space is part of the key
    };
    for (const auto& c : cases) {
        // A null QString equals an empty one in Qt, so the rows with no English accept either kind
        // of empty answer.
        EXPECT_EQ(translator.translate(c.context, c.portuguese), QString::fromUtf8(c.english)) << c.portuguese;
    }
    EXPECT_FALSE(translator.isEmpty());
}

TEST(UiLanguageTest, ASwitchRetranslatesWatchedEnginesAndTellsTheViewModels) {
    testing::QmlWarningGuard qmlWarnings;
    UiLanguage& language = UiLanguage::instance();
    ASSERT_FALSE(language.english());
    int changes = 0;
    QObject context;
    // The lambda writes to the local counter; `context` is declared after it and so dies first,
    // which drops the connection to the singleton in time.
    QObject::connect(&language, &UiLanguage::changed, &context, [&] { ++changes; });
    QQmlEngine engine;
    testing::prepareQmlEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property string title: qsTr("Conversas")
            property string untranslated: qsTr("Texto sem tradução")
        })", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto gone = std::make_unique<QQmlEngine>();
    language.watch(gone.get());
    gone.reset();  // a watched engine may go first

    language.setEnglish(true);
    // The object is not created again: its qsTr binding has to be evaluated anew for the title to
    // change.
    EXPECT_EQ(object->property("title"), "Chats");
    EXPECT_EQ(object->property("untranslated"), "Texto sem tradução");
    EXPECT_EQ(translate(QStringLiteral("Conversas")), "Chats");
    EXPECT_EQ(UiPhrase(QStringLiteral("Use um telefone com o DDI %1."), {QStringLiteral("+1")}).text(),
              "Use a phone number with country code +1.");
    language.setEnglish(true);  // no change: nothing announced
    EXPECT_EQ(changes, 1);

    // Besides checking the way back, this leaves the singleton as the assertion at the top of the
    // test needs it.
    language.setEnglish(false);
    EXPECT_EQ(object->property("title"), "Conversas");
    EXPECT_EQ(translate(QStringLiteral("Conversas")), "Conversas");
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace trivalo::localization
