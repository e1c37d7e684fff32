// The model-map writer's second value layout (seven values a line, four decimals) and the
// template list, byte for byte. ZOBE_M's layout is pinned by the model driver's tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "child_process.h"
#include "core/system.h"
#include "fault_injection.h"
#include "programs/common/modelmap_file.h"

namespace {

using zobe_test::read_whole_file;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

// Solution 2 of 14 channels: map 0 holds 0.1, 0.2, ... 1.4, map 1 their negatives / 10.
std::vector<float> store_of_two_maps()
{
    std::vector<float> store(2 * 14);
    for (int c = 0; c < 14; ++c) {
        store[c] = 0.1f * (c + 1);
        store[14 + c] = -0.01f * (c + 1);
    }
    return store;
}

const char MAPS_14[] = "  PROTOTYPES: 2\r\n"
                       "  0.1000  0.2000  0.3000  0.4000  0.5000  0.6000  0.7000\r\n"
                       "0.8000  0.9000  1.0000  1.1000  1.2000  1.3000  1.4000\r\n"
                       "\r\n"
                       "-0.0100  -0.0200  -0.0300  -0.0400  -0.0500  -0.0600  -0.0700\r\n"
                       "-0.0800  -0.0900  -0.1000  -0.1100  -0.1200  -0.1300  -0.1400\r\n"
                       "\r\n";

// Keys of 0 or below are left out (TOTAL_MAPS always written); with 14 channels each map is two
// lines of seven values and an empty line.
TEST(ModelMapFile, SevenValuesALineAndOnlyKeysAboveZero)
{
    Temp_Dir dir;
    const std::string path = dir / "a.mmp";
    write_whole_file(path, "old");
    General_Info keys;
    keys.total_frames = 931;
    keys.total_maps = 2;
    keys.total_files = 1;
    keys.reruns = 0;
    keys.opt_maps = -1;
    std::vector<float> store = store_of_two_maps();
    ASSERT_EQ(Replace_Model_Map_File(path.c_str(), keys, {"a.eeg"}, store.data(), 14,
                                     VALUES_SEVEN_A_LINE),
              RESULT_OK);
    EXPECT_EQ(read_whole_file(path), std::string("//GENERAL\r\n"
                                                 "  TOTAL_FRAMES: 931\r\n"
                                                 "  TOTAL_MAPS  : 2\r\n"
                                                 "  TOTAL_FILES : 1\r\n"
                                                 "\r\n"
                                                 "//FILES\r\n"
                                                 "  a.eeg\r\n"
                                                 "\r\n"
                                                 "//MAPS\r\n") +
                                         MAPS_14);
}

TEST(ModelMapFile, TemplateListBytes)
{
    Temp_Dir dir;
    const std::string path = dir / "study.lst";
    write_whole_file(path, "old");
    std::vector<float> store = store_of_two_maps();
    ASSERT_EQ(Replace_Template_List(path.c_str(), {"a.mmp", "b.mmp"}, 2, store.data(), 14),
              RESULT_OK);
    EXPECT_EQ(read_whole_file(path), "//GENERAL\r\n"
                                     "  INPUT_LIST  : " +
                                         path +
                                         " (2 files)\r\n"
                                         "  TOTAL_FILES : 2\r\n"
                                         "  TOTAL_MAPS  : 2\r\n"
                                         "\r\n"
                                         "//FILES\r\n"
                                         "  a.mmp\r\n"
                                         "  b.mmp\r\n"
                                         "\r\n"
                                         "//MAPS\r\n"
                                         "\r\n" +
                                         MAPS_14);
    EXPECT_EQ(zobe_test::count_entries(dir.path), 1);  // no temporary file left beside it
}

// Fault guarded: a run that held its list locked lost the lock when it replaced the list (the
// lock stayed on the old file), so another run could read the new list while the first still
// rewrote the files it names. The new list is locked before it takes the old one's place.
TEST(ModelMapFile, TemplateListStaysLockedThroughItsReplacement)
{
    Temp_Dir dir;
    const std::string path = dir / "study.lst";
    write_whole_file(path, "old");
    File_Lock held, new_lock, other;
    ASSERT_EQ(Lock_File(&held, path.c_str(), FILE_LOCK_EXCLUSIVE, FILE_LOCK_TRY), RESULT_OK);
    std::vector<float> store = store_of_two_maps();
    Replacement r;
    ASSERT_EQ(Write_Template_List_Replacement(&r, path.c_str(), {"a.mmp"}, 2, store.data(), 14,
                                              &new_lock),
              RESULT_OK);
    ASSERT_EQ(Commit_Replacement(&r), RESULT_OK);
    ASSERT_GE(new_lock.fd, 0);
    struct stat named {
    }, locked{};
    ASSERT_EQ(stat(path.c_str(), &named), 0);
    ASSERT_EQ(fstat(new_lock.fd, &locked), 0);
    EXPECT_EQ(named.st_ino, locked.st_ino);
    Unlock_File(&held);
    EXPECT_EQ(Lock_File(&other, path.c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY), FILE_LOCK_BUSY);
    Unlock_File(&new_lock);
    EXPECT_EQ(Lock_File(&other, path.c_str(), FILE_LOCK_SHARED, FILE_LOCK_TRY), RESULT_OK);
    Unlock_File(&other);
    EXPECT_EQ(zobe_test::count_entries(dir.path), 1);
}

// The two writers fault-injected at every byte (a file-size limit in a child that starts as a
// program does, so SIGXFSZ is ignored) and on /dev/full: a failed write is reported and the
// old file stays byte for byte, with no temporary beside it.
// Fault guarded: /dev/full (or /dev/null) as the target was replaced by a regular file where
// the user may write to /dev; a device is now written in place.
TEST(ModelMapFile, EveryByteOfBothWritersFailsCleanly)
{
    const std::vector<float> store = store_of_two_maps();
    General_Info keys;
    keys.total_maps = 2;
    keys.total_files = 1;
    const struct {
        const char *what;
        std::function<int(const char *)> write;
    } writers[] = {
        {"model-map file",
         [&](const char *path) {
             return Replace_Model_Map_File(path, keys, {"a.eeg"}, store.data(), 14);
         }},
        {"template list",
         [&](const char *path) {
             return Replace_Template_List(path, {"a.mmp", "b.mmp"}, 2, store.data(), 14);
         }},
    };
    for (const auto &w : writers) {
        Temp_Dir dir;
        write_whole_file(dir / "out.lst", "the old list\n");
        auto body = [&] {
            Start_System_Services();
            const int result = w.write("out.lst");
            if (result != RESULT_OK)
                std::fputs(result == RESULT_CANNOT_WRITE ? "cannot write\n" : "other\n", stderr);
            std::exit(result == RESULT_OK ? 0 : 1);
        };
        const long size =
            zobe_test::sweep_file_limit(w.what, body, dir.path, "", {}, "cannot write", 4000);
        EXPECT_EQ(size, (long)read_whole_file(dir / "out.lst").size()) << w.what;

        EXPECT_EQ(w.write("/dev/full"), RESULT_CANNOT_WRITE) << w.what;
        struct stat st;
        ASSERT_EQ(stat("/dev/full", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(w.write("/dev/null"), RESULT_OK) << w.what;
    }
}

}  // namespace
