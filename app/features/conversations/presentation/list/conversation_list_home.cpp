/*
 * Keeps the values the home pushes down to the conversation list and passes the list's requests
 * back up as signals. Each setter stores the new value before it emits, so a slot that reads the
 * property already finds it, and setting an equal value emits nothing. The request methods store
 * nothing and only emit: without a connection to their signals they have no effect, and a request
 * made before the home connects is not repeated later.
 */
#include "features/conversations/presentation/list/conversation_list_home.h"

namespace trivalo::conversations {

ConversationListHome::ConversationListHome(QObject* parent) : QObject(parent) {}

ConversationListHome::~ConversationListHome() = default;

std::optional<QString> ConversationListHome::activeConversation() const {
    if (_activeConversationId.isEmpty()) return std::nullopt;
    return _activeConversationId;
}

void ConversationListHome::setSplitView(bool splitView) {
    if (splitView == _splitView) return;
    _splitView = splitView;
    emit splitViewChanged();
}

void ConversationListHome::setActiveConversationId(const QString& conversationId) {
    if (conversationId == _activeConversationId) return;
    _activeConversationId = conversationId;
    emit activeConversationIdChanged();
}

void ConversationListHome::setReadOnly(bool readOnly) {
    if (readOnly == _readOnly) return;
    _readOnly = readOnly;
    emit readOnlyChanged();
}

void ConversationListHome::setAssistantSelected(bool selected) {
    if (selected == _assistantSelected) return;
    _assistantSelected = selected;
    emit assistantSelectedChanged();
}

void ConversationListHome::setShowStatusStrip(bool show) {
    if (show == _showStatusStrip) return;
    _showStatusStrip = show;
    emit showStatusStripChanged();
}

void ConversationListHome::openConversation(const ConversationSummary& summary) { emit conversationOpenRequested(summary); }

void ConversationListHome::openAssistant() { emit assistantRequested(); }

void ConversationListHome::reportUnread(bool complete, std::int64_t count) { emit unreadReported(complete, count); }

}  // namespace trivalo::conversations
