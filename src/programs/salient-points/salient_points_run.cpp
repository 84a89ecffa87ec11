// The salient-point tool's run: options and argument checks, the contour, its approximation and
// the output file, with every console line at the step where its condition is found.
#include "programs/salient_points_run.hpp"

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "contour/contour.hpp"
#include "io/io.hpp"
#include "kit/command_line.hpp"
#include "kit/option_table.hpp"
#include "kit/output_file.hpp"
#include "kit/program_entry.hpp"
#include "programs/description_run.hpp"

namespace salient {

namespace {

constexpr const char* kUsageLine =
    "inputSequence_filename salientPoints_filename precision(float) writeIndicesOrPoints(1 or 2)\n";

// The name that stands for a standard stream in place of a file.
constexpr std::string_view kStandardStream = "-";

}  // namespace

// The command line split into its options and its positional arguments.
struct SalientPointsLine {
    std::vector<const char*> positional;  // argv[1] on, options left out
    const char* unknownOption = nullptr;  // the first option the tool does not know, as given
    bool closed = false;
    bool keptIndices = false;
    std::int32_t threads = 0;  // the last --threads given; 0: none
    Status threadsFault;       // the first --threads value refused
};

namespace {

// --threads is read as the description runs read it: the same values, the same line.
Status readThreads(SalientPointsLine& line, std::string_view text) {
    const Result<std::int32_t> threads = readThreadsValue(text);
    if (!threads.ok()) return threads.status();
    line.threads = threads.value();
    return Status();
}

constexpr Option<SalientPointsLine> kOptions[] = {
    flagOption<SalientPointsLine>("--closed", &SalientPointsLine::closed,
                                  "approximate the contour as a closed curve"),
    flagOption<SalientPointsLine>(
        "--kept-indices", &SalientPointsLine::keptIndices,
        "index mode only: write the contour position each salient point was kept\n"
        "at, rather than the first index after the previous one holding its point"),
    valueOption<SalientPointsLine>(
        "--threads", "N", &readThreads,
        "work on a large contour with N threads (default: every core this process\n"
        "may use); the file and the lines are the same whatever N is"),
};

}  // namespace

// Every other word that begins with "--" is an unknown option.
constexpr ProgramDefinition<SalientPointsLine> kSalientPointsProgram{
    .name = "salient-points",
    .usage =
        "Usage: salient-points [options] inputSequence_filename salientPoints_filename precision\n"
        "                      writeIndicesOrPoints\n"
        "Finds the salient points of a 2-D contour: its Douglas-Peucker vertices at the "
        "precision.\n"
        "\n"
        "  inputSequence_filename  a contour text file: the number of points, then that many\n"
        "                          \"x y\" integer pairs; - reads standard input\n"
        "  salientPoints_filename  the file to write, created or emptied; - writes standard "
        "output\n"
        "  precision               in pixels, a decimal number of at least 0 and below 1e30\n"
        "  writeIndicesOrPoints    1 writes the salient points' indices in the contour, 2 their\n"
        "                          coordinates\n"
        "\n"
        "Options, anywhere on the line (a file whose name begins with -- is reached as "
        "./--name):\n",
    .options = kOptions,
    .closing =
        "\n"
        "Progress and errors go to standard output, or to standard error when the output file is\n"
        "standard output. Exit status: 0 on success, 255 on any error.\n",
    .words = OptionWords::kDoubleDash,
};

const std::string& salientPointsHelp() {
    static const std::string help = helpText(kSalientPointsProgram);
    return help;
}

namespace {

SalientPointsLine splitCommandLine(std::span<const CommandLineItem> items) {
    using Kind = CommandLineItem::Kind;
    SalientPointsLine line;
    for (const CommandLineItem& item : items) {
        if (item.kind == Kind::kPositional) {
            line.positional.push_back(item.text);
        } else if (item.kind == Kind::kOption || item.kind == Kind::kMissingValue) {
            Status applied = applyOption(kSalientPointsProgram.options, item, line);
            if (line.threadsFault.ok()) line.threadsFault = std::move(applied);
        } else if (item.kind != Kind::kHelp && item.kind != Kind::kVersion &&
                   line.unknownOption == nullptr) {
            // "--closed=1" as much as "--bogus": the whole word is what the tool does not know.
            line.unknownOption = item.text;
        }
    }
    return line;
}

// Whether the output file is the process's standard output, so that console lines written there
// would land among the data.
bool outputIsStandardOutput(const char* outputName) {
    return outputName == kStandardStream || isSameFile(STDOUT_FILENO, outputName);
}

struct RunSettings {
    const char* inputName;
    const char* outputName;
    float precision;
    SalientPointsMode mode;
    ApproximationOptions approximation;  // its team is the run's, for every phase
    bool keptIndices;
};

// Writes the count line and the values of the salient-point file. Everything it needs is
// allocated before the first byte reaches the file (the indices, then the buffer, reserved for the
// whole file or a 64 MiB share of it): a failed allocation leaves the file as it was opened, empty.
void writeSalientPoints(FileWriter& out, const Contour& contour, const Approximation& approximation,
                        const RunSettings& settings) {
    // At most 11 characters and a separator per number, so the whole file fits this reserve.
    constexpr std::size_t kLongestNumber = 12;
    const Contour& vertices = approximation.vertices;
    if (settings.mode == SalientPointsMode::kIndices) {
        const SalientIndices indices =
            settings.keptIndices ? SalientIndices()
                                 : findSalientIndices(contour, vertices, approximation.positions,
                                                      *settings.approximation.team);
        const SalientIndices& written = settings.keptIndices ? approximation.positions : indices;
        out.reserve(kLongestNumber * (1 + vertices.size()));
        out.appendNumber(static_cast<std::int32_t>(vertices.size()), '\n');
        for (const std::int32_t index : written) out.appendNumber(index, ' ');
    } else {
        out.reserve(kLongestNumber * (1 + vertices.size() * 2));
        // The points are themselves a contour text file.
        appendContourText(out, vertices);
    }
}

// The run once the arguments are checked. `count` is set as soon as the contour's count is read.
int runOnContour(const RunSettings& settings, std::optional<std::int32_t>& count,
                 std::ostream& console) {
    const char* inputName = settings.inputName;
    const char* outputName = settings.outputName;
    const bool inputIsStandard = inputName == kStandardStream;
    const bool outputIsStandard = outputName == kStandardStream;
    UniqueFd openedFile;
    if (!inputIsStandard) {
        Result<UniqueFd> openedInput = openContourFile(inputName);
        if (!openedInput.ok()) {
            console << openedInput.message() << '\n';
            return -1;
        }
        openedFile = std::move(openedInput).value();
    }
    const int input = inputIsStandard ? STDIN_FILENO : openedFile.get();
    // Opening a FIFO waits for its reader: what the run has said so far is out before it waits.
    console.flush();
    // An output that is the input (under any path or link, whatever the name reaches by the time
    // it is opened) would destroy the data before it is read: it is opened without being emptied
    // and compared with the open input first. Standard output is written as it is, not emptied.
    bool isInput = false;
    Result<FileWriter> opened = openOutputApartFrom(outputName, input, isInput);
    if (isInput) {
        console << "Cannot write file " << outputName << ": it is the input file " << inputName
                << '\n';
        return -1;
    }
    if (!opened.ok()) {
        console << opened.message() << '\n';
        return -1;
    }
    FileWriter output = std::move(opened).value();

    ThreadTeam& team = *settings.approximation.team;
    Result<ContourText> text = readContourText(input, inputName, count, kContourTextBlockSize,
                                               ContourTextKernel::kAuto, team);
    openedFile.reset();
    if (!text.ok()) {
        console << text.message() << '\n';
        return -1;
    }
    const ContourText read = std::move(text).value();
    count = read.count;
    if (const std::optional<std::string> note = contourTextRestNote(read, inputName)) {
        console << *note << '\n';
    }
    // The approximation forms coordinate differences in 32-bit integers: past this spread its
    // result would be silently wrong. Asked before the progress lines, which such a contour never
    // gets.
    if (spreadStatus(read.contour, team) == ApproximationStatus::kSpreadTooWide) {
        console << "Bad contour file " << inputName << ": its points " << kSpreadTooWideReason
                << '\n';
        return -1;
    }

    if (read.count > 0) {
        console << "Compute salient points...\n"
                << "  " << read.count << " original contour points\n";
        // The precision is usable and a count fits 32 bits, so the approximation runs; were it
        // refused, its vertices would be empty.
        Approximation approximation;
        static_cast<void>(approximatePolyline(read.contour, static_cast<double>(settings.precision),
                                              settings.approximation, approximation));
        console << "  " << approximation.vertices.size() << " salient points\n";
        writeSalientPoints(output, read.contour, approximation, settings);
    }
    // A failed write or close empties a regular output: no valid-looking start of a file stays.
    // Standard output may be a file opened for appending, or one the caller wrote before: it keeps
    // what it took.
    const Status closed = outputIsStandard ? output.close() : output.closeKeeping(0);
    if (!closed.ok()) {
        console << closed.message() << '\n';
        return -1;
    }
    console << outputName << " written\n";
    return 0;
}

}  // namespace

int parseModeArgument(const char* text) {
    const char* p = text;
    while (isCSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    long long magnitude = 0;
    for (; isDigit(*p); ++p) {
        if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*p - '0');
    }
    if (negative) magnitude = -magnitude;
    if (magnitude > INT_MAX) return INT_MAX;
    if (magnitude < INT_MIN) return INT_MIN;
    return static_cast<int>(magnitude);
}

std::optional<SalientPointsMode> modeOf(int mode) {
    if (mode == 1) return SalientPointsMode::kIndices;
    if (mode == 2) return SalientPointsMode::kPoints;
    return std::nullopt;
}

int runSalientPoints(std::span<const char* const> args, std::ostream& console,
                     std::ostream& errorConsole) {
    const std::vector<CommandLineItem> items = parseCommandLine(args, kSalientPointsProgram);
    if (answerHelpOrVersion(items, kSalientPointsProgram, console)) return 0;
    const SalientPointsLine line = splitCommandLine(items);
    const std::vector<const char*>& positional = line.positional;
    // Decided before the first line, so that all of the run's lines go to one stream.
    std::ostream& out =
        positional.size() >= 2 && outputIsStandardOutput(positional[1]) ? errorConsole : console;

    out << "argc: " << args.size() << '\n';
    if (line.unknownOption != nullptr) {
        out << "Unknown option " << line.unknownOption << '\n' << kUsageLine;
        return -1;
    }
    if (!line.threadsFault.ok()) {
        out << line.threadsFault.message() << '\n';
        return -1;
    }
    if (positional.size() < 4) {
        out << "Not enough arguments\n" << kUsageLine;
        return -1;
    }
    const std::optional<SalientPointsMode> mode = modeOf(parseModeArgument(positional[3]));
    if (!mode) {
        out << "4th argument should be 1(write indices) or 2(write points)\n";
        return -1;
    }
    const std::optional<float> precision = readPrecisionArgument(positional[2]);
    if (!precision) {
        out << "3rd argument should be a precision of at least 0 and below 1e30 (got "
            << positional[2] << ")\n";
        return -1;
    }
    if (line.keptIndices && *mode != SalientPointsMode::kIndices) {
        out << "--kept-indices needs index mode (4th argument 1)\n";
        return -1;
    }
    // One team for the read, the approximation and the indices; it starts its threads only for
    // a contour large enough to share.
    const std::int32_t threads = line.threads;
    ThreadTeam team(threads >= 1 ? threads : affinityCores());
    const RunSettings settings{
        .inputName = positional[0],
        .outputName = positional[1],
        .precision = *precision,
        .mode = *mode,
        .approximation = ApproximationOptions{.closed = line.closed, .team = &team},
        .keptIndices = line.keptIndices,
    };

    // A failed allocation anywhere in the run (the contour, the approximation, the indices, the
    // output's buffer) ends it as any other error does; the reader sets the count before it
    // reserves the contour.
    std::optional<std::int32_t> count;
    return runReportingShortage([&] { return runOnContour(settings, count, out); },
                                [&](const std::bad_alloc&) {
                                    // Streamed piece by piece: building the line could fail for
                                    // the same reason.
                                    if (count) {
                                        out << "Not enough memory for the " << *count
                                            << " points of " << settings.inputName << '\n';
                                    } else {
                                        out << "Not enough memory to read the contour file "
                                            << settings.inputName << '\n';
                                    }
                                    return -1;
                                });
}

int runSalientPoints(std::span<const char* const> args, std::ostream& console) {
    return runSalientPoints(args, console, console);
}

}  // namespace salient
