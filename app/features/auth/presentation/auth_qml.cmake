# The sign-in pages' views (the device-link screen has its own resource).
qt_add_resources(trivalo_app "trivalo_auth_qml"
  PREFIX "/qt/qml/Trivalo/Auth"
  BASE ${CMAKE_CURRENT_LIST_DIR}/qml
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/qml/LoginPage.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/ConfiguredLoginPage.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/LegacyLoginPage.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/CodeForm.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/SignInField.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/PhoneField.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/AvatarFileDialog.qml
    ${CMAKE_CURRENT_LIST_DIR}/qml/PublicLoginDemo.qml
)
