# The packaged effect sounds are made at build time from tools/sounds/effects.txt
# with sox, never committed: one mono 16-bit 44.1 kHz wave file per line, embedded
# in `target` as :/assets/audio/<name>.wav. `-R` keeps noise repeatable, `-D` turns
# dither off, so a rebuild gives the same bytes.
function(zbk_add_effect_sounds target)
  find_program(ZBK_SOX sox)
  if(NOT ZBK_SOX)
    message(FATAL_ERROR "sox was not found: the effect sounds are made with it. Install the Debian package "
                        "\"sox\" (scripts/setup.sh does).")
  endif()
  set(list_file ${CMAKE_SOURCE_DIR}/tools/sounds/effects.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} lines)
  set(out_dir ${CMAKE_BINARY_DIR}/effect_sounds)
  set(outputs)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([a-z0-9_]+)[ \t]+(.+)$")
      message(FATAL_ERROR "tools/sounds/effects.txt: cannot read the line \"${line}\"")
    endif()
    set(name ${CMAKE_MATCH_1})
    separate_arguments(effects UNIX_COMMAND "${CMAKE_MATCH_2}")
    set(wav ${out_dir}/assets/audio/${name}.wav)
    add_custom_command(OUTPUT ${wav}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}/assets/audio
      COMMAND ${ZBK_SOX} -R -D -V1 -n -r 44100 -b 16 -c 1 ${wav} ${effects}
      DEPENDS ${list_file}
      COMMENT "Effect sound ${name}.wav"
      VERBATIM)
    list(APPEND outputs ${wav})
  endforeach()
  set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
  add_custom_target(zbk_effect_sounds DEPENDS ${outputs})
  qt_add_resources(${target} "zbk_effect_sounds" PREFIX "/" BASE ${out_dir} FILES ${outputs})
  add_dependencies(${target} zbk_effect_sounds)
endfunction()

# The announcer's voice lines are made at build time from tools/sounds/voice_lines.json, never
# committed: espeak-ng speaks each line with the file's voice and oggenc encodes it (a fixed stream
# serial, so a rebuild gives the same bytes), embedded in `target` as
# :/assets/voice/<event in lower case>_<n>.ogg.
function(zbk_add_voice_lines target)
  find_program(ZBK_ESPEAK espeak-ng)
  find_program(ZBK_OGGENC oggenc)
  if(NOT ZBK_ESPEAK OR NOT ZBK_OGGENC)
    message(FATAL_ERROR "espeak-ng and oggenc were not found: the announcer's lines are made with them. Install "
                        "the Debian packages \"espeak-ng\" and \"vorbis-tools\" (scripts/setup.sh does).")
  endif()
  set(list_file ${CMAKE_SOURCE_DIR}/tools/sounds/voice_lines.json)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(READ ${list_file} doc)
  string(JSON voice GET "${doc}" voice)
  string(JSON event_count LENGTH "${doc}" events)
  set(out_dir ${CMAKE_BINARY_DIR}/voice_lines)
  set(outputs)
  math(EXPR last_event "${event_count} - 1")
  foreach(e RANGE ${last_event})
    string(JSON event MEMBER "${doc}" events ${e})
    if(NOT event MATCHES "^[A-Z0-9_]+$")
      message(FATAL_ERROR "tools/sounds/voice_lines.json: \"${event}\" is not an announcer event name")
    endif()
    string(TOLOWER ${event} stem)
    string(JSON line_count LENGTH "${doc}" events ${event})
    math(EXPR last_line "${line_count} - 1")
    foreach(l RANGE ${last_line})
      string(JSON text GET "${doc}" events ${event} ${l})
      math(EXPR n "${l} + 1")
      set(wav ${out_dir}/spoken/${stem}_${n}.wav)
      set(ogg ${out_dir}/assets/voice/${stem}_${n}.ogg)
      add_custom_command(OUTPUT ${ogg}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}/spoken ${out_dir}/assets/voice
        COMMAND ${ZBK_ESPEAK} -v ${voice} -w ${wav} ${text}
        COMMAND ${ZBK_OGGENC} -Q --serial 1 -o ${ogg} ${wav}
        DEPENDS ${list_file}
        COMMENT "Voice line ${stem}_${n}.ogg"
        VERBATIM)
      list(APPEND outputs ${ogg})
    endforeach()
  endforeach()
  set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
  add_custom_target(zbk_voice_lines DEPENDS ${outputs})
  qt_add_resources(${target} "zbk_voice_lines" PREFIX "/" BASE ${out_dir} FILES ${outputs})
  add_dependencies(${target} zbk_voice_lines)
endfunction()
