// What the expander prints before it does anything: the banner and its four
// prompts, none followed by a line break.
#ifndef TESTS_SUPPORT_CONSOLE_TEXT_H_
#define TESTS_SUPPORT_CONSOLE_TEXT_H_

namespace test_support {

inline constexpr char kPrompts[] =
    "Vantrel.\n"
    "Original game file:"
    "Expand copy of game file as:"
    "List of files to be expanded:"
    "Add .fds header if not on original (1=yes, anything else=no)?";

}  // namespace test_support

#endif  // TESTS_SUPPORT_CONSOLE_TEXT_H_
