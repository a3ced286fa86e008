import QtQuick

// The signed-in user's own profile.
Item {
    id: page
    objectName: "profile-page"
}
