# The banner's JPEG decoder, on libjpeg's own API rather than Qt's image plugins. Included from
# ui/CMakeLists.txt and from the tests, whichever comes first.
include_guard(GLOBAL)
find_package(Qt6 REQUIRED COMPONENTS Gui)
find_package(JPEG REQUIRED)
add_library(brassmill_jpeg STATIC ${CMAKE_CURRENT_LIST_DIR}/jpeg_image.cpp)
target_include_directories(brassmill_jpeg PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(brassmill_jpeg PUBLIC Qt6::Gui PRIVATE JPEG::JPEG)
