# The runner, its dispatch table and the composite scores, over the workload libraries.
add_library(engine STATIC ${CMAKE_SOURCE_DIR}/engine/runner.cpp ${CMAKE_SOURCE_DIR}/engine/dispatch.cpp
                          ${CMAKE_SOURCE_DIR}/engine/composite.cpp ${CMAKE_SOURCE_DIR}/engine/fit.cpp)
target_link_libraries(engine PUBLIC engine_core ks_cpu)
if(TARGET ks_disk)
    target_link_libraries(engine PUBLIC ks_disk)
    target_compile_definitions(engine PRIVATE KS_HAVE_DISK)
endif()
if(TARGET ks_apps)
    target_link_libraries(engine PUBLIC ks_apps)
    target_compile_definitions(engine PRIVATE KS_HAVE_APPS)
endif()
