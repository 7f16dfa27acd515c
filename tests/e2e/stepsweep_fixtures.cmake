# VK-Q250 libraries that lack one of the entry points stepsweep requires.
add_fixture_library(no-getsspipelined vkq250api.dll GetSSPipelined)
add_fixture_library(no-setfreqpipelined vkq250api.dll SetFreqPipelined)
