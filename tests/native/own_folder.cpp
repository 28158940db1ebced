// Every test process works in a fresh folder: Dear ImGui reads and writes its settings file
// (imgui.ini) in the working folder, so one left in the build folder by the game or another test
// never lays out a test's windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "temp_dir.h"

namespace {

class OwnFolder : public ::testing::Environment {
public:
    void SetUp() override {
        folder = std::make_unique<TempDir>();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder->path());
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
        folder.reset();
    }

private:
    std::unique_ptr<TempDir> folder;
    std::filesystem::path previous;
};

// gtest owns the environment once registered.
[[maybe_unused]] ::testing::Environment* const ownFolder = ::testing::AddGlobalTestEnvironment(new OwnFolder);

TEST(OwnFolder, TestsRunInAFreshTemporaryFolder) {
    const std::filesystem::path here = std::filesystem::current_path();
    EXPECT_EQ(here.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(here.filename().string().rfind("quarn-test-", 0), 0u) << here;
}

} // namespace
