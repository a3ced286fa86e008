/*
 * Turns presses, keys and dialog answers into either an immediate recording or a choice that runs
 * as a coroutine through the options dialog, the dictation dialog and, if that answers without
 * text, the system's voice typing. A choice carries a guard with the generation and draft it began
 * with, tested again after its waits so that a late answer has no effect. dismiss() raises the
 * generation and answers the pending dialogs, which lets a suspended flow end. The page must
 * report draft and offer changes through inputsChanged() and field focus through
 * fieldFocusChanged().
 */
#include "features/conversations/presentation/chat/voice_compose/voice_compose_action.h"

#include "core/async/scheduler.h"
#include "core/localization/assistant_strings.h"
#include "core/platform/channel_exceptions.h"
#include "core/platform/method_channel.h"

namespace trivalo::conversations {

namespace {

const QString voiceTypingChannel = QStringLiteral("trivalo/voice_typing");

// The callback holds its own copy of the completer; completing that copy answers the future
// awaited here.
QCoro::Task<void> nextFrame(const QObject* context) {
    async::Completer<void> frame;
    async::scheduleFrameCallback(context, [frame]() mutable { frame.complete(); });
    co_await frame.future();
}

}  // namespace

VoiceComposeAction::VoiceComposeAction(VoiceComposeTarget& target, Services services, QObject* parent)
    : QObject(parent), _target(target), _services(std::move(services)) {
    _shown = shown();
}

// Answers a flow still waiting on a dialog, so it can end instead of staying suspended.
VoiceComposeAction::~VoiceComposeAction() { dismiss(); }

bool VoiceComposeAction::shown() const { return _target.recordingOffered() && _target.draft().trimmed().isEmpty(); }

bool VoiceComposeAction::available() const { return shown(); }

// The null test must come first, as the rest reads through the action. A choice begun at
// generation 3 fails here once dismiss() has made it 4, even if the draft is the same.
bool VoiceComposeAction::ChoiceGuard::current() const {
    return action != nullptr && action->_generation == generation && action->_target.draft() == draft &&
           action->available();
}

void VoiceComposeAction::inputsChanged() {
    const bool now = shown();
    if (now != _shown) {
        _shown = now;
        emit shownChanged();
    }
    // Without a dialog the generation stays as it is; a flow already past its dialogs is stopped
    // by its guard's draft comparison.
    if (_dialog == Dialog::None) return;
    // A draft edit, or the loss of the offer, ends the choice that opened the dialog.
    if ((_notedDraft && _target.draft() != *_notedDraft) || !available()) dismiss();
}

void VoiceComposeAction::pressed() {
    // Reset first, or an earlier long press would make the next tap count as held.
    _longPressed = false;
    if (!available()) return;
    _pressTimer = _services.clock->createTimer(longPress, [this] {
        _longPressed = true;
        choose();
    });
}

void VoiceComposeAction::released() {
    // Read before the timer goes. A release after 400 ms finds it active and records; after 1000
    // ms it has fired and opened the options, so the release does nothing.
    const bool tap = _pressTimer != nullptr && _pressTimer->isActive() && !_longPressed;
    _pressTimer.reset();
    if (tap) record();
}

// With the timer gone, a release that still follows is no tap.
void VoiceComposeAction::pressCancelled() { _pressTimer.reset(); }

void VoiceComposeAction::secondaryClicked() { choose(); }

bool VoiceComposeAction::keyPressed(int key, int modifiers) {
    // Enter on the number pad carries the keypad modifier, which must not count as a held key. A
    // matching key returns true even if record() or choose() then declines.
    const int pressedModifiers = modifiers & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && pressedModifiers == Qt::NoModifier) {
        record();
        return true;
    }
    if ((key == Qt::Key_F10 && pressedModifiers == Qt::ShiftModifier) || key == Qt::Key_Menu) {
        choose();
        return true;
    }
    return false;
}

void VoiceComposeAction::setFocusHighlight(bool shown) {
    if (_focusHighlight == shown) return;
    _focusHighlight = shown;
    emit focusHighlightChanged();
}

// Refused while a choice is under way, so a take cannot start behind an open dialog.
void VoiceComposeAction::record() {
    if (_choosing || !available()) return;
    _target.record();
}

void VoiceComposeAction::choose() {
    if (_choosing || !available()) return;
    // Set before the call, because a QCoro task runs at once up to its first wait. The returned
    // task is dropped and the flow continues without an owner.
    _choosing = true;
    _notedDraft = _target.draft();
    chooseFlow(ChoiceGuard{this, _generation, *_notedDraft});
}

QCoro::Task<void> VoiceComposeAction::chooseFlow(ChoiceGuard guard) {
    // Whatever way the flow ends, choosing is possible again.
    struct Done {
        QPointer<VoiceComposeAction> action;
        ~Done() {
            if (action == nullptr) return;
            action->_choosing = false;
            action->_notedDraft.reset();
        }
    } done{guard.action};

    // The completer must exist before the dialog shows, since answerOptions() ignores an answer
    // without one.
    async::Future<std::optional<Choice>> options = guard.action->_options.emplace().future();
    guard.action->showDialog(Dialog::Options);
    const std::optional<Choice> choice = co_await options;
    if (!choice || !guard.current()) co_return;
    VoiceComposeAction* self = guard.action;
    if (*choice == Choice::record) {
        // Without a press pad to arm, the same choice becomes a hands-free take.
        if (!self->_target.arm()) self->_target.record();
        co_return;
    }

    std::shared_ptr<dictation::VoiceDictation> service = self->_services.dictation ? self->_services.dictation() : nullptr;
    if (service == nullptr) co_return;
    const bool english = self->_services.usesEnglish && self->_services.usesEnglish();
    auto dialog = std::make_unique<VoiceDictationDialogModel>(
        std::move(service), english ? QStringLiteral("en-US") : QStringLiteral("pt-BR"),
        english ? QStringLiteral("en") : QStringLiteral("pt"), self->_services.lifecycle,
        self->_services.platformIsWindows);
    // Taken before the dialog's ownership moves to the action, which leaves `dialog` null.
    async::Future<std::optional<dictation::DictationResult>> answer = dialog->result();
    self->showDialog(Dialog::Dictation, std::move(dialog));
    const std::optional<dictation::DictationResult> result = co_await answer;
    // Hidden before the guard is tested, so a choice that is no longer current does not leave its
    // dialog open.
    if (guard.action != nullptr && guard.action->_dialog == Dialog::Dictation) guard.action->showDialog(Dialog::None);
    if (!result || !guard.current()) co_return;
    self = guard.action;
    if (!result->text) {
        // The noted draft is blank but may hold spaces: two spaces put the caret at 2, after them.
        co_await openVoiceTyping(guard, static_cast<int>(guard.draft.size()));
        co_return;
    }
    const QString text = result->text->trimmed();
    if (text.isEmpty()) co_return;
    self->_target.applyDictation(text);
    self->_target.focusField();
}

// A missing lifecycle counts as being in the foreground.
bool VoiceComposeAction::canContinueVoiceTyping(const ChoiceGuard& guard) {
    if (!guard.current()) return false;
    const auto& lifecycle = guard.action->_services.lifecycle;
    return lifecycle == nullptr || lifecycle->state() == platform::AppLifecycleState::resumed;
}

QCoro::Task<void> VoiceComposeAction::openVoiceTyping(ChoiceGuard guard, int caret) {
    if (!canContinueVoiceTyping(guard)) co_return;
    guard.action->_target.focusField();
    // The focus request shows its effect in `_fieldFocused` only after a frame, and the draft or
    // foreground may have changed by then, hence the second test.
    co_await nextFrame(guard.action);
    if (!canContinueVoiceTyping(guard)) co_return;
    VoiceComposeTarget& target = guard.action->_target;
    platform::BinaryMessenger* host = guard.action->_services.host;
    bool started = false;
    if (guard.action->_fieldFocused && host != nullptr) {
        target.placeCaret(caret);
        const platform::MethodChannel channel(voiceTypingChannel, *host);
        try {
            // Only a boolean true counts as started. A platform error or a missing plugin leaves
            // `started` false and leads to the shortcut notice.
            started = co_await channel.invokeMethod(QStringLiteral("start")) == platform::EncodableValue(true);
        } catch (const platform::PlatformException&) {
        } catch (const platform::MissingPluginException&) {
        }
    }
    if (started || !canContinueVoiceTyping(guard)) co_return;
    const bool english = guard.action->_services.usesEnglish && guard.action->_services.usesEnglish();
    guard.action->_target.showNotice(
        localization::AssistantStrings(english ? QStringLiteral("en") : QStringLiteral("pt")).windowsVoiceTypingShortcut());
}

void VoiceComposeAction::answerOptions(std::optional<Choice> choice) {
    if (_dialog != Dialog::Options || !_options) return;
    // Copied, cleared and hidden before completing: the resumed flow may show the dictation
    // dialog, which a later showDialog(None) would close again. A second answer finds no completer
    // and is ignored.
    async::Completer<std::optional<Choice>> options = *_options;
    _options.reset();
    showDialog(Dialog::None);
    options.complete(choice);
}

void VoiceComposeAction::dismissOptions() { answerOptions(std::nullopt); }

void VoiceComposeAction::showDialog(Dialog dialog, std::unique_ptr<VoiceDictationDialogModel> model) {
    std::unique_ptr<VoiceDictationDialogModel> leaving = std::move(_dictationDialog);
    _dictationDialog = std::move(model);
    _dialog = dialog;
    // Emitted once both fields are set, so a reader never sees the new dialog kind with the old
    // model.
    emit dialogChanged();
    // The view may still be reading the leaving dialog during this turn.
    if (leaving != nullptr) leaving.release()->deleteLater();
}

void VoiceComposeAction::dismiss() {
    // Raised before anything completes, so that a flow resumed below finds its guard out of date.
    ++_generation;
    if (_options) {
        async::Completer<std::optional<Choice>> options = *_options;
        _options.reset();
        options.complete(std::nullopt);
    }
    if (_dictationDialog != nullptr) _dictationDialog->dismiss();
    if (_dialog != Dialog::None) showDialog(Dialog::None);
}

}  // namespace trivalo::conversations
