// Where a program looks for the receiver API library: beside itself and on the
// platform's library path, never in the folder it happens to run in, where
// anyone could have left a library of the same name.
#include <gtest/gtest.h>

#include "Expectations.h"
#include "Harness.h"

namespace e2e {
namespace {

TEST(LibrarySearch, ALibraryPlantedInTheWorkingFolderIsNeverLoaded) {
    const Outcome outcome = RunProgram(
        {.Program = "tablesweep",
         .Library = "",
         .ProgramFolder = "program",
         .Prepare = [](const std::filesystem::path& folder) {
             std::filesystem::copy_file(BuiltLibrary("tablesweep"), folder / "vkq210api.dll");
         }});
    ExpectOrderlyEnd(outcome);
    EXPECT_EQ(outcome.Lines, std::vector<std::string>{"VKQ210API.DLL not found !"});
    EXPECT_TRUE(outcome.Calls.empty()) << "the planted library was called";
}

TEST(LibrarySearch, TheLibraryBesideTheProgramIsFoundFromAnotherWorkingFolder) {
    const Outcome outcome = RunProgram(
        {.Program = "tablesweep", .Settings = {{"SCAN_SLOT_US", "0"}}, .ProgramFolder = "program"});
    ExpectOrderlyEnd(outcome);
    ASSERT_FALSE(outcome.Lines.empty());
    EXPECT_EQ(outcome.Lines.front(), "USB receiver detected");
    EXPECT_EQ(outcome.Lines.back(), "The device is closed properly");
    EXPECT_FALSE(CallsNamed(outcome.Calls, "BlockScan").empty());
}

}  // namespace
}  // namespace e2e
