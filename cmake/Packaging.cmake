# Install rules and the Debian packages (scripts/package runs CPack on a build made for them):
#   quillet         the game, its content, a desktop entry and an icon
#   quillet-server  quillet-roomd, quillet-backendd and quillet-roomctl, their systemd units
#                   (running as the `quillet` system user), /etc/quillet/*.conf and the backend's
#                   seed content; data under /var/lib/quillet
set(quillet_packaging ${PROJECT_SOURCE_DIR}/packaging)

if(TARGET quillet)
  install(TARGETS quillet RUNTIME DESTINATION bin COMPONENT game)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/ DESTINATION share/quillet/content COMPONENT game
  PATTERN README.md EXCLUDE)
install(FILES ${quillet_packaging}/quillet.desktop DESTINATION share/applications COMPONENT game)
install(FILES ${quillet_packaging}/quillet.png DESTINATION share/icons/hicolor/256x256/apps
  COMPONENT game)

foreach(server quillet-roomd quillet-backendd quillet-roomctl)
  if(TARGET ${server})
    install(TARGETS ${server} RUNTIME DESTINATION bin COMPONENT server)
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/content/backend/ DESTINATION share/quillet-server/backend
  COMPONENT server PATTERN README.md EXCLUDE)
install(FILES ${quillet_packaging}/quillet-roomd.service ${quillet_packaging}/quillet-backendd.service
  DESTINATION /lib/systemd/system COMPONENT server)
# Absolute, so they land in /etc whatever the prefix. backendd.conf names the store and
# roomd.conf may name the fleet's directory (URLs that may hold a password): readable by root
# and the quillet group only (the group is set when the package is configured).
install(FILES ${quillet_packaging}/roomd.conf DESTINATION /etc/quillet COMPONENT server
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
install(FILES ${quillet_packaging}/backendd.conf DESTINATION /etc/quillet COMPONENT server
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillet)
set(CPACK_PACKAGE_VENDOR "Quillet")
set(CPACK_PACKAGE_CONTACT "Quillet maintainers <maintainers@quillet.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME quillet)
set(CPACK_DEBIAN_GAME_DESCRIPTION "Arena action game for up to eight players\n Online matches of up to eight heroes, bots in the free places, three modes, and a\n lobby with heroes, boxes, coins and rankings.")
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-noto-cjk")
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME quillet-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "Quillet room server and backend\n quillet-roomd (the realtime room server), quillet-backendd (accounts, economy and\n rankings over HTTP) and the quillet-roomctl probe, with systemd units.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
  ${quillet_packaging}/server/conffiles ${quillet_packaging}/server/postinst
  ${quillet_packaging}/server/prerm ${quillet_packaging}/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
