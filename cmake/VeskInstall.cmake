# `cmake --install <build> --prefix <prefix>` lays the client out as a desktop
# application:
#   bin/vesk                       the runner
#   lib/libvesk-app.so ...         its libraries (the QML module, the views,
#                                  brand assets and translation tables are
#                                  compiled into libvesk-app.so's resources)
#   etc/vesk.conf                  the deployment settings, when a file is given
#   share/applications/vesk.desktop       handles x-scheme-handler/vesk
#   share/systemd/user/vesk-background.service  the headless background refresh
#   share/systemd/user/vesk-background.timer    starts it every 30 minutes
#   share/icons/hicolor/64x64/apps/vesk.png
# The libraries go to <prefix>/lib whatever the platform's habit: the runner
# finds them, and the tunnel core library, at ../lib beside its folder.
set(VESK_INSTALL_SETTINGS "" CACHE FILEPATH
  "Deployment settings file installed as etc/vesk.conf (the real values are supplied at packaging time)")

install(TARGETS vesk RUNTIME DESTINATION bin)
install(TARGETS vesk-app vesk-platform vesk-phonenumbers LIBRARY DESTINATION lib)
if(VESK_INSTALL_SETTINGS)
  install(FILES ${VESK_INSTALL_SETTINGS} DESTINATION etc RENAME vesk.conf)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/assets/images/alias/marvet/app_icon.png
  DESTINATION share/icons/hicolor/64x64/apps RENAME vesk.png)

# The desktop entry and the background service name the runner by its
# absolute path under the prefix given at install time (which may differ from
# the configured one), so a link handler registered from a private prefix
# starts that client. The user units lie in share/systemd/user, where the
# user's service manager looks under ~/.local, /usr/local and /usr.
install(CODE "
  set(VESK_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/bin/vesk\")
  configure_file(\"${PROJECT_SOURCE_DIR}/runner/desktop/vesk.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/install-staging/vesk.desktop\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install-staging/vesk.desktop\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/applications\")
  configure_file(\"${PROJECT_SOURCE_DIR}/runner/desktop/vesk-background.service.in\"
                 \"${CMAKE_BINARY_DIR}/install-staging/vesk-background.service\" @ONLY)
  file(INSTALL \"${CMAKE_BINARY_DIR}/install-staging/vesk-background.service\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/share/systemd/user\")
")
install(FILES ${PROJECT_SOURCE_DIR}/runner/desktop/vesk-background.timer DESTINATION share/systemd/user)
