#include "platform/named_mutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace brelvin::platform {
namespace {

TEST(NamedMutex, SecondHolderIsToldItAlreadyExistsUntilTheFirstCloses) {
    test::TempDir runtime;
    test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    NamedMutex first;
    NamedMutex second;
    ASSERT_EQ(first.Create("BRELVIN_TEST"), NamedMutex::Result::kCreated);
    EXPECT_EQ(second.Create("BRELVIN_TEST"), NamedMutex::Result::kAlreadyExists);
    EXPECT_FALSE(second.IsHeld());
    first.Close();
    EXPECT_EQ(second.Create("BRELVIN_TEST"), NamedMutex::Result::kCreated);
}

TEST(NamedMutex, FallsBackToThePrivateTemporaryFolder) {
    test::TempDir tmp;
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    test::ScopedEnv tmpdir("TMPDIR", tmp.path());
    NamedMutex mutex;
    ASSERT_EQ(mutex.Create("BRELVIN_TEST"), NamedMutex::Result::kCreated);
    EXPECT_TRUE(std::filesystem::exists(tmp / ("brelvin-" + std::to_string(::getuid())) +
                                        "/BRELVIN_TEST.lock"));
}

}  // namespace
}  // namespace brelvin::platform
