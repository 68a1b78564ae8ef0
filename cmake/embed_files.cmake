# sorvik_embed_files(TARGET <lib> FUNCTION <name> DIR <folder> [PATTERN <glob>] [DEPENDS <targets...>]
#                    [CONFIGURE])
#
# Compiles every file below DIR into <lib> as a table keyed by its path from DIR ("/index.html"),
# reachable through `std::span<const sorvik::EmbeddedFile> sorvik::embedded::<name>()`. The folder
# (or only the files matching PATTERN directly in DIR) is read at build time, so a folder that another target fills during the build works too. The
# bytes go in through the assembler's .incbin (no giant C arrays to compile); the generated source
# names each file's hash, so changed content is rebuilt and an unchanged folder is not.
#
# CONFIGURE embeds a copy of the folder, made when CMake runs, in which every @NAME@ is the value of
# that build setting (config/settings.cmake), so a file names a setting instead of repeating it.
set(_sorvik_embed_script "${CMAKE_CURRENT_LIST_DIR}/embed_files_generate.cmake")

function(sorvik_embed_files)
    cmake_parse_arguments(EMB "CONFIGURE" "TARGET;FUNCTION;DIR;PATTERN" "DEPENDS" ${ARGN})
    if(EMB_CONFIGURE)
        set(copy "${CMAKE_CURRENT_BINARY_DIR}/configured/${EMB_FUNCTION}")
        # Afresh each time, so that a file gone from the folder is gone from the copy too.
        file(REMOVE_RECURSE "${copy}")
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${EMB_DIR}"
             "${EMB_DIR}/*")
        foreach(rel IN LISTS sources)
            configure_file("${EMB_DIR}/${rel}" "${copy}/${rel}" @ONLY)
        endforeach()
        set(EMB_DIR "${copy}")
    endif()
    set(cpp "${CMAKE_CURRENT_BINARY_DIR}/embedded/${EMB_FUNCTION}.cpp")
    if(WIN32)
        set(section ".section .rdata,\\\"dr\\\"")
    else()
        set(section ".section .rodata")
    endif()
    add_custom_target(${EMB_FUNCTION}_embed
        COMMAND ${CMAKE_COMMAND} -D "DIR=${EMB_DIR}" -D "NAME=${EMB_FUNCTION}" -D "CPP=${cpp}"
                -D "PATTERN=${EMB_PATTERN}"
                -D "SECTION=${section}" -P "${_sorvik_embed_script}"
        BYPRODUCTS "${cpp}"
        COMMENT "Embedding ${EMB_DIR}"
        VERBATIM)
    if(EMB_DEPENDS)
        add_dependencies(${EMB_FUNCTION}_embed ${EMB_DEPENDS})
    endif()
    target_sources(${EMB_TARGET} PRIVATE "${cpp}")
    add_dependencies(${EMB_TARGET} ${EMB_FUNCTION}_embed)
endfunction()
