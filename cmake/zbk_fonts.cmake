# The client's fonts, built into ${ZBK_ASSETS_BUILD_DIR}/fonts: the two text faces converted from the npm
# packages scripts/setup.sh installs (third_party/fonts/node_modules), and the colour emoji face copied from
# Debian's fonts-noto-color-emoji. Nothing is downloaded here.
set(ZBK_ASSETS_BUILD_DIR ${CMAKE_BINARY_DIR}/assets)
set(ZBK_FONT_MODULES ${CMAKE_SOURCE_DIR}/third_party/fonts/node_modules)
set(ZBK_FONT_SOURCES
  ${ZBK_FONT_MODULES}/@fontsource/lilita-one/files/lilita-one-latin-400-normal.woff2
  ${ZBK_FONT_MODULES}/@fontsource-variable/baloo-2/files/baloo-2-latin-wght-normal.woff2)
foreach(f IN LISTS ZBK_FONT_SOURCES)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "The text fonts are not installed (${f} is missing): run scripts/setup.sh")
  endif()
endforeach()

# Debian's fontTools lives with Debian's interpreter, which a user's own python3 may hide.
find_program(ZBK_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ZBK_FONT_PYTHON)
  find_program(ZBK_FONT_PYTHON NAMES python3)
endif()
if(ZBK_FONT_PYTHON)
  execute_process(COMMAND ${ZBK_FONT_PYTHON} -c "import fontTools.varLib.instancer, brotli"
    RESULT_VARIABLE ZBK_FONT_TOOLS_RC OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT ZBK_FONT_PYTHON OR NOT ZBK_FONT_TOOLS_RC EQUAL 0)
  message(FATAL_ERROR "fontTools with brotli (python3-fonttools, python3-brotli) is missing: run scripts/setup.sh")
endif()

set(ZBK_FONT_OUT ${ZBK_ASSETS_BUILD_DIR}/fonts)
set(ZBK_FONT_FILES
  ${ZBK_FONT_OUT}/LilitaOne-Regular.ttf ${ZBK_FONT_OUT}/Baloo2.ttf
  ${ZBK_FONT_OUT}/Baloo2-560.ttf ${ZBK_FONT_OUT}/Baloo2-800.ttf
  ${ZBK_FONT_OUT}/LilitaOne-Regular.LICENSE.txt ${ZBK_FONT_OUT}/Baloo2.LICENSE.txt)
add_custom_command(OUTPUT ${ZBK_FONT_FILES}
  COMMAND ${ZBK_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/build_fonts.py ${ZBK_FONT_MODULES} ${ZBK_FONT_OUT}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/build_fonts.py ${ZBK_FONT_SOURCES}
  COMMENT "Building the text fonts"
  VERBATIM)

set(ZBK_EMOJI_SOURCE /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf)
if(EXISTS ${ZBK_EMOJI_SOURCE})
  add_custom_command(OUTPUT ${ZBK_FONT_OUT}/NotoColorEmoji.ttf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZBK_FONT_OUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${ZBK_EMOJI_SOURCE} ${ZBK_FONT_OUT}/NotoColorEmoji.ttf
    DEPENDS ${ZBK_EMOJI_SOURCE}
    COMMENT "Copying the emoji font"
    VERBATIM)
  list(APPEND ZBK_FONT_FILES ${ZBK_FONT_OUT}/NotoColorEmoji.ttf)
else()
  # The client then starts with an empty emoji face (scripts/setup.sh installs fonts-noto-color-emoji).
  message(WARNING "${ZBK_EMOJI_SOURCE} is missing: this build packages no emoji font")
endif()
add_custom_target(zbk_fonts ALL DEPENDS ${ZBK_FONT_FILES})
