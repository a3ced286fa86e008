#pragma once

#include "engine_embedding.h"

#include <QString>

namespace trivalo::host {

class QtNativeWindow;

// The engine on Qt: the main window's QQuickWindow with the app's root view in it, joined to the
// host by an in-process channel link. The app library is linked in and started at its entry
// point; it reaches the host only through the link's app side.
class QtEngineEmbedding final : public EngineEmbedding {
public:
    QtEngineEmbedding(QtNativeWindow& window, QString contactLinkServerName);

    // The view follows the window's size on its own, so the size is not needed here.
    std::unique_ptr<EngineViewController> createViewController(int width, int height,
                                                               const EngineProject& project) override;

private:
    QtNativeWindow& _window;
    QString _contactLinkServerName;
};

}  // namespace trivalo::host
