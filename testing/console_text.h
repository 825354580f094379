// What the expander prints before it does anything: the banner and its four
// prompts, none followed by a line break.
#ifndef TESTING_CONSOLE_TEXT_H_
#define TESTING_CONSOLE_TEXT_H_

namespace testing_images {

inline constexpr char kPrompts[] =
    "Vantrel.\n"
    "Original game file:"
    "Expand copy of game file as:"
    "List of files to be expanded:"
    "Add .fds header if not on original (1=yes, anything else=no)?";

}  // namespace testing_images

#endif  // TESTING_CONSOLE_TEXT_H_
