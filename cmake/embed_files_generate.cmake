# Build-time half of sorvik_embed_files: lists DIR and writes CPP, touching it only when its text
# changes so that an unchanged folder rebuilds nothing.
if(PATTERN)
    file(GLOB files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/${PATTERN}")
else()
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIR}" "${DIR}/*")
endif()
list(SORT files)

set(asm "")
set(decls "")
set(rows "")
set(index 0)
foreach(rel IN LISTS files)
    file(SHA256 "${DIR}/${rel}" hash)
    set(sym "sorvik_embed_${NAME}_${index}")
    string(APPEND asm "    // ${rel} ${hash}\n"
        "    \".balign 16\\n.globl ${sym}_begin\\n${sym}_begin:\\n\"\n"
        "    \".incbin \\\"${DIR}/${rel}\\\"\\n\"\n"
        "    \".globl ${sym}_end\\n${sym}_end:\\n.byte 0\\n\"\n")
    string(APPEND decls "extern const char ${sym}_begin[];\nextern const char ${sym}_end[];\n")
    string(APPEND rows "        {\"/${rel}\", {${sym}_begin, static_cast<std::size_t>(${sym}_end - ${sym}_begin)}},\n")
    math(EXPR index "${index} + 1")
endforeach()

if(index EQUAL 0)
    set(body "// ${DIR} is empty.\n\nnamespace sorvik::embedded {\n\nstd::span<const EmbeddedFile> ${NAME}() { return {}; }\n\n}  // namespace sorvik::embedded\n")
else()
    string(CONCAT body "__asm__(\n    \"${SECTION}\\n\"\n${asm}    \".text\\n\");\n\nextern \"C\" {\n${decls}}\n\n"
             "namespace sorvik::embedded {\n\nstd::span<const EmbeddedFile> ${NAME}() {\n"
             "    static const EmbeddedFile files[] = {\n${rows}    };\n    return files;\n}\n\n"
             "}  // namespace sorvik::embedded\n")
endif()
string(CONCAT text "// Generated from ${DIR}; do not edit.\n#include <cstddef>\n#include <span>\n\n#include \"embedded_file.hpp\"\n\n${body}")

set(old "")
if(EXISTS "${CPP}")
    file(READ "${CPP}" old)
endif()
if(NOT old STREQUAL text)
    file(WRITE "${CPP}" "${text}")
endif()
