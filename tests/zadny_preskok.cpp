// The unit tests' main, which makes a skipped unit test fail. What a build cannot run it leaves
// out when it is configured or compiled (tests/CMakeLists.txt), so no unit test may skip in any
// build: a skip would hide a case that should have run. GoogleTest counts a skipped case as
// passed, and CTest as skipped once GoogleTest has printed it so at the case's end; this
// listener ends the test program with status 1 as soon as a case skips, naming it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ZadnyPreskok : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo& test) override
    {
        bezici = &test;
    }
    void OnTestEnd(const testing::TestInfo& /*test*/) override
    {
        bezici = nullptr;
    }

    // GoogleTest calls this holding the lock that its current_test_info() takes, which would
    // wait for ever: the case is the one that OnTestStart was given, if a case is running. The
    // program ends without destroying GoogleTest's objects, whose lock is held.
    void OnTestPartResult(const testing::TestPartResult& vysledek) override
    {
        if (!vysledek.skipped()) {
            return;
        }
        if (bezici != nullptr) {
            std::fprintf(stderr, "%s.%s skipped, which no unit test may do\n",
                         bezici->test_suite_name(), bezici->name());
        } else {
            std::fprintf(stderr, "%s:%d: skipped, which no unit test may do\n",
                         vysledek.file_name(), vysledek.line_number());
        }
        std::fflush(stdout);
        std::_Exit(1);
    }

  private:
    const testing::TestInfo* bezici = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns the listener from here on.
    testing::UnitTest::GetInstance()->listeners().Append(new ZadnyPreskok);
    return RUN_ALL_TESTS();
}
