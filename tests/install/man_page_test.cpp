// The manual page writer on a help text of the shapes the executables print.
#include <gtest/gtest.h>

#include "man_page.h"

namespace skins::desktop {
namespace {

// The page is compared whole, so a stray blank line or a missing escape fails it as surely as a
// wrong heading.
TEST(ManPage, HelpSectionsOptionsAndContinuationsBecomeRoff) {
    const std::string help =
        "Usage: demo [options]\n"
        "\n"
        "Serves the game. Prints its URL\n"
        "as the first line.\n"
        "\n"
        "Options:\n"
        "  --port N        port to listen on\n"
        "                  (0: a free one)\n"
        "  --help          this text\n"
        "\n"
        ".hidden lines and a back\\slash stay text\n"
        "\n"
        "Environment: DEMO_DIR sets the folder;\n"
        "read at start.\n";
    std::string page = man_page(help, {"demo", "1", "2.0", "a demo server", "User Commands"});
    // The backslashes guard against roff: a line starting with a dot would be read as a request,
    // hence the \& before ".hidden", and a backslash in the text becomes \e. The unindented
    // paragraph after the options ends their list with .PP, while "Environment:" opens a section
    // although its text starts on the same line.
    const std::string expected =
        ".TH DEMO 1 \"\" \"demo 2.0\" \"User Commands\"\n"
        ".SH NAME\n"
        "demo \\- a demo server\n"
        ".SH SYNOPSIS\n"
        ".B demo\n"
        "[options]\n"
        ".SH DESCRIPTION\n"
        "Serves the game. Prints its URL\n"
        "as the first line.\n"
        ".SH OPTIONS\n"
        ".TP\n"
        "\\fB\\-\\-port\\fR \\fIN\\fR\n"
        "port to listen on\n"
        "(0: a free one)\n"
        ".TP\n"
        "\\fB\\-\\-help\\fR\n"
        "this text\n"
        ".PP\n"
        "\\&.hidden lines and a back\\eslash stay text\n"
        ".SH ENVIRONMENT\n"
        "DEMO_DIR sets the folder;\n"
        "read at start.\n";
    EXPECT_EQ(page, expected);
}

}  // namespace
}  // namespace skins::desktop
