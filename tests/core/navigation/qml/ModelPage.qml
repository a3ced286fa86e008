import QtQuick

// A page that reads its model in a binding, as every screen does: a model deleted while the page
// still shows (during its exit transition, say) turns into a TypeError here.
Rectangle {
    required property QtObject model
    objectName: "model-page-" + model.objectName
    color: "#202830"
}
