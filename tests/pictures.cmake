# The picture files in resources/ and the banner's JPEG decoder. Included from
# tests/CMakeLists.txt where the window program's libraries are built.
get_filename_component(picture_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(brassmill_picture_test name)
    add_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE brassmill_build_flags Qt6::Gui GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE RESOURCES_DIR="${picture_root}/resources")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS pictures)
endfunction()

brassmill_picture_test(picture_files_test ${CMAKE_CURRENT_LIST_DIR}/resources/picture_files_test.cpp)

# The test makes its own JPEGs with libjpeg to decode.
brassmill_picture_test(jpeg_image_test ${CMAKE_CURRENT_LIST_DIR}/ui/jpeg_image_test.cpp)
target_link_libraries(jpeg_image_test PRIVATE brassmill_jpeg JPEG::JPEG)
