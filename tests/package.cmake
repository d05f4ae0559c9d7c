# The Debian package: built by CPack from this build, its contents, and an install into a scratch
# root whose loader runs against the database server before the package is purged again.
loader_test(tst_package SOURCES tst_package.cpp simulator_process.cpp simulator_process.h)
target_compile_definitions(tst_package PRIVATE
    CPACK_COMMAND="${CMAKE_CPACK_COMMAND}"
    LOADER_BUILD_DIR="${CMAKE_BINARY_DIR}"
    LOADER_VERSION="${PROJECT_VERSION}")
add_dependencies(tst_package scramble-password sample-data terminal-simulator)
set_tests_properties(tst_package PROPERTIES TIMEOUT 300 LABELS package)
