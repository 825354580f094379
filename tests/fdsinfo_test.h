// The fixture of fdsinfo's end-to-end tests: the built program run in a
// folder of its own.
#ifndef TESTS_FDSINFO_TEST_H_
#define TESTS_FDSINFO_TEST_H_

#include "tests/support/program_test.h"

namespace fdsinfo_tests {

class Fdsinfo : public test_support::program_test {};

}  // namespace fdsinfo_tests

#endif  // TESTS_FDSINFO_TEST_H_
