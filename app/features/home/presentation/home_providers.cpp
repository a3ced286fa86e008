/*
 * Gives the list page provider its default, an empty URL, reading nothing else.
 */
#include "features/home/presentation/home_providers.h"

namespace trivalo::home {

const state::Provider<QUrl> homeConversationListPageProvider{
    [](state::Ref&) { return QUrl(); }, {.name = QStringLiteral("homeConversationListPage")}};

}  // namespace trivalo::home
