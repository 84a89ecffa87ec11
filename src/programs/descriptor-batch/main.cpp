// descriptor-batch LIST FIRST SECOND
#include <iostream>
#include <span>

#include "kit/program_entry.hpp"
#include "programs/descriptor_batch.hpp"

namespace {

constexpr salient::ProgramDefinition<salient::NoSettings> kProgram{
    .name = "descriptor-batch",
    .usage =
        "Usage: descriptor-batch list_filename firstArgument secondArgument\n"
        "Runs the descriptor tool Korvelane.exe, found on PATH, once per name of the list file\n"
        "(names separated by white space), each run given firstArgument, secondArgument and the\n"
        "name; prints each command line before its run and \"done\" at the end.\n"
        "\n",
    .options = {},
    .closing =
        "\n"
        "Exit status: 0 once the list is exhausted, 255 on any error.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return salient::programMain(argc, argv, kProgram, [&](std::span<const char* const> args) {
        return salient::runDescriptorBatch(args, std::cout);
    });
}
