#pragma once

#include "features/conversations/domain/conversation_summary.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace trivalo::conversations {

// What the home tells the list page and what the list asks of the home. The home owns one and
// keeps its inputs current; the page reads them and calls the requests, which reach the home as
// signals. This keeps the list free of the home's layer: the home links the list, never the
// other way round.
class ConversationListHome : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the home hands the list its own")
    // The list sits beside the open chat (the home is wide).
    Q_PROPERTY(bool splitView READ splitView NOTIFY splitViewChanged)
    // The conversation open in the home ("" for none); its row is highlighted.
    Q_PROPERTY(QString activeConversationId READ activeConversationId NOTIFY activeConversationIdChanged)
    // The home runs without a signed-in session: the list only shows, it changes nothing.
    Q_PROPERTY(bool readOnly READ readOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(bool assistantSelected READ assistantSelected NOTIFY assistantSelectedChanged)
    Q_PROPERTY(bool showStatusStrip READ showStatusStrip NOTIFY showStatusStripChanged)

public:
    explicit ConversationListHome(QObject* parent = nullptr);
    ~ConversationListHome() override;

    bool splitView() const { return _splitView; }
    QString activeConversationId() const { return _activeConversationId; }
    // The same as an optional: none for "".
    std::optional<QString> activeConversation() const;
    bool readOnly() const { return _readOnly; }
    bool assistantSelected() const { return _assistantSelected; }
    bool showStatusStrip() const { return _showStatusStrip; }

    // The home's side: each setter announces only a real change.
    void setSplitView(bool splitView);
    void setActiveConversationId(const QString& conversationId);
    void setReadOnly(bool readOnly);
    void setAssistantSelected(bool selected);
    void setShowStatusStrip(bool show);

    // The list's side.
    void openConversation(const ConversationSummary& summary);
    Q_INVOKABLE void openAssistant();
    void reportUnread(bool complete, std::int64_t count);

signals:
    void splitViewChanged();
    void activeConversationIdChanged();
    void readOnlyChanged();
    void assistantSelectedChanged();
    void showStatusStripChanged();

    // Requests the home carries out.
    void conversationOpenRequested(const trivalo::conversations::ConversationSummary& summary);
    void assistantRequested();
    void unreadReported(bool complete, qint64 count);

private:
    bool _splitView = false;
    QString _activeConversationId;
    bool _readOnly = false;
    bool _assistantSelected = false;
    bool _showStatusStrip = false;
};

}  // namespace trivalo::conversations
