add_executable(lumenook_artist ArtistApp.cpp MainWindow.cpp Main.cpp)
set_target_properties(lumenook_artist PROPERTIES OUTPUT_NAME "Lumenook Artist")
target_include_directories(lumenook_artist PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(lumenook_artist PRIVATE lumenook_session lumenook_ui juce_shared lumenook_warnings)
