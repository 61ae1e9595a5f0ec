#pragma once
// The system clipboard (text only).

#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace platform::system {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual Status set_text(std::string_view text) = 0;
    virtual Result<std::string> text() const = 0;
};

// SDL's clipboard; needs SDL's video subsystem (the window's) to be up.
class SdlClipboard final : public Clipboard {
public:
    Status set_text(std::string_view text) override;
    Result<std::string> text() const override;
};

// Keeps the text in the process: headless runs and tests.
class MemoryClipboard final : public Clipboard {
public:
    Status set_text(std::string_view text) override {
        text_ = std::string(text);
        return ok_status();
    }
    Result<std::string> text() const override { return text_; }

private:
    std::string text_;
};

}  // namespace platform::system
