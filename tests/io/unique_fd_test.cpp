#include "io/unique_fd.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace salient {
namespace {

TEST(UniqueFd, OwnsAndHandsOver) {
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    UniqueFd moved(std::move(writer));
    EXPECT_FALSE(writer.valid());  // NOLINT: a moved-from owner owns nothing
    EXPECT_EQ(fds[1], moved.get());
    EXPECT_TRUE(moved.close());
    EXPECT_FALSE(moved.close()) << "nothing left to close";
    // The write end is closed, so the read end sees the end of the stream.
    char byte = 0;
    EXPECT_EQ(0, ::read(reader.get(), &byte, 1));
    const int released = reader.release();
    EXPECT_FALSE(reader.valid());
    EXPECT_EQ(0, ::close(released)) << "release() must leave the descriptor open";
}

}  // namespace
}  // namespace salient
