# The picture files in resources/ and the banner's JPEG decoder. Included from
# tests/CMakeLists.txt; left out, like the window program, where Qt is missing.
find_package(Qt6 COMPONENTS Gui)
find_package(JPEG)
if(NOT Qt6Gui_FOUND OR NOT JPEG_FOUND)
    return()
endif()
get_filename_component(picture_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
include(${picture_root}/ui/jpeg.cmake)

function(brassmill_picture_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE Qt6::Gui GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE RESOURCES_DIR="${picture_root}/resources")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS pictures)
endfunction()

brassmill_picture_test(picture_files_test ${CMAKE_CURRENT_LIST_DIR}/resources/picture_files_test.cpp)

# The test makes its own JPEGs with libjpeg to decode.
brassmill_picture_test(jpeg_image_test ${CMAKE_CURRENT_LIST_DIR}/ui/jpeg_image_test.cpp)
target_link_libraries(jpeg_image_test PRIVATE brassmill_jpeg JPEG::JPEG)
