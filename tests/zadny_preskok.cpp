// Makes a skipped unit test fail. What a build cannot run it leaves out when it is configured or
// compiled (tests/CMakeLists.txt), so no unit test may skip in any build: a skip would hide a
// case that should have run. GoogleTest counts a skipped case as passed, and CTest as skipped
// once GoogleTest has printed it so at the case's end; this listener ends the test program
// with status 1 as soon as a case skips, naming it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ZadnyPreskok : public testing::EmptyTestEventListener {
  public:
    void OnTestPartResult(const testing::TestPartResult& vysledek) override
    {
        if (vysledek.skipped()) {
            const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
            std::fprintf(stderr, "%s.%s skipped, which no unit test may do\n",
                         test->test_suite_name(), test->name());
            std::exit(1);
        }
    }
};

// Added when the program starts, before gtest_main's main runs the tests; GoogleTest owns it.
const bool pridan = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ZadnyPreskok);
    return true;
}();

} // namespace
