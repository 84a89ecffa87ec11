// The options part of --help, laid out from a program's table.
#include "kit/option_table.hpp"

namespace salient {

std::string helpText(std::string_view usage, std::span<const OptionHelpLine> lines,
                     std::string_view closing, std::size_t optionWidth) {
    std::size_t width = optionWidth;
    if (width == 0) {
        for (const OptionHelpLine& line : lines) width = std::max(width, line.label.size());
    }
    const std::string indent(2 + width + 2, ' ');
    std::string text(usage);
    for (const OptionHelpLine& line : lines) {
        text.append("  ").append(line.label);
        if (line.label.size() > width) {
            text.append("\n").append(indent);
        } else {
            text.append(width + 2 - line.label.size(), ' ');
        }
        // Each further line of the help starts at the column too.
        std::size_t start = 0;
        while (true) {
            const std::size_t end = line.help.find('\n', start);
            text.append(line.help.substr(start, end - start)).append("\n");
            if (end == std::string_view::npos) break;
            text.append(indent);
            start = end + 1;
        }
    }
    text.append(closing);
    return text;
}

}  // namespace salient
