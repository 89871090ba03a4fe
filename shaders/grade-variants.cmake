# Variants of grade.frag without the parts a clip does not use; GradeEffect.qml
# picks one. Software rasterisers (llvmpipe) run every branch of a shader, so
# switched-off code still costs there; these leave it out.
# "grade.frag.qsb" (baked with the other shaders) has every part;
# "grade-<parts>.frag.qsb" has only the parts named: c colour stages, l LUT,
# k curves, p privacy regions; "grade-base.frag.qsb" none of them. The LUT and
# the curves are colour stages, so l and k come only with c.
foreach(parts base c cl ck clk p cp clp ckp)
  set(defines "")
  foreach(part c:COLOUR l:LUT k:CURVES p:PRIVACY)
    string(REPLACE ":" ";" pair ${part})
    list(GET pair 0 letter)
    list(GET pair 1 name)
    string(FIND ${parts} ${letter} found)
    if(parts STREQUAL "base" OR found LESS 0)
      list(APPEND defines STUDIO_GRADE_NO_${name})
    endif()
  endforeach()
  set(baked shaders/grade-${parts}.frag.qsb)
  qt_add_shaders(studio_shaders studio_grade_${parts}
    PREFIX "/"
    BASE ${PROJECT_SOURCE_DIR}
    QUIET
    DEFINES ${defines}
    FILES ${CMAKE_CURRENT_SOURCE_DIR}/grade.frag
    OUTPUTS ${baked})
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/.qsb/${baked} APPEND DEPENDS ${studio_shader_includes})
endforeach()
