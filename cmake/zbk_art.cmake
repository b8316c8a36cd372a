# The training set-up's pictures are drawn at build time by tools/art/mode_art.cpp
# (QPainter on a QImage, no display needed), never committed, and embedded in
# `target` as :/assets/art/modes/<name>.png.
function(zbk_add_mode_art target)
  add_executable(zbk_mode_art ${CMAKE_SOURCE_DIR}/tools/art/mode_art.cpp)
  target_link_libraries(zbk_mode_art PRIVATE Qt6::Gui)
  set(out_dir ${CMAKE_BINARY_DIR}/mode_art)
  set(outputs ${out_dir}/assets/art/modes/mode_friends.png ${out_dir}/assets/art/modes/mode_training_ai.png)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen $<TARGET_FILE:zbk_mode_art>
            ${out_dir}/assets/art/modes
    DEPENDS zbk_mode_art
    COMMENT "Training set-up pictures"
    VERBATIM)
  set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
  add_custom_target(zbk_mode_art_files DEPENDS ${outputs})
  qt_add_resources(${target} "zbk_mode_art" PREFIX "/" BASE ${out_dir} FILES ${outputs})
  add_dependencies(${target} zbk_mode_art_files)
endfunction()

# The built-in profile frames listed in config/native_catalog.json are drawn at build time by
# tools/art/frame_art.cpp, never committed, and embedded in `target` as :/assets/frames/<id>.png.
function(zbk_add_frame_art target)
  set(catalog ${CMAKE_SOURCE_DIR}/config/native_catalog.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${catalog})
  file(READ ${catalog} doc)
  string(JSON count LENGTH "${doc}" PROFILE_FRAME)
  if(count EQUAL 0)
    return()
  endif()
  add_executable(zbk_frame_art ${CMAKE_SOURCE_DIR}/tools/art/frame_art.cpp)
  target_link_libraries(zbk_frame_art PRIVATE Qt6::Gui)
  set(out_dir ${CMAKE_BINARY_DIR}/frame_art)
  set(ids)
  set(outputs)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON id GET "${doc}" PROFILE_FRAME ${i} id)
    if(NOT id MATCHES "^[a-z0-9_]+$")
      message(FATAL_ERROR "config/native_catalog.json: the frame id \"${id}\" is not lower-case letters, digits and _")
    endif()
    list(APPEND ids ${id})
    list(APPEND outputs ${out_dir}/assets/frames/${id}.png)
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen $<TARGET_FILE:zbk_frame_art>
            ${out_dir}/assets/frames ${ids}
    DEPENDS zbk_frame_art ${catalog}
    COMMENT "Built-in profile frames"
    VERBATIM)
  set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
  add_custom_target(zbk_frame_art_files DEPENDS ${outputs})
  qt_add_resources(${target} "zbk_frame_art" PREFIX "/" BASE ${out_dir} FILES ${outputs})
  add_dependencies(${target} zbk_frame_art_files)
endfunction()
