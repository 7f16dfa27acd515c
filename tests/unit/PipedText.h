// A text that a reader takes through a pipe, by a path it opens as it opens
// a file: a source it can read but once, as a trace piped to vktrace is.
// One source file per platform.
#pragma once

#include <memory>
#include <string>

class PipedText {
public:
    // The text is written into the pipe as it is read, and the pipe then
    // closed; null when the platform gave no pipe.
    static std::unique_ptr<PipedText> Make(const std::string& text);
    virtual ~PipedText() = default;
    // The path to open, once: a second open finds nothing to read.
    virtual const std::string& Path() const = 0;
};
