#pragma once

#include "core/async/clock.h"
#include "core/models/property_changes.h"
#include "core/state/subscription.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}
namespace trivalo::conversations {
class MediaGalleryIssue;
}

namespace trivalo::settings {

// The switch "Salvar na pasta Imagens": on while a switch-on time is stored under the signed-in
// user's received-media key. Switching on stores the current time, switching off removes it; a
// refused write changes nothing and shows a notice. Its description is the last failed automatic
// save, or what the switch does. It can be changed only once the time has been read, while a key
// exists and no change runs, and it is drawn only where a media gallery (Pictures) exists.
class SaveReceivedMediaTileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings pages")
    Q_PROPERTY(bool shown READ shown CONSTANT)
    Q_PROPERTY(bool checked READ checked NOTIFY changed)
    Q_PROPERTY(bool interactive READ interactive NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)

public:
    // `notify` shows a failure's notice.
    SaveReceivedMediaTileModel(bool supportsMediaGallery, async::Clock& clock,
                               std::function<void(const QString&)> notify, QObject* parent = nullptr);
    ~SaveReceivedMediaTileModel() override;

    // The open session's scope, or none (signed out): the switch follows its key and time.
    void setSession(state::ProviderContainer* session);

    bool shown() const { return _supported; }
    bool checked() const { return _enabledSince.has_value(); }
    bool interactive() const { return _supported && _session && _key && _loaded && !_changing; }
    QString title() const;
    QString description() const;

    // Turns saving on or off; ignored while the switch cannot be changed.
    Q_INVOKABLE void toggle(bool on);

    static QString failureNotice();
    static QString storeFailure();

signals:
    void changed();

private:
    void leave();
    void readTime();
    static QCoro::Task<void> awaitTime(QPointer<SaveReceivedMediaTileModel> self, std::uint64_t generation);

    bool _supported = false;
    async::Clock& _clock;
    std::function<void(const QString&)> _notify;
    state::ProviderContainer* _session = nullptr;
    std::optional<QString> _key;
    std::shared_ptr<conversations::MediaGalleryIssue> _issue;
    QMetaObject::Connection _issueChanges;
    state::Subscription _timeFollowing;
    std::optional<std::int64_t> _enabledSince;
    bool _loaded = false;
    bool _changing = false;
    std::uint64_t _generation = 0;
};

}  // namespace trivalo::settings
