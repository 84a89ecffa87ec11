#include "describe/binary_io.hpp"

#include <gtest/gtest.h>

namespace salient {
namespace {

TEST(BinaryFields, Int32IsLittleEndian) {
    unsigned char bytes[4];
    encodeInt32(0x0A0B0C0D, bytes);
    EXPECT_EQ(bytes[0], 0x0D);
    EXPECT_EQ(bytes[3], 0x0A);
    EXPECT_EQ(decodeInt32(bytes), 0x0A0B0C0D);
}

}  // namespace
}  // namespace salient
