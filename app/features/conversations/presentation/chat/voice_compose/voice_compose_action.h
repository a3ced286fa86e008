#pragma once

#include "features/conversations/presentation/chat/voice_compose/voice_compose_target.h"
#include "features/conversations/presentation/chat/voice_compose/voice_dictation_dialog_model.h"

#include "core/async/clock.h"
#include "core/platform/binary_messenger.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace trivalo::conversations {

// The microphone of the composer bar, in place of the send button while the draft is blank and
// recording is offered. A tap, Enter or Space records hands-free at once; a one-second press, a
// right click, Shift+F10 or the context-menu key open the microphone options (a voice message
// with the press pad, or dictation into the draft). Every dialog it opens belongs to one choice:
// editing the draft, losing the offer or a new choice dismisses it, and a late answer of a
// dismissed dialog changes nothing.
class VoiceComposeAction final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat page")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool focusHighlight READ focusHighlight NOTIFY focusHighlightChanged)
    Q_PROPERTY(Dialog dialog READ dialog NOTIFY dialogChanged)
    Q_PROPERTY(trivalo::conversations::VoiceDictationDialogModel* dictation READ dictation NOTIFY dialogChanged)

public:
    static constexpr std::chrono::milliseconds longPress{1000};

    enum class Dialog { None, Options, Dictation };
    Q_ENUM(Dialog)
    enum class Choice { record, dictate };

    struct Services {
        async::Clock* clock = nullptr;
        std::function<std::shared_ptr<dictation::VoiceDictation>()> dictation;
        std::shared_ptr<platform::AppLifecycle> lifecycle;
        // The host's voice-typing channel; none where the host has none.
        platform::BinaryMessenger* host = nullptr;
        // The UI's language: English, or Portuguese otherwise.
        std::function<bool()> usesEnglish;
        // The desktop has local dictation that may be unavailable and a system voice typing to
        // fall back on.
        bool platformIsWindows = false;
    };

    VoiceComposeAction(VoiceComposeTarget& target, Services services, QObject* parent = nullptr);
    ~VoiceComposeAction() override;

    // The microphone stands instead of the send button.
    bool shown() const;
    bool focusHighlight() const { return _focusHighlight; }
    Dialog dialog() const { return _dialog; }
    VoiceDictationDialogModel* dictation() const { return _dictationDialog.get(); }
    bool choosing() const { return _choosing; }

    // The page's side: the draft or the offer changed.
    void inputsChanged();

    // Pointer and keys of the button.
    Q_INVOKABLE void pressed();
    Q_INVOKABLE void released();
    Q_INVOKABLE void pressCancelled();
    Q_INVOKABLE void secondaryClicked();
    // True when the key was the button's.
    Q_INVOKABLE bool keyPressed(int key, int modifiers);
    Q_INVOKABLE void setFocusHighlight(bool shown);
    // The message field took or lost the keyboard focus.
    Q_INVOKABLE void fieldFocusChanged(bool focused) { _fieldFocused = focused; }

    // What a screen reader's press and long press do.
    Q_INVOKABLE void activate() { record(); }
    Q_INVOKABLE void showOptions() { choose(); }

    // The options dialog's answers.
    Q_INVOKABLE void chooseRecord() { answerOptions(Choice::record); }
    Q_INVOKABLE void chooseDictate() { answerOptions(Choice::dictate); }
    Q_INVOKABLE void dismissOptions();

signals:
    void shownChanged();
    void focusHighlightChanged();
    void dialogChanged();

private:
    // One choice's "still current?": the action lives, no dismissal came since, the draft is the
    // one noted and voice is still offered.
    struct ChoiceGuard {
        QPointer<VoiceComposeAction> action;
        uint64_t generation = 0;
        QString draft;
        bool current() const;
    };

    bool available() const;
    void record();
    void choose();
    static QCoro::Task<void> chooseFlow(ChoiceGuard guard);
    static QCoro::Task<void> openVoiceTyping(ChoiceGuard guard, int caret);
    static bool canContinueVoiceTyping(const ChoiceGuard& guard);
    void answerOptions(std::optional<Choice> choice);
    void showDialog(Dialog dialog, std::unique_ptr<VoiceDictationDialogModel> model = nullptr);
    void dismiss();

    VoiceComposeTarget& _target;
    Services _services;
    std::unique_ptr<async::Timer> _pressTimer;
    bool _longPressed = false;
    bool _focusHighlight = false;
    bool _fieldFocused = false;
    bool _choosing = false;
    bool _shown = false;
    uint64_t _generation = 0;
    std::optional<QString> _notedDraft;
    Dialog _dialog = Dialog::None;
    std::optional<async::Completer<std::optional<Choice>>> _options;
    std::unique_ptr<VoiceDictationDialogModel> _dictationDialog;
};

}  // namespace trivalo::conversations
