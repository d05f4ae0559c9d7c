loader_test(tst_database_stall SOURCES tst_database_stall.cpp simulator_process.cpp
            simulator_process.h)
target_link_libraries(tst_database_stall PRIVATE link_relay)
target_compile_definitions(tst_database_stall PRIVATE
    SIMULATOR="$<TARGET_FILE:terminal-simulator>")
add_dependencies(tst_database_stall terminal-simulator)
