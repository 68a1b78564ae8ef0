# sorvik_embed_dashboard(<target>): compiles into <target> the dashboard as its pages and the
# floating bar for platform pages, both from the front-end build, with dashboard.cpp, which hands
# them over (app/dashboard.hpp); when the front-end is not part of the build, a small page of our
# own and no bar. Every program, whatever its engine, embeds them the same way.
set(_sorvik_placeholder_dir ${CMAKE_CURRENT_LIST_DIR}/placeholder)
set(_sorvik_dashboard_source ${CMAKE_CURRENT_LIST_DIR}/dashboard.cpp)

function(sorvik_embed_dashboard target)
    target_sources(${target} PRIVATE ${_sorvik_dashboard_source})
    if(DEFINED SORVIK_DIST_DIR AND TARGET sorvik_frontend)
        sorvik_embed_files(TARGET ${target} FUNCTION dashboard_files DIR ${SORVIK_DIST_DIR}
                           DEPENDS sorvik_frontend)
        # The floating bar for platform pages, written by the same front-end build.
        get_filename_component(nav_dir ${SORVIK_FLOATING_NAV_SCRIPT} DIRECTORY)
        get_filename_component(nav_name ${SORVIK_FLOATING_NAV_SCRIPT} NAME)
        sorvik_embed_files(TARGET ${target} FUNCTION floating_nav_scripts DIR ${nav_dir}
                           PATTERN ${nav_name} DEPENDS sorvik_frontend)
    else()
        sorvik_embed_files(TARGET ${target} FUNCTION dashboard_files DIR ${_sorvik_placeholder_dir})
        # The placeholder page leads nowhere, so platform pages get no bar.
        sorvik_embed_files(TARGET ${target} FUNCTION floating_nav_scripts
                           DIR ${_sorvik_placeholder_dir} PATTERN floating_nav.js)
    endif()
endfunction()
