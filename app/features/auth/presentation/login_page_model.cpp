/*
 * Builds the models behind the signed-out root and holds the demo that can open over them. The
 * constructor makes the e-mail and password page in every case and adds the configured page only
 * for a known platform with the remote services on. Controller state changes and the opening or
 * closing of the demo all end in the same `_changes.publish()` call.
 */
#include "features/auth/presentation/login_page_model.h"

#include "core/diagnostics/first_content_frame.h"
#include "core/localization/ui_language.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/presentation/sign_in_texts.h"
#include "features/profile/data/avatar_file_picker.h"

namespace trivalo::auth {

namespace {

// The start-up probe waits for the form itself, not for the window around it.
void reportContentWhenReady(LoginPageModel& page) {
    if (!diagnostics::FirstContentFrameReport::instance().isEnabled()) return;
    const auto check = [&page] {
        ConfiguredLoginModel* configured = page.configuredPage();
        if (diagnostics::signInContentReady(configured != nullptr, configured ? configured->view() : QString())) {
            diagnostics::FirstContentFrameReport::instance().contentReady(QStringLiteral("sign-in"));
        }
    };
    // Run once directly, since a view that is already ready may send no further viewChanged; the
    // connection below covers one that becomes ready later.
    check();
    if (page.configuredPage()) QObject::connect(page.configuredPage(), &ConfiguredLoginModel::viewChanged, &page, check);
}

}  // namespace

LoginPageModel::LoginPageModel(LoginPageServices services, QObject* parent)
    : QObject(parent), _controller(services.codeForm.controller) {
    // Must come before the configured page is made, because that page receives `codeForm` with the
    // picker already filled in. The page keeps ownership through `_picker`; `codeForm` only gets
    // the pointer.
    if (!services.codeForm.picker) {
        _picker = std::make_unique<profile::PlatformAvatarFilePicker>(std::move(services.files));
        services.codeForm.picker = _picker.get();
    }
    _legacy = new LegacyLoginModel(services.codeForm.controller, services.codeForm.messenger, this);
    const bool knownPlatform = services.loginPlatform &&
                               (*services.loginPlatform == u"windows" || *services.loginPlatform == u"android" ||
                                *services.loginPlatform == u"ios");
    if (knownPlatform && services.useApiServices) {
        _configured = new ConfiguredLoginModel(*services.loginPlatform, services.codeForm,
                                               std::move(services.linkLoginFactory), this);
        connect(_configured, &ConfiguredLoginModel::demoRequested, this, &LoginPageModel::openDemo);
    }
    if (_controller) {
        connect(_controller.data(), &state::ControllerBase::stateChanged, this, [this] { _changes.publish(); });
    }
    _changes.start();
    reportContentWhenReady(*this);
}

QString LoginPageModel::keyStoreNotice() const {
    if (!_controller || !_controller->state().isKeyStoreUnavailable()) return {};
    return localization::translate(sign_in_texts::keyStoreUnavailable);
}

void LoginPageModel::openDemo(const QString& demoCode, bool enterCode) {
    // A request made while a demo is open is dropped, along with its code.
    if (_demo) return;
    _demo = new PublicDemoModel(demoCode, enterCode, this);
    connect(_demo, &PublicDemoModel::closed, this, [this] {
        // Every opening starts afresh, so what the visitor typed is gone once it closes.
        if (_demo) _demo->deleteLater();
        // Cleared now because deleteLater() keeps the object alive until the event loop runs, and
        // openDemo() would refuse a new demo until then.
        _demo = nullptr;
        _changes.publish();
    });
    _changes.publish();
}

}  // namespace trivalo::auth
