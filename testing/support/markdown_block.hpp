// The one reader of the Markdown blocks that tests run as written: a block is marked by an HTML
// comment line "<!-- NAME: ... -->" right above its opening fence, and found by NAME alone.
#pragma once

#include <string>

#include "io/status.hpp"

namespace salient::testing {

// The lines of the fenced block that the Markdown file at `path` marks with `marker`, each ending
// in a line break, without the fences. The marker's line begins with "<!-- " + marker + ":" and
// the line after it opens the fence ("```" and a language); the block ends at the first line that
// is "```" alone. With a `language` other than "", the fence must name that language.
// A failure names the file, the marker and what is wrong: the file cannot be read; no line, or
// more than one, carries the marker; the marker is not right above a fence; the fence names
// another language; the block is never closed.
[[nodiscard]] Result<std::string> readMarkdownBlock(const std::string& path,
                                                    const std::string& marker,
                                                    const std::string& language = "");

}  // namespace salient::testing
