/*
 * Keeps a save button's look in step with the kind's controller and turns a press into at most one
 * notice. The look is not stored: a read asks the controller for the state of this attachment, and
 * its stateChanged is passed on as changed. A press runs a coroutine that awaits the Save function
 * given at construction, translates the text it returns and emits snackBar. Photo and video share
 * this path and differ in their texts, providers and Member type.
 */
#include "features/conversations/presentation/chat/attachments/media_save_buttons.h"

#include "core/async/completer.h"
#include "core/localization/ui_language.h"
#include "core/state/provider_container.h"
#include "features/conversations/application/attachments/media_export_providers.h"

#include <QPointer>

namespace trivalo::conversations {

MediaSaveButton::MediaSaveButton(Texts texts, Inputs inputs, QObject* parent)
    : QObject(parent), _texts(std::move(texts)), _inputs(std::move(inputs)) {
    if (_inputs.controller) {
        _following = connect(_inputs.controller.data(), &state::ControllerBase::stateChanged, this,
                             &MediaSaveButton::changed);
        // A controller that goes with its session takes the button's look with it.
        connect(_inputs.controller.data(), &QObject::destroyed, this, &MediaSaveButton::changed);
    }
}

MediaSaveButton::~MediaSaveButton() = default;

// The state is looked up by attachment id on each call, so two buttons over the same controller
// and attachment show the same status. Once the controller is gone, the QPointer is null and a
// default state is returned.
MediaExportState MediaSaveButton::entry() const {
    return _inputs.controller ? _inputs.controller->stateFor(_inputs.attachment.id) : MediaExportState{};
}

QString MediaSaveButton::toolTip() const {
    return localization::translate(saving() ? _texts.toolTipSaving : saved() ? _texts.toolTipSaved : _texts.toolTipIdle);
}

QString MediaSaveButton::accessibleName() const {
    return localization::translate(saving() ? _texts.labelSaving : saved() ? _texts.labelSaved : _texts.labelIdle);
}

namespace {

// The parameters are taken by value because a coroutine keeps them in its own frame. The save can
// outlast the button, and a reference to the button's members would then dangle.
QCoro::Task<void> pressed(QPointer<MediaSaveButton> button, MediaSaveButton::Save save, Attachment attachment) {
    const std::optional<QString> text = co_await save(std::move(attachment));
    // Only a button still on screen shows what came of its press.
    if (text && button) {
        emit button->snackBar(localization::translate(*text));
    }
}

}  // namespace

void MediaSaveButton::press() {
    // shown() also proves that the controller is still there. The saving() test drops a press
    // while this attachment is being saved, and calling an empty std::function would throw
    // std::bad_function_call.
    if (!shown() || saving() || !_inputs.save) {
        return;
    }
    async::toFuture(pressed(QPointer<MediaSaveButton>(this), _inputs.save, _inputs.attachment));
}

namespace {

// Maps the controller's answer to a text, or to none for silence. Member::Exception is the one
// exception type turned into a notice; others pass on to pressed().
template <class Member>
QCoro::Task<std::optional<QString>> saveWith(QPointer<MediaExportController<Member>> controller,
                                             MediaSaveButton::Texts texts, Attachment attachment) {
    using Result = typename Member::Result;
    if (!controller) {
        co_return std::nullopt;
    }
    try {
        // The controller is used only before the suspension. The cases below need just the texts,
        // so no second null test follows the await.
        switch (co_await controller->save(std::move(attachment))) {
        case Result::saved:
            co_return texts.savedNotice;
        case Result::unsupported:
            co_return texts.unsupportedNotice;
        case Result::unavailable:
            co_return Member::texts().unavailable;
        // This label is a constant of the kind, so two kinds can name different Result values
        // here. It must differ from the other labels, or the switch does not compile.
        case Member::invalid:
            co_return Member::texts().invalid;
        case Result::discarded:
            co_return std::nullopt;
        }
    } catch (const typename Member::Exception& error) {
        co_return error.message();
    }
    co_return std::nullopt;
}

}  // namespace

// This template is defined in the .cpp, so a button of a new kind has to be built here too, or
// needs an explicit instantiation.
template <class Member>
MediaSaveButton::Save MediaSaveButton::saveThrough(QPointer<MediaExportController<Member>> controller, Texts texts) {
    // The lambda is not a coroutine itself. saveWith() takes its own copies of controller and
    // texts, so a suspended save does not depend on captures that die with the std::function.
    return [controller, texts](Attachment attachment) { return saveWith<Member>(controller, texts, std::move(attachment)); };
}

// ---- the two kinds offered on the desktop ------------------------------------------------------

namespace {

// Signed out (no session scope), a button draws nothing.
template <class Button, class Controller>
std::unique_ptr<Button> buttonFromScope(Attachment attachment, state::ProviderContainer* session,
                                        const state::Provider<bool>& offered,
                                        const state::ControllerProvider<Controller>& controller, QObject* parent) {
    if (!session) {
        return std::make_unique<Button>(std::move(attachment), false, false, nullptr, parent);
    }
    // The offered flag is read once and passed as a plain bool, so a later change of that provider
    // does not reach a button already made. The controller ends up in a QPointer and is not owned
    // by the button.
    return std::make_unique<Button>(std::move(attachment), session->read(offered), true,
                                    &session->read(controller.controller), parent);
}

}  // namespace

// Designated initializers must keep the field order of Texts. With attachment id 42 the key
// becomes save-image-to-gallery-42. The saving and idle tooltips are equal here, so only the
// accessibility label tells those two apart.
MediaSaveButton::Texts SaveImageToGalleryButton::texts() {
    return {.keyPrefix = QStringLiteral("save-image-to-gallery-"),
            .toolTipSaving = QStringLiteral("Salvar na galeria"),
            .toolTipSaved = QStringLiteral("Guardada na galeria"),
            .toolTipIdle = QStringLiteral("Salvar na galeria"),
            .labelSaving = QStringLiteral("A guardar imagem na galeria"),
            .labelSaved = QStringLiteral("Imagem guardada na galeria"),
            .labelIdle = QStringLiteral("Salvar imagem na galeria"),
            .savedNotice = QStringLiteral("Imagem guardada na galeria."),
            .unsupportedNotice = QStringLiteral("Guardar na galeria não está disponível neste dispositivo.")};
}

// texts() is static, so it can be called before the base is constructed: once for the labels and
// once for the copy that the save closure carries.
SaveImageToGalleryButton::SaveImageToGalleryButton(Attachment attachment, bool offered, bool signedIn,
                                                   QPointer<ImageGalleryExportController> controller, QObject* parent)
    : MediaSaveButton(texts(),
                      Inputs{std::move(attachment), offered, signedIn, controller.data(),
                             saveThrough<ImageGalleryMember>(controller, texts())},
                      parent) {}

std::unique_ptr<SaveImageToGalleryButton> SaveImageToGalleryButton::fromScope(Attachment attachment,
                                                                              state::ProviderContainer* session,
                                                                              QObject* parent) {
    return buttonFromScope<SaveImageToGalleryButton>(std::move(attachment), session, imageGalleryPlatformSupportedProvider,
                                                     imageGalleryExportControllerProvider, parent);
}

MediaSaveButton::Texts SaveVideoToGalleryButton::texts() {
    return {.keyPrefix = QStringLiteral("save-video-to-gallery-"),
            .toolTipSaving = QStringLiteral("Salvando…"),
            .toolTipSaved = QStringLiteral("Salvo na galeria"),
            .toolTipIdle = QStringLiteral("Salvar na galeria"),
            .labelSaving = QStringLiteral("Salvando vídeo na galeria"),
            .labelSaved = QStringLiteral("Vídeo salvo na galeria"),
            .labelIdle = QStringLiteral("Salvar vídeo na galeria"),
            .savedNotice = QStringLiteral("Vídeo salvo na galeria."),
            .unsupportedNotice = QStringLiteral("Salvar na galeria não está disponível neste dispositivo.")};
}

SaveVideoToGalleryButton::SaveVideoToGalleryButton(Attachment attachment, bool offered, bool signedIn,
                                                   QPointer<VideoGalleryExportController> controller, QObject* parent)
    : MediaSaveButton(texts(),
                      Inputs{std::move(attachment), offered, signedIn, controller.data(),
                             saveThrough<VideoGalleryMember>(controller, texts())},
                      parent) {}

// A null session gives a hidden button, not a null pointer.
std::unique_ptr<SaveVideoToGalleryButton> SaveVideoToGalleryButton::fromScope(Attachment attachment,
                                                                              state::ProviderContainer* session,
                                                                              QObject* parent) {
    return buttonFromScope<SaveVideoToGalleryButton>(std::move(attachment), session, videoGalleryPlatformSupportedProvider,
                                                     videoGalleryExportControllerProvider, parent);
}

}  // namespace trivalo::conversations
