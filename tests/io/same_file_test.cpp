/*
 * Checks that isSameFile goes by the identity of a file, not by its path or its bytes. One file is
 * compared with a table of names, through both forms of the call: two paths, and an open
 * descriptor with a path. The last checks cover operands that lead to no file.
 */
#include "io/same_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "io/unique_fd.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

TEST(SameFile, NamesOfOneFileAndOfOthers) {
    const testing::TempDir dir;
    const std::string file = dir.file("a.txt");
    testing::writeFile(file, "1\n2 3 ");
    testing::writeFile(dir.file("copy.txt"), "1\n2 3 ");
    std::filesystem::create_hard_link(file, dir.file("hard.txt"));
    std::filesystem::create_symlink(file, dir.file("soft.txt"));
    std::filesystem::create_directory(dir.file("sub"));

    const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {file, true},
        {dir.file("sub/../a.txt"), true},
        {dir.file("./a.txt"), true},
        {dir.file("hard.txt"), true},
        {dir.file("soft.txt"), true},
        {dir.file("copy.txt"), false},  // same bytes, another file
        {dir.file("sub"), false},
        {dir.file("missing.txt"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        EXPECT_EQ(c.same, isSameFile(file.c_str(), c.other.c_str()));
        // The answer must not depend on which path comes first.
        EXPECT_EQ(c.same, isSameFile(c.other.c_str(), file.c_str()));
        EXPECT_EQ(c.same, isSameFile(fd.get(), c.other.c_str()));
    }
    // Equal path strings are not enough: a name that leads to no file matches nothing, not even
    // itself.
    EXPECT_FALSE(isSameFile(dir.file("missing.txt").c_str(), dir.file("missing.txt").c_str()));
    EXPECT_FALSE(isSameFile(-1, file.c_str()));
}

}  // namespace
}  // namespace salient
