# Precompiled headers, with LOADER_PRECOMPILED_HEADERS (on in the sanitize preset, whose build
# and whose clang-tidy run, which reads that build's compile commands, then parse the Qt and
# standard headers once instead of in every file). Two of them: one for the programs and
# libraries, one for the suites (Qt Test besides). Each is compiled once, by an anchor: an
# object library of nothing else, linked like the targets that reuse its header, so that they
# are compiled with the same definitions and flags. The default build leaves them off, so that
# it still finds a file that does not include what it uses.

set(loader_precompiled_headers
    <QByteArray> <QCoreApplication> <QDate> <QDateTime> <QDir> <QFile> <QHash> <QList>
    <QObject> <QPointer> <QProcess> <QRegularExpression> <QString> <QStringList> <QVariant>
    <QWidget> <algorithm> <array> <functional> <memory> <optional> <vector>)

set(loader_pch_anchor_source ${CMAKE_BINARY_DIR}/precompiled_headers_anchor.cpp)
file(CONFIGURE OUTPUT ${loader_pch_anchor_source}
     CONTENT "// Compiles nothing but the precompiled header of its target.\n")

# loader_precompiled_headers_anchor(<anchor> [HEADERS <more headers...>] LIBRARIES <libraries...>)
function(loader_precompiled_headers_anchor anchor)
    cmake_parse_arguments(A "" "" "HEADERS;LIBRARIES" ${ARGN})
    add_library(${anchor} OBJECT ${loader_pch_anchor_source})
    target_link_libraries(${anchor} PRIVATE ${A_LIBRARIES})
    target_precompile_headers(${anchor} PRIVATE ${loader_precompiled_headers} ${A_HEADERS})
    set_target_properties(${anchor} PROPERTIES AUTOMOC OFF)
endfunction()

# loader_reuse_precompiled_headers(<anchor> <folder>)
#   Every library and program defined in the folder and below it that has no precompiled header
#   yet reuses the anchor's, but for those that link no library (the leak suppressions aside):
#   they see no Qt and are compiled without Qt's -fPIC, which a precompiled header must match.
function(loader_reuse_precompiled_headers anchor folder)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(NOT libraries)
            set(libraries "")
        endif()
        list(REMOVE_ITEM libraries loader_leak_suppressions)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" AND libraries
           AND NOT own AND NOT reused)
            target_precompile_headers(${target} REUSE_FROM ${anchor})
        endif()
    endforeach()
    get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder ${folders})
        loader_reuse_precompiled_headers(${anchor} ${subfolder})
    endforeach()
endfunction()
