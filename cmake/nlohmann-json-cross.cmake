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
