# Libraries of the Windows build: zlib from Debian's MinGW package (static, so that a missing DLL
# cannot hide behind Wine's own), pugixml and GoogleTest built from their Debian source trees.
set(CATALIB_PUGIXML_SOURCE "" CACHE PATH "pugixml source tree (apt-get source pugixml)")
if(NOT EXISTS "${CATALIB_PUGIXML_SOURCE}/src/pugixml.cpp")
    message(FATAL_ERROR "CATALIB_PUGIXML_SOURCE must name an unpacked pugixml source tree")
endif()

find_library(CATALIB_ZLIB_STATIC NAMES libz.a REQUIRED)
find_path(CATALIB_ZLIB_INCLUDE zlib.h REQUIRED)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${CATALIB_ZLIB_STATIC}
                                            INTERFACE_INCLUDE_DIRECTORIES ${CATALIB_ZLIB_INCLUDE})

add_library(pugixml STATIC ${CATALIB_PUGIXML_SOURCE}/src/pugixml.cpp)
target_include_directories(pugixml SYSTEM PUBLIC ${CATALIB_PUGIXML_SOURCE}/src)
target_compile_options(pugixml PRIVATE -w)
add_library(pugixml::static ALIAS pugixml)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
