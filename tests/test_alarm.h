// Test support: an alarm for tests that loop in their own process (clustering runs, restart
// loops). A test that runs longer than TEST_ALARM_SECONDS ends the binary with a line naming
// it, instead of waiting for ctest's timeout; the child-process tests have their own alarm.
//
// Header only (tests/*.cpp helpers would be linked into every test); including it arms the
// alarm for every test of the binary. Forked children (death tests, run_in_child) do not
// inherit a pending alarm; one that sets its own still dies of SIGALRM, as without this header.
#ifndef ZOBE_TESTS_TEST_ALARM_H
#define ZOBE_TESTS_TEST_ALARM_H

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace zobe_test {

// Far above the slowest of these tests in any build type on a machine however busy (seconds),
// above the alarm of the children they start, and before ctest's timeout (tests/CMakeLists.txt).
const unsigned TEST_ALARM_SECONDS = 480;

// The running test's name, for the alarm's message (a signal handler may only write bytes).
inline char alarmed_test[256];

inline void on_test_alarm(int)
{
    static const char head[] = "\nin-process alarm: the test ";
    static const char tail[] = " ran too long (a loop that never ends?)\n";
    ssize_t ignored = write(2, head, sizeof head - 1);
    ignored = write(2, alarmed_test, strlen(alarmed_test));
    ignored = write(2, tail, sizeof tail - 1);
    (void)ignored;
    signal(SIGALRM, SIG_DFL);
    raise(SIGALRM);
}

struct Test_Alarm : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &test) override
    {
        std::snprintf(alarmed_test, sizeof alarmed_test, "%s.%s", test.test_suite_name(),
                      test.name());
        signal(SIGALRM, on_test_alarm);
        alarm(TEST_ALARM_SECONDS);
    }
    void OnTestEnd(const testing::TestInfo &) override { alarm(0); }
};

inline bool arm_test_alarm()
{
    testing::UnitTest::GetInstance()->listeners().Append(new Test_Alarm);
    return true;
}

inline const bool test_alarm_armed = arm_test_alarm();

}  // namespace zobe_test

#endif
