#include "features/conversations/domain/group_conversation_exception.h"

namespace trivalo::conversations {

QString qualifiedName(GroupConversationErrorKind kind) {
    const char* name = "unexpected";
    switch (kind) {
    case GroupConversationErrorKind::network: name = "network"; break;
    case GroupConversationErrorKind::timeout: name = "timeout"; break;
    case GroupConversationErrorKind::authentication: name = "authentication"; break;
    case GroupConversationErrorKind::invalidGroupId: name = "invalidGroupId"; break;
    case GroupConversationErrorKind::invalidInput: name = "invalidInput"; break;
    case GroupConversationErrorKind::invalidResponse: name = "invalidResponse"; break;
    case GroupConversationErrorKind::groupNotFound: name = "groupNotFound"; break;
    case GroupConversationErrorKind::memberNotFound: name = "memberNotFound"; break;
    case GroupConversationErrorKind::ownerRequired: name = "ownerRequired"; break;
    case GroupConversationErrorKind::soleMemberRequired: name = "soleMemberRequired"; break;
    case GroupConversationErrorKind::conflict: name = "conflict"; break;
    case GroupConversationErrorKind::rateLimited: name = "rateLimited"; break;
    case GroupConversationErrorKind::unavailable: name = "unavailable"; break;
    case GroupConversationErrorKind::unexpected: name = "unexpected"; break;
    }
    return QStringLiteral("GroupConversationErrorKind.") + QLatin1String(name);
}

QString defaultMessage(GroupConversationErrorKind kind) {
    switch (kind) {
    case GroupConversationErrorKind::network: return QStringLiteral("Não foi possível conectar ao servidor.");
    case GroupConversationErrorKind::timeout: return QStringLiteral("O pedido demorou demasiado tempo.");
    case GroupConversationErrorKind::authentication: return QStringLiteral("A sessão expirou. Entre novamente.");
    case GroupConversationErrorKind::invalidGroupId: return QStringLiteral("O identificador do grupo é inválido.");
    case GroupConversationErrorKind::invalidInput: return QStringLiteral("Os dados do grupo são inválidos.");
    case GroupConversationErrorKind::invalidResponse:
        return QStringLiteral("O servidor devolveu dados de grupo inválidos.");
    case GroupConversationErrorKind::groupNotFound: return QStringLiteral("Este grupo já não está disponível.");
    case GroupConversationErrorKind::memberNotFound: return QStringLiteral("O membro não está disponível.");
    case GroupConversationErrorKind::ownerRequired: return QStringLiteral("Já não é owner deste grupo.");
    case GroupConversationErrorKind::soleMemberRequired:
        return QStringLiteral("O grupo possui outros membros. Transfira a propriedade antes de sair.");
    case GroupConversationErrorKind::conflict: return QStringLiteral("O grupo foi alterado por outra operação.");
    case GroupConversationErrorKind::rateLimited:
        return QStringLiteral("Muitas tentativas. Tente novamente mais tarde.");
    case GroupConversationErrorKind::unavailable: return group_texts::kGroupsUnavailable;
    case GroupConversationErrorKind::unexpected:
        return QStringLiteral("Não foi possível concluir a operação do grupo.");
    }
    return {};
}

QString GroupConversationException::toString() const {
    return QStringLiteral("GroupConversationException(") + qualifiedName(_kind) + QStringLiteral("): ")
        + message();
}

}  // namespace trivalo::conversations
