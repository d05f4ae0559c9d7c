loader_test(tst_concurrent_loads SOURCES tst_concurrent_loads.cpp simulator_process.cpp
            simulator_process.h)
target_compile_definitions(tst_concurrent_loads PRIVATE
    SIMULATOR="$<TARGET_FILE:terminal-simulator>")
add_dependencies(tst_concurrent_loads terminal-simulator)
