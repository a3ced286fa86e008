# The options sheet of a stream video: fit or fill, mute and the quality choice.
list(APPEND _media_ui_qml shared/media/presentation/options/qml/VideoOptionsSheet.qml)
