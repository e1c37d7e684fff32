// Test support: the real recordings and montage in ../shared/data beside the checkout.
//
// A clone without that folder still passes: every test that reads it starts with
// REQUIRE_SHARED_DATA(), which skips the test with one line naming the missing folder.
#ifndef ZOBE_TESTS_SHARED_DATA_H
#define ZOBE_TESTS_SHARED_DATA_H

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace zobe_test {

// The folder of the shared recordings, as the build found it.
inline std::string shared_data(const std::string &rest = "")
{
    return std::string(ZOBE_SHARED_DATA) + rest;
}

inline bool shared_data_present()
{
    struct stat st;
    return stat((shared_data() + "/eeglab30").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zobe_test

#define REQUIRE_SHARED_DATA()                                                                      \
    do {                                                                                           \
        if (!zobe_test::shared_data_present())                                                     \
            GTEST_SKIP() << "skipped: the shared recordings folder " << zobe_test::shared_data()   \
                         << " is missing";                                                         \
    } while (0)

#endif
