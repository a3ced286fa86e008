#pragma once

#include "quorvel/video_renderer.h"

#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

// Types of the binding that the views name in this module.
namespace trivalo::quorvel::qml_types {

struct RTCVideoRendererType {
    Q_GADGET
    QML_FOREIGN(trivalo::quorvel::RTCVideoRenderer)
    QML_NAMED_ELEMENT(RTCVideoRenderer)
    QML_UNCREATABLE("made and disposed by the video's owner")
};

struct RTCVideoValueType {
    Q_GADGET
    QML_FOREIGN(trivalo::quorvel::RTCVideoValue)
    QML_VALUE_TYPE(rtcVideoValue)
};

}  // namespace trivalo::quorvel::qml_types
