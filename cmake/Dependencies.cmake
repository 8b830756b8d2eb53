# The system libraries the components use, as imported targets named Qm::<Name>. Nothing is looked
# up here: a folder that links a library asks for it (qm_link, or a Qm:: name in the LINK or DEPS
# of the component functions), and the first such folder looks it up.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Name and pkg-config module of every library that has one.
set(QM_PKG_MODULES
  XercesC xerces-c  AvCodec libavcodec  AvFormat libavformat  AvUtil libavutil  SwScale libswscale
  SwResample libswresample  CryptoPP libcrypto++  SQLite sqlite3  UriParser liburiparser  OpenSSL openssl
  IcuUc icu-uc  IcuI18n icu-i18n  Jpeg libjpeg  TurboJpeg libturbojpeg  FreeType freetype2
  Fontconfig fontconfig  Mfx libmfx  Zlib zlib  Pixman pixman-1  LibXml2 libxml-2.0)

# qm_require(NAME ...): makes Qm::NAME, looking the library up the first time it is asked for.
function(qm_require)
  foreach(name IN LISTS ARGN)
    if(TARGET Qm::${name})
      continue()
    endif()
    list(FIND QM_PKG_MODULES ${name} index)
    if(index GREATER_EQUAL 0)
      math(EXPR module_index "${index} + 1")
      list(GET QM_PKG_MODULES ${module_index} module)
      pkg_check_modules(${name} REQUIRED IMPORTED_TARGET GLOBAL ${module})
      add_library(Qm::${name} ALIAS PkgConfig::${name})
    elseif(name STREQUAL "Yuv")
      qm_require(Jpeg)
      find_library(QM_YUV_LIB yuv REQUIRED)
      add_library(Qm::Yuv INTERFACE IMPORTED GLOBAL)
      target_link_libraries(Qm::Yuv INTERFACE ${QM_YUV_LIB} Qm::Jpeg)
    elseif(name STREQUAL "RapidXml")
      find_path(QM_RAPIDXML_INCLUDE rapidxml/rapidxml.hpp REQUIRED)
      add_library(Qm::RapidXml INTERFACE IMPORTED GLOBAL)
      target_include_directories(Qm::RapidXml SYSTEM INTERFACE ${QM_RAPIDXML_INCLUDE})
    else()
      message(FATAL_ERROR "qm_require: no system library is known as ${name}")
    endif()
  endforeach()
endfunction()

# qm_require_named(ITEM ...): qm_require for every Qm::NAME among link items.
function(qm_require_named)
  foreach(item IN LISTS ARGN)
    if(item MATCHES "^Qm::(.+)$")
      qm_require(${CMAKE_MATCH_1})
    endif()
  endforeach()
endfunction()

# qm_link(TARGET PUBLIC|PRIVATE NAME ...): links the system libraries NAME to TARGET.
function(qm_link target scope)
  qm_require(${ARGN})
  list(TRANSFORM ARGN PREPEND "Qm::")
  target_link_libraries(${target} ${scope} ${ARGN})
endfunction()

if(QM_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QM_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
