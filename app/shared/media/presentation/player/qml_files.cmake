# The stream video: the view screens embed, its picture and controls bar, and its full-screen page.
list(APPEND _media_ui_qml
  shared/media/presentation/player/qml/TrivaloStreamVideo.qml
  shared/media/presentation/player/qml/VideoSurface.qml
  shared/media/presentation/player/qml/VideoControls.qml
  shared/media/presentation/player/qml/VideoFullscreenPage.qml
  shared/media/presentation/player/qml/VideoOptionsRoute.qml)
# The demo page that plays the development backend's seeded videos.
list(APPEND _media_ui_qml shared/media/presentation/player/demo/qml/VideoDemoPage.qml)
