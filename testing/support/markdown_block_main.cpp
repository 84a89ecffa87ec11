// markdown-block FILE MARKER [LANGUAGE]: the block FILE marks with MARKER on standard output, for
// the shell and Python tests that run a documented block as written; a missing or malformed block
// is named on standard error, with status 1.
#include <iostream>

#include "support/markdown_block.hpp"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "Usage: markdown-block FILE MARKER [LANGUAGE]\n";
        return 2;
    }
    const salient::Result<std::string> block =
        salient::testing::readMarkdownBlock(argv[1], argv[2], argc == 4 ? argv[3] : "");
    if (!block.ok()) {
        std::cerr << "markdown-block: " << block.message() << "\n";
        return 1;
    }
    std::cout << block.value() << std::flush;
    return std::cout ? 0 : 1;
}
