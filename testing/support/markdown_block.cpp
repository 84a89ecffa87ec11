// The marked Markdown blocks that tests run: found by their marker, every fault named.
#include "support/markdown_block.hpp"

#include <fstream>
#include <vector>

namespace salient::testing {

// Reads the whole file into lines, finds the single line that opens with the marker, checks the
// fence right below it, then gathers lines up to the closing fence. Each check relies on the ones
// before it, and the first that fails returns a Status with the path and marker in its message.
Result<std::string> readMarkdownBlock(const std::string& path, const std::string& marker,
                                      const std::string& language) {
    std::ifstream in(path);
    if (!in) return Status::error(StatusKind::kCannotRead, "Cannot read file " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    // The colon is part of the match, so marker "run" does not find "<!-- run-all:".
    const std::string opening = "<!-- " + marker + ":";
    const std::string named = path + ": the block marked <!-- " + marker + ": ... -->";
    // The line count stands for "not found yet", as no index can equal it.
    std::size_t markerLine = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(opening, 0) != 0) continue;
        if (markerLine != lines.size()) {
            return Status::error(StatusKind::kBadData, named + " is marked twice, on lines " +
                                                           std::to_string(markerLine + 1) +
                                                           " and " + std::to_string(i + 1));
        }
        markerLine = i;
    }
    if (markerLine == lines.size()) {
        return Status::error(StatusKind::kBadData, path + " has no block marked <!-- " + marker +
                                                       ": ... --> (a test runs it as written)");
    }
    const std::string at = " (line " + std::to_string(markerLine + 1) + ")";
    const std::size_t fence = markerLine + 1;
    // The bounds test must come first, for a marker on the last line. A bare fence names no
    // language, and a fence of four backticks would not be closed by the three looked for below.
    if (fence == lines.size() || lines[fence].rfind("```", 0) != 0 || lines[fence] == "```" ||
        lines[fence].rfind("````", 0) == 0) {
        return Status::error(StatusKind::kBadData,
                             named + at + " is not right above an opening fence such as ```sh");
    }
    const std::string fenceLanguage = lines[fence].substr(3);
    if (!language.empty() && fenceLanguage != language) {
        return Status::error(StatusKind::kBadData, named + at + " is a " + fenceLanguage +
                                                       " block, where a " + language +
                                                       " block is run");
    }
    std::string block;
    for (std::size_t i = fence + 1; i < lines.size(); ++i) {
        // Only an exact match closes the block; an indented fence is kept as content.
        if (lines[i] == "```") return block;
        block += lines[i] + "\n";
    }
    return Status::error(StatusKind::kBadData, named + at + " has no closing fence");
}

}  // namespace salient::testing
