// The descriptor batch: reads one name at a time, so that every run has ended before the next
// name is read, and starts each run through runChildProcess.
#include "programs/descriptor_batch.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "contour/characters.hpp"
#include "programs/child_process.hpp"

namespace salient {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class NameRead { name, end, nulByte, failed };

// The list, read one byte at a time, and how many bytes have been read so far.
struct ListReader {
    std::FILE* file;
    std::uintmax_t offset = 0;

    int next() {
        const int c = std::getc(file);
        if (c != EOF) ++offset;
        return c;
    }
};

// Reads the next name as "%s" does: skips white space, then takes characters up to the next white
// space or the end of the file. A zero byte ends the reading (a tool argument cannot hold one, and
// a list holding one is no text list: UTF-16, say); the name it cuts is not run, and
// `list.offset - 1` is the byte's offset. A name cut short by a failed read is not run either.
NameRead readName(ListReader& list, std::string& name) {
    name.clear();
    int c = list.next();
    while (c != EOF && isCSpace(static_cast<char>(c))) c = list.next();
    for (; c != EOF && !isCSpace(static_cast<char>(c)); c = list.next()) {
        if (c == '\0') return NameRead::nulByte;
        name.push_back(static_cast<char>(c));
    }
    if (std::ferror(list.file)) return NameRead::failed;
    return name.empty() ? NameRead::end : NameRead::name;
}

// The line after a run that did not end on its own, "" for one that did.
std::string runReport(const ChildProcessRun& run) {
    if (!run.started) {
        return std::string("Cannot start ") + kDescriptorToolName + ": " +
               std::strerror(run.startError) + '\n';
    }
    if (run.signal != 0) {
        return std::string(kDescriptorToolName) + " ended by signal " + std::to_string(run.signal) +
               '\n';
    }
    return {};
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
    ListReader reader{list.get()};
    std::string name;
    NameRead read = NameRead::name;
    while ((read = readName(reader, name)) == NameRead::name) {
        console << kDescriptorToolName << ' ' << first << ' ' << second << ' ' << name << '\n';
        // The tool writes to the same standard output: what is printed here must be out before
        // the tool starts, or the console would show the runs out of order.
        console.flush();
        const std::string toolArgs[] = {first, second, name};
        // The tool's exit status is its own business; a run that could not start or was killed
        // is told, and the batch goes on.
        console << runReport(runChildProcess(kDescriptorToolName, toolArgs));
    }
    if (read == NameRead::nulByte) {
        console << "Bad list file " << listName << ": a NUL byte at offset " << reader.offset - 1
                << '\n';
        return -1;
    }
    if (read == NameRead::failed) {
        console << "Cannot read file " << listName << '\n';
        return -1;
    }
    console << "done\n";
    return 0;
}

}  // namespace salient
