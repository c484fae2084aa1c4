# Embeds a file into a target as a byte array generated at build time:
#   sondo_embed_file(<target> <file> <function>)
# defines `std::span<const std::uint8_t> sondo::embedded::<function>()`.
set(SONDO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(sondo_embed_file target file function)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${function}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${output} -DFUNCTION=${function}
            -P ${SONDO_EMBED_SCRIPT}
    DEPENDS ${file} ${SONDO_EMBED_SCRIPT}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
