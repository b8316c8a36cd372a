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
