#include "io/status.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace salient {
namespace {

TEST(Status, OkOrMessage) {
    EXPECT_TRUE(Status().ok());
    EXPECT_EQ("", Status().message());
    const Status failed = Status::error("Cannot read file a.txt");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ("Cannot read file a.txt", failed.message());
}

TEST(Result, HoldsAValueOrTheMessage) {
    Result<std::unique_ptr<int>> held(std::make_unique<int>(7));
    ASSERT_TRUE(held.ok());
    EXPECT_TRUE(held.status().ok());
    EXPECT_EQ("", held.message());
    const std::unique_ptr<int> moved = std::move(held).value();  // move-only values move out
    EXPECT_EQ(7, *moved);

    const Result<int> failed(Status::error("x.txt: point 3: y is missing"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ("x.txt: point 3: y is missing", failed.message());
    EXPECT_EQ("x.txt: point 3: y is missing", failed.status().message());
}

}  // namespace
}  // namespace salient
