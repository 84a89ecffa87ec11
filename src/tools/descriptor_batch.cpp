// The descriptor batch: reads one name at a time, so that every run has ended before the next
// name is read, and starts each run through runProgram.
#include "tools/descriptor_batch.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "tools/program_start.hpp"

namespace salient {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool isCSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads the next name as "%s" does: skips white space, then takes characters up to the next white
// space or the end of the file. False when no name is left.
bool readName(std::FILE* list, std::string& name) {
    name.clear();
    int c = std::getc(list);
    while (c != EOF && isCSpace(c)) c = std::getc(list);
    if (c == EOF) return false;
    for (; c != EOF && !isCSpace(c); c = std::getc(list)) name.push_back(static_cast<char>(c));
    // A name cut short by a failed read is not run.
    if (std::ferror(list)) return false;
    // An argument is a C string: a zero byte in the list ends what the tool can receive, so the
    // echo shows the name as the tool gets it.
    name.resize(std::strlen(name.c_str()));
    return true;
}

}  // namespace

int runDescriptorBatch(std::span<const char* const> args, std::ostream& console) {
    if (args.size() < 4) {
        console << "Not enough arguments: list_filename firstArgument secondArgument\n";
        return -1;
    }
    const char* listName = args[1];
    // Close-on-exec, so that no run of the tool inherits the list.
    File list(std::fopen(listName, "re"));
    struct stat info {};
    if (!list || ::fstat(::fileno(list.get()), &info) != 0 || S_ISDIR(info.st_mode)) {
        console << "Cannot open file " << listName << " for reading\n";
        return -1;
    }

    const std::string first = args[2];
    const std::string second = args[3];
    std::string name;
    while (readName(list.get(), name)) {
        console << kDescriptorToolName << ' ' << first << ' ' << second << ' ' << name << '\n';
        // The tool writes to the same standard output: what is printed here must be out before
        // the tool starts, or the console would show the runs out of order.
        console.flush();
        const std::string toolArgs[] = {first, second, name};
        // Nothing of a run is used, not even whether the tool could be started.
        static_cast<void>(runProgram(kDescriptorToolName, toolArgs));
    }
    if (std::ferror(list.get())) {
        console << "Cannot read file " << listName << '\n';
        return -1;
    }
    console << "done\n";
    return 0;
}

}  // namespace salient
