# Every outside library, found once. Targets are named quillet::<lib> where Debian ships no config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(glm REQUIRED)
find_package(CLI11 REQUIRED)
find_package(msgpack REQUIRED CONFIG)
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
# ICU: Unicode character classes and normalisation for the names players type.
find_package(ICU REQUIRED COMPONENTS uc)
if(QUILLET_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(QUILLET_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Bullet: the single-precision build; its definitions come from its own config.
# Its config gives paths relative to BULLET_ROOT_DIR.
find_package(Bullet REQUIRED CONFIG)
add_library(quillet::bullet INTERFACE IMPORTED)
target_include_directories(quillet::bullet SYSTEM INTERFACE ${BULLET_ROOT_DIR}/${BULLET_INCLUDE_DIR})
if(BULLET_DEFINITIONS)
  target_compile_definitions(quillet::bullet INTERFACE ${BULLET_DEFINITIONS})
endif()
target_link_libraries(quillet::bullet INTERFACE BulletDynamics BulletCollision LinearMath)

# Recast/Detour: no config file.
find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
add_library(quillet::recast INTERFACE IMPORTED)
target_include_directories(quillet::recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR}/recastnavigation)
target_link_libraries(quillet::recast INTERFACE ${DETOUR_LIB} ${RECAST_LIB})

pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
add_library(quillet::enet ALIAS PkgConfig::ENET)

# cpp-httplib is a compiled split build: its Cflags must match or the ABI breaks.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(quillet::httplib INTERFACE IMPORTED)
target_link_libraries(quillet::httplib INTERFACE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
                      Threads::Threads)

pkg_check_modules(PQXX REQUIRED IMPORTED_TARGET libpqxx)
add_library(quillet::pqxx ALIAS PkgConfig::PQXX)
# libpq itself, for its pipeline mode (which libpqxx 6.4 does not offer).
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
add_library(quillet::pq ALIAS PkgConfig::PQ)

# msgpack without Boost.
add_library(quillet::msgpack INTERFACE IMPORTED)
target_link_libraries(quillet::msgpack INTERFACE msgpackc-cxx)
target_compile_definitions(quillet::msgpack INTERFACE MSGPACK_NO_BOOST)

# The windowed client: SDL2, OpenGL (Mesa), Dear ImGui (its SDL2 and OpenGL 3 backends are inside
# libimgui.a, which also needs FreeType), libpng for screenshots.
find_package(SDL2 CONFIG REQUIRED)
find_package(OpenGL REQUIRED)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
find_path(IMGUI_INCLUDE_DIR imgui/imgui.h REQUIRED)
find_library(IMGUI_LIB imgui REQUIRED)
find_library(STB_LIB stb REQUIRED)
add_library(quillet::imgui INTERFACE IMPORTED)
target_include_directories(quillet::imgui SYSTEM INTERFACE ${IMGUI_INCLUDE_DIR}/imgui)
target_link_libraries(quillet::imgui INTERFACE ${IMGUI_LIB} ${STB_LIB} SDL2::SDL2 OpenGL::GL Freetype::Freetype
                      ${CMAKE_DL_LIBS})
target_compile_definitions(quillet::imgui INTERFACE GL_GLEXT_PROTOTYPES)
add_library(quillet::sdl2 ALIAS SDL2::SDL2)
