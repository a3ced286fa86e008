/*
 * Pins the texts a user reads about an outbox message, in Portuguese and in English, and the
 * lookup by wire form that QML uses. The first test goes from the state enum to the label and the
 * title; the second goes from a plain string to two separate sets of keys.
 */
#include "features/conversations/presentation/chat/outbox/local_outbox_texts.h"

#include "support/qml_test_support.h"

#include <gtest/gtest.h>

namespace trivalo::conversations {
namespace {

using history::OutboxState;

std::string u(const QString& text) { return text.toStdString(); }

TEST(LocalOutboxTexts, LabelAndTitlePerStateInBothLanguages) {
    struct Case {
        // No value stands for a record that is gone. It has a title but no label, which its null
        // label marks.
        std::optional<OutboxState> state;
        const char* label;  // under the message
        const char* englishLabel;
        const char* title;  // the sheet's title and the refused cancel's notice
        const char* englishTitle;
    };
    const Case cases[] = {
        {OutboxState::queued, "Aguardando envio", "Waiting to send", "Aguardando envio", "Waiting to send"},
        {OutboxState::dispatched, "Aguardando confirmação", "Waiting for confirmation", "Aguardando confirmação",
         "Waiting for confirmation"},
        {OutboxState::confirmed, "", "", "Mensagem enviada", "Message sent"},
        {OutboxState::failed, "Não foi possível enviar", "Couldn’t send", "Não foi possível enviar", "Couldn’t send"},
        {std::nullopt, nullptr, nullptr, "Mensagem indisponível", "Message unavailable"},
    };
    for (bool english : {false, true}) {
        // Set up before any text is asked for, since the texts depend on the language in force at
        // that moment.
        testing::InterfaceLanguage language(english);
        for (const Case& c : cases) {
            const std::string name = (c.state ? u(history::toWire(*c.state)) : "gone") + (english ? " en" : " pt");
            // The null check also guards *c.state: the row without a label is the one without a
            // state.
            if (c.label) EXPECT_EQ(u(localOutboxStatusLabel(*c.state)), english ? c.englishLabel : c.label) << name;
            EXPECT_EQ(u(localOutboxStateTitle(c.state)), english ? c.englishTitle : c.title) << name;
        }
    }
}

TEST(LocalOutboxTexts, QmlKeysByWireForm) {
    const LocalOutboxTexts texts;
    struct Case {
        const char* wire;
        const char* outboxLabel;
        const char* statusLabel;
    };
    // "failed" belongs to both sets and reads differently in each. Unknown words give an empty
    // text instead of an error, and "Queued" shows that capitals matter.
    const Case cases[] = {
        {"queued", "Aguardando envio", ""},
        {"dispatched", "Aguardando confirmação", ""},
        {"confirmed", "", ""},
        {"failed", "Não foi possível enviar", "Falha no envio"},
        {"pending", "", "Mensagem pendente"},
        {"sent", "", "Mensagem enviada"},
        {"delivered", "", "Mensagem entregue"},
        {"read", "", "Mensagem lida"},
        {"", "", ""},
        {"Queued", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u(texts.statusLabelKey(QString::fromUtf8(c.wire))), c.outboxLabel) << c.wire;
        EXPECT_EQ(u(texts.messageStatusKey(QString::fromUtf8(c.wire))), c.statusLabel) << c.wire;
    }
}

}  // namespace
}  // namespace trivalo::conversations
