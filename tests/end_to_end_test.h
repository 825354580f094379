// The fixture of the expander's end-to-end tests, and the list most of them
// expand with.
#ifndef TESTS_END_TO_END_TEST_H_
#define TESTS_END_TO_END_TEST_H_

#include "tests/support/expander_test.h"

namespace end_to_end_tests {

class EndToEnd : public test_support::expander_test {};

inline constexpr char kList[] = ";1\r\n2,1A00\r\n;9\r\n";

}  // namespace end_to_end_tests

#endif  // TESTS_END_TO_END_TEST_H_
