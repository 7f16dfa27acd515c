// Both simulated libraries export every entry point under its plain name, as
// the maker's library does, so that the programs resolve them by name.
#include <gtest/gtest.h>

#include "Library.h"
#include "ReceiverApi.h"

namespace {

#define EXPORTS_TEST_NAME(name) #name,
constexpr const char* kEntryPoints[] = {RADIO_ENTRY_POINTS(EXPORTS_TEST_NAME)};
#undef EXPORTS_TEST_NAME

class Exports : public ::testing::TestWithParam<const char*> {};

TEST_P(Exports, EveryEntryPointResolvesByItsPlainName) {
    const LibraryHandle library = LoadLibraryByName(GetParam());
    ASSERT_NE(library, nullptr) << GetParam() << " was not found beside the tests";
    for (const char* name : kEntryPoints) {
        EXPECT_NE(ResolveEntryPoint(library, name), nullptr) << name;
    }
    // A decorated or prefixed name is not what the programs ask for.
    EXPECT_EQ(ResolveEntryPoint(library, "_BlockScan@28"), nullptr);
    UnloadLibrary(library);
}

INSTANTIATE_TEST_SUITE_P(Libraries, Exports, ::testing::Values("vkq210api.dll", "vkq250api.dll"),
                         [](const auto& test) {
                             return std::string(test.param).substr(0, 6);
                         });

}  // namespace
