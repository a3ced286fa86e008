#pragma once

#include "core/async/completer.h"
#include "core/models/id_list_model.h"
#include "core/state/subscription.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace trivalo::state {
class ProviderContainer;
}

namespace trivalo::media {

// What a row of the options sheet asks the player for, in the order the rows are offered.
enum class VideoSetting { quality, fit, mute };

// The sheet's answer. `height` is the quality asked for (none: the original) and is only set
// for `quality`.
struct VideoChoice {
    VideoSetting setting = VideoSetting::quality;
    std::optional<int> height;
    friend bool operator==(const VideoChoice&, const VideoChoice&) = default;
};

// One quality the sheet offers: the original (no height) first, then each prepared height.
struct VideoQualityOption {
    std::optional<int> height;
    bool selected = false;
    friend bool operator==(const VideoQualityOption&, const VideoQualityOption&) = default;
};

// The options sheet of a stream video: fit or fill, mute, and the qualities the backend has
// prepared for its media path. It holds the path's quality catalogue open (and so its repolling
// while qualities are being prepared) for as long as it lives; the player opens it, awaits
// `choice()` and acts on the answer. It only reports what was picked.
class VideoOptionsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the video player opens its options sheet")
    Q_PROPERTY(bool fill READ fill CONSTANT)
    Q_PROPERTY(bool muted READ muted CONSTANT)
    // Rows with the roles `optionId`, `height` (0 for the original) and `selected`.
    Q_PROPERTY(trivalo::models::IdListModel* qualities READ qualities CONSTANT)
    // The live-region line: shown while the catalogue loads or qualities are still being
    // prepared.
    Q_PROPERTY(trivalo::media::VideoOptionsModel::Status status READ status NOTIFY statusChanged)
    // The catalogue failed: the sheet offers to ask again.
    Q_PROPERTY(bool retryShown READ retryShown NOTIFY retryShownChanged)
    Q_PROPERTY(bool open READ open NOTIFY openChanged)

public:
    enum class Status { None, Checking, Preparing };
    Q_ENUM(Status)

    // `session` is the signed-in session's container (none when nobody is signed in: the
    // catalogue then fails and the sheet offers only the original). `quality` is the height in
    // use, none for the original. `mediaPath` is the player's path without a quality query.
    VideoOptionsModel(state::ProviderContainer* session, QString mediaPath, std::optional<int> quality, bool fill,
                      bool muted, QObject* parent = nullptr);
    ~VideoOptionsModel() override;

    // Completes once, when the sheet closes: with the row picked, or none when it was dismissed.
    async::Future<std::optional<VideoChoice>> choice() const { return _choice.future(); }

    bool fill() const { return _fill; }
    bool muted() const { return _muted; }
    models::IdListModel* qualities() const { return _qualities.get(); }
    const std::vector<VideoQualityOption>& qualityOptions() const { return _qualities->items(); }
    Status status() const { return _status; }
    bool retryShown() const { return _retryShown; }
    bool open() const { return !_choice.isCompleted(); }

    // The rows: each closes the sheet with its choice. `height` 0 is the original.
    Q_INVOKABLE void chooseFit();
    Q_INVOKABLE void chooseMute();
    Q_INVOKABLE void chooseQuality(int height);
    // Asks the catalogue again; the sheet stays open.
    Q_INVOKABLE void retry();
    // Closes the sheet without a choice.
    Q_INVOKABLE void dismiss();

signals:
    void statusChanged();
    void retryShownChanged();
    void openChanged();

private:
    void show();
    void close(std::optional<VideoChoice> choice);

    state::ProviderContainer* _session;
    QString _mediaPath;
    std::optional<int> _quality;
    bool _fill;
    bool _muted;
    std::unique_ptr<models::IdListModelOf<VideoQualityOption>> _qualities;
    Status _status = Status::Checking;
    bool _retryShown = false;
    async::Completer<std::optional<VideoChoice>> _choice;
    // What the catalogue providers gave last.
    struct Catalogue {
        bool loading = true;
        QList<int> heights;
        bool failed = false;
        bool preparing = false;
    } _catalogue;
    state::Subscription _heights;
    state::Subscription _preparing;
};

}  // namespace trivalo::media
