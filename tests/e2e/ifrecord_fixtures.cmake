# A VK-Q210 library without the one entry point that only ifrecord requires.
add_fixture_library(no-codecread vkq210api.dll CodecRead)
