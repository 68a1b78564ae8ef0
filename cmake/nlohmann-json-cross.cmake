# nlohmann/json is header-only, but adding the build machine's /usr/include to a cross build
# pulls in its C library headers. An include folder that holds only a link to the json headers
# gives the cross compiler those and nothing else.
set(_sorvik_json_include ${CMAKE_BINARY_DIR}/cross-include)
if(NOT EXISTS ${_sorvik_json_include}/nlohmann/json.hpp)
    file(MAKE_DIRECTORY ${_sorvik_json_include})
    file(CREATE_LINK /usr/include/nlohmann ${_sorvik_json_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${_sorvik_json_include})

# No package configuration to tell the release: the headers' own version macros do.
set(_sorvik_json_parts)
foreach(_part MAJOR MINOR PATCH)
    foreach(_header json.hpp detail/abi_macros.hpp)
        if(EXISTS /usr/include/nlohmann/${_header})
            file(STRINGS /usr/include/nlohmann/${_header} _line
                 REGEX "^#define NLOHMANN_JSON_VERSION_${_part} +[0-9]+")
            if(_line)
                string(REGEX MATCH "[0-9]+" _number "${_line}")
                list(APPEND _sorvik_json_parts ${_number})
                break()
            endif()
        endif()
    endforeach()
endforeach()
list(JOIN _sorvik_json_parts "." nlohmann_json_VERSION)
