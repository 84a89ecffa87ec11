/*
 * Pins down how a failure carries its kind and its message from a Status, through an added prefix,
 * into a Result. A default Status stands for success, with an empty message. A Result answers the
 * same questions as a Status, whether it holds a value or a failure.
 */
#include "io/status.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace salient {
namespace {

TEST(Status, OkOrMessage) {
    EXPECT_TRUE(Status().ok());
    EXPECT_EQ("", Status().message());
    const Status failed = Status::error(StatusKind::kCannotRead, "Cannot read file a.txt");
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ("Cannot read file a.txt", failed.message());
}

// The kind is what callers decide by: it stays with the failure as a routine further up puts the
// file or record before the message.
TEST(Status, KindTravelsWithTheMessage) {
    EXPECT_EQ(StatusKind::kOk, Status().kind());
    // Prefixing a success leaves it a success, so a caller can add its context without testing
    // first.
    EXPECT_TRUE(Status().within("Region file r: ").ok());
    for (const StatusKind kind :
         {StatusKind::kUsage, StatusKind::kCannotRead, StatusKind::kCannotWrite,
          StatusKind::kBadData, StatusKind::kOutOfMemory}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Status found = Status::error(kind, "a read failed");
        EXPECT_EQ(kind, found.kind());
        const Status named = found.within("Region file r, region 2 of 3: ");
        EXPECT_EQ(kind, named.kind());
        EXPECT_EQ("Region file r, region 2 of 3: a read failed", named.message());
        // A Result made from a failed Status must repeat its kind and its prefixed message
        // unchanged, so callers can decide by either type.
        const Result<int> failed(named);
        EXPECT_EQ(kind, failed.kind());
        EXPECT_EQ(named.message(), failed.message());
    }
    EXPECT_EQ(StatusKind::kOk, Result<int>(3).kind());
}

TEST(Result, HoldsAValueOrTheMessage) {
    // A move-only type fails to compile if Result copies the value on its way in or out.
    Result<std::unique_ptr<int>> held(std::make_unique<int>(7));
    ASSERT_TRUE(held.ok());
    EXPECT_TRUE(held.status().ok());
    EXPECT_EQ("", held.message());
    const std::unique_ptr<int> moved = std::move(held).value();  // move-only values move out
    EXPECT_EQ(7, *moved);

    const Result<int> failed(Status::error(StatusKind::kBadData, "x.txt: point 3: y is missing"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ("x.txt: point 3: y is missing", failed.message());
    EXPECT_EQ("x.txt: point 3: y is missing", failed.status().message());
}

}  // namespace
}  // namespace salient
