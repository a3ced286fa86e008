/*
 * Checks the lookup that turns Portuguese interface text into English. The Portuguese text is
 * itself the key: uiLabel returns the table's English for an English locale and otherwise hands
 * the key back, while englishFor asks the table directly and returns an optional. ptEn instead
 * picks one of two texts given by the caller. A null locale counts as Portuguese throughout.
 */
#include "core/localization/app_strings.h"

#include <gtest/gtest.h>

namespace trivalo::localization {
namespace {

const AppCopyLocale kEnglish{QLocale(QLocale::English)};
// The region must not matter: this locale has to give the same English texts as kEnglish.
const AppCopyLocale kBritish{QLocale(QLocale::English, QLocale::UnitedKingdom)};
const AppCopyLocale kPortuguese{QLocale(QLocale::Portuguese, QLocale::Brazil)};

struct LookupCase {
    const char* portuguese;
    const char* english;  // what an English view shows
};

TEST(AppStringsTest, EnglishViewsShowTheTableEntryOrThePortugueseText) {
    // Keys that differ only in case can each have an entry, as the two spellings for "My profile"
    // do. A trailing space counts as well: "Meu " is translated to "My ", but "Meu" has no entry
    // and comes back unchanged.
    const LookupCase cases[] = {
        {"Conversas", "Chats"},
        {"Entrar", "Sign in"},
        {"Atualizações", "Updates"},
        {"Excluir", "Delete"},
        {"Apagar", "Delete"},
        {"Meu Perfil", "My profile"},
        {"Meu perfil", "My profile"},
        {"Meu ", "My "},
        {"Mensagem...", "Message…"},
        {"1 h", "1 hr"},
        {"15 minutos", "15 minutes"},
        {"Limpar histórico desta conversa", "Clear this chat’s history"},
        {"Novidades da versão", "What’s new"},
        {"Este grupo já não está disponível.", "This group is no longer available."},
        {"Tentar novamente", "Try again"},
        {"Sessão alterada.", "The session changed."},
        // No entry: Portuguese in both languages.
        {"Texto que o programa não mostra", "Texto que o programa não mostra"},
        // Exact match only: case, trailing space and the ellipsis form all count.
        {"conversas", "conversas"},
        {"Conversas ", "Conversas "},
        {"Meu", "Meu"},
        {"Mensagem…", "Mensagem…"},
        {"", ""},
    };
    for (const LookupCase& c : cases) {
        // The literals hold accented characters and typographic signs, so they are decoded
        // explicitly as UTF-8 before the exact comparison.
        const QString portuguese = QString::fromUtf8(c.portuguese);
        EXPECT_EQ(AppStrings::uiLabel(&kEnglish, portuguese), QString::fromUtf8(c.english)) << c.portuguese;
        EXPECT_EQ(AppStrings::uiLabel(&kBritish, portuguese), QString::fromUtf8(c.english)) << c.portuguese;
        EXPECT_EQ(AppStrings::uiLabel(&kPortuguese, portuguese), portuguese) << c.portuguese;
        // Without a locale the key comes back unchanged even when the table has an entry for it.
        EXPECT_EQ(AppStrings::uiLabel(nullptr, portuguese), portuguese) << c.portuguese;
    }
}

TEST(AppStringsTest, LanguageOfTheScopeDecides) {
    EXPECT_TRUE(AppStrings::usesEnglish(&kEnglish));
    EXPECT_TRUE(AppStrings::usesEnglish(&kBritish));
    EXPECT_FALSE(AppStrings::usesEnglish(&kPortuguese));
    EXPECT_FALSE(AppStrings::usesEnglish(nullptr));  // outside the app's scope

    EXPECT_EQ(AppStrings::ptEn(&kEnglish, "Rascunho", "Draft"), "Draft");
    EXPECT_EQ(AppStrings::ptEn(&kPortuguese, "Rascunho", "Draft"), "Rascunho");
    EXPECT_EQ(AppStrings::ptEn(nullptr, "Rascunho", "Draft"), "Rascunho");
}

// A truncated or mangled copy of the table must fail here: the exact count (no two keys the
// same), the first and last listed texts, and entries whose form is easy to damage.
TEST(AppStringsTest, TableHoldsEveryEntry) {
    // This number has to change together with the table whenever an entry is added or removed.
    EXPECT_EQ(AppStrings::tableSize(), 1452u);
    // Keys such as "Acoes em lote" are written without accents and must stay that way here to
    // match the table.
    const LookupCase samples[] = {
        {"1 contato excluído", "1 contact excluded"},
        {"Não foi possível enviar o ponto. Confira a conexão e tente novamente.",
         "Could not send the location. Check your connection and try again."},
        {"Não foi possível enviar o contato. Confira a conexão e tente novamente.",
         "Could not send the contact. Check your connection and try again."},
        {"Informe uma latitude entre −90 e 90 e uma longitude entre −180 e 180.",
         "Enter a latitude between −90 and 90 and a longitude between −180 and 180."},
        {"Escolher saída de áudio — arraste para mover o painel", "Choose audio output — drag to move the panel"},
        {"Acoes em lote", "Bulk actions"},
        {"Cancelar selecao", "Cancel selection"},
        {"Confirmação: MISMATCH", "Confirmation: MISMATCH"},
        {"Nome A–Z", "Name A–Z"},
        {"D4 · saída de áudio (debug)", "D4 · audio output (debug)"},
        {"Locais © colaboradores do OpenStreetMap", "Places © OpenStreetMap contributors"},
        {"Escreva uma resposta de até 1.000 caracteres.", "Write a reply of up to 1,000 characters."},
        {"A criar grupo", "Creating group"},
        {"Interações", "Interactions"},
        {"Recolher chamada", "Minimize call"},
        {"Obrigado por voltar! Seu ícone voltou ao normal.", "Thanks for coming back! Your icon is back to normal."},
        {"Consultar qualidades novamente", "Check available qualities again"},
    };
    for (const LookupCase& c : samples) {
        // englishFor returns an optional, so a missing entry compares unequal here, whereas
        // uiLabel would hide the gap by returning the Portuguese text.
        EXPECT_EQ(AppStrings::englishFor(QString::fromUtf8(c.portuguese)), QString::fromUtf8(c.english))
            << c.portuguese;
    }

    // The licence page's attribution spans three lines and names two web addresses.
    const QString attribution = QStringLiteral(
        "Imagens de mapa: © colaboradores do OpenStreetMap\n"
        "https://www.openstreetmap.org/copyright\n"
        "Licença ODbL: https://opendatacommons.org/licenses/odbl/");
    std::optional<QString> english = AppStrings::englishFor(attribution);
    // Ends the test when the entry is missing, because the lines below dereference the optional.
    ASSERT_TRUE(english.has_value());
    // Three lines hold two line breaks, so the translation must keep the layout as well as both
    // addresses.
    EXPECT_EQ(english->count('\n'), 2);
    EXPECT_EQ(english->count(QStringLiteral("https://")), 2);
}

}  // namespace
}  // namespace trivalo::localization
