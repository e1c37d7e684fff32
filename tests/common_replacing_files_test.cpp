// Replacing a file through the programs: ZOBE_I's input list, ZOBE_M's model-map file over the
// list, and ZOBE_A's template list and model-map files keep each file's mode (0640 stays 0640);
// ZOBE_M and ZOBE_A refuse a file the user may not write (read-only, another user's) before
// they compute: status 1, the file named with the cause, every file as it was; ZOBE_I gives
// the same cause line for another user's list. The programs run as built, on a small synthetic
// study of four channels.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "map_text.h"

namespace {

using zobe_test::Child_Result;
using zobe_test::describe;
using zobe_test::read_whole_file;
using zobe_test::run_program;
using zobe_test::Temp_Dir;
using zobe_test::write_whole_file;

const char MONTAGE[] = "//LAYOUT CHANNELS 4 FORMAT 2 x 2 ASSIGN #0 #1 #2 #3\n";
const std::vector<std::string> MODEL_FILES = {"m1.mmp", "m2.mmp"};

std::string list_text(int total_maps, const std::vector<std::string> &names)
{
    std::string s = "//GENERAL\n  TOTAL_FILES : " + std::to_string(names.size()) +
                    "\n  TOTAL_MAPS  : " + std::to_string(total_maps) + "\n//FILES\n";
    for (const std::string &n : names)
        s += "  " + n + "\n";
    return s;
}

zobe_test::Environment environment(const Temp_Dir &dir)
{
    return {{"LOCFILE", dir / "grid.loc"}, {"GRAPHICS", ""}, {"HALT", ""},
            {"GRX20DRV", "memory"},        {"DISPLAY", ""},  {"WAYLAND_DISPLAY", ""}};
}

// The study: the montage, a.eeg, run.lst naming it (for ZOBE_M), the model-map files m1.mmp and
// m2.mmp made from it by ZOBE_M, and study.lst naming them (for ZOBE_A), all 0644.
void make_study(const Temp_Dir &dir)
{
    write_whole_file(dir / "grid.loc", MONTAGE);
    write_whole_file(dir / "a.eeg", zobe_test::three_map_recording());
    for (const std::string &name : MODEL_FILES) {
        write_whole_file(dir / name, list_text(3, {"a.eeg"}));
        const Child_Result r = run_program("zobe_m", {name}, dir.path, "", environment(dir));
        ASSERT_EQ(r.status, 0) << "zobe_m " << name << ": " << describe(r);
    }
    write_whole_file(dir / "run.lst", list_text(3, {"a.eeg"}));
    write_whole_file(dir / "study.lst", list_text(3, MODEL_FILES));
    for (const char *name : {"grid.loc", "a.eeg", "run.lst", "study.lst", "m1.mmp", "m2.mmp"})
        ASSERT_EQ(chmod((dir / name).c_str(), 0644), 0);
}

struct File_State {
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const File_State &o) const
    {
        return bytes == o.bytes && mode == o.mode && owner == o.owner;
    }
};

std::map<std::string, File_State> folder_state(const Temp_Dir &dir)
{
    std::map<std::string, File_State> files;
    for (auto &e : std::filesystem::directory_iterator(dir.path)) {
        struct stat st;
        const std::string path = e.path().string();
        if (stat(path.c_str(), &st) != 0)
            continue;
        files[e.path().filename().string()] = {read_whole_file(path), st.st_mode & 07777,
                                               st.st_uid};
    }
    return files;
}

// The files that differ between two states of a folder, each with what differs ("" when none).
std::string changes(const std::map<std::string, File_State> &before,
                    const std::map<std::string, File_State> &after)
{
    std::string text;
    for (const auto &b : before) {
        const auto a = after.find(b.first);
        if (a == after.end())
            text += b.first + " is gone\n";
        else if (!(a->second == b.second))
            text += b.first + " changed" + (a->second.bytes != b.second.bytes ? " bytes" : "") +
                    (a->second.mode != b.second.mode ? " mode" : "") +
                    (a->second.owner != b.second.owner ? " owner" : "") + "\n";
    }
    for (const auto &a : after)
        if (!before.count(a.first))
            text += a.first + " is new\n";
    return text;
}

struct Program_Run {
    const char *what;
    const char *program;
    std::vector<std::string> args;
    const char *input;
    std::vector<std::string> replaced;  // the files the run replaces
};

const Program_Run RUNS[] = {
    {"ZOBE_I's input list", "zobe_i", {"*.eeg", "run.lst", "4"}, "", {"run.lst"}},
    {"ZOBE_M's model-map file", "zobe_m", {"run.lst"}, "", {"run.lst"}},
    {"ZOBE_A's rewrites", "zobe_a", {"study.lst"}, "y", {"study.lst", "m1.mmp", "m2.mmp"}},
};

// Fault guarded: a replaced file took the mode of a new file (0600 from the temporary, or the
// umask's) instead of its own.
TEST(ReplacingFiles, EveryReplacedFileKeepsItsMode)
{
    for (const Program_Run &run : RUNS) {
        Temp_Dir dir;
        ASSERT_NO_FATAL_FAILURE(make_study(dir));
        const mode_t modes[] = {0640, 0604, 0660};
        for (size_t i = 0; i < run.replaced.size(); ++i)
            ASSERT_EQ(chmod((dir / run.replaced[i]).c_str(), modes[i]), 0);
        const auto before = folder_state(dir);
        Child_Result r = run_program(run.program, run.args, dir.path, run.input, environment(dir));
        ASSERT_EQ(r.status, 0) << run.what << "\n" << r.err;
        const auto after = folder_state(dir);
        EXPECT_EQ(after.size(), before.size()) << run.what;  // no temporary left
        for (size_t i = 0; i < run.replaced.size(); ++i) {
            const std::string &name = run.replaced[i];
            EXPECT_NE(after.at(name).bytes, before.at(name).bytes) << run.what << ": " << name;
            EXPECT_EQ(after.at(name).mode, modes[i])
                << run.what << ": " << name << " is " << std::oct << after.at(name).mode;
        }
    }
}

// Fault guarded: a rename needs only the folder's permission, so ZOBE_M and ZOBE_A replaced a
// read-only file (root too, who may write anything by permission) and went on. Each refuses
// the first file it may not write before anything is written.
TEST(ReplacingFiles, AReadOnlyFileIsRefusedAndEveryFileStaysAsItWas)
{
    for (const Program_Run &run : RUNS) {
        if (std::string(run.program) == "zobe_i")
            continue;  // an input list is made anew, from the names alone
        for (const std::string &read_only : run.replaced) {
            Temp_Dir dir;
            ASSERT_NO_FATAL_FAILURE(make_study(dir));
            ASSERT_EQ(chmod((dir / read_only).c_str(), 0444), 0);
            const auto before = folder_state(dir);
            Child_Result r =
                run_program(run.program, run.args, dir.path, run.input, environment(dir));
            EXPECT_EQ(r.status, 1) << run.what << ": " << read_only << ", " << describe(r);
            const std::string message = "\t" + read_only +
                                        " may not be written (Permission denied)\n\a\n\tERROR: "
                                        "Cannot write file " +
                                        read_only + ".\n";
            ASSERT_GE(r.err.size(), message.size()) << r.err;
            EXPECT_EQ(r.err.substr(r.err.size() - message.size()), message) << run.what;
            EXPECT_EQ(changes(before, folder_state(dir)), "") << run.what << ": " << read_only;
        }
    }
}

// Another user's files in a folder everybody may write: ZOBE_M and ZOBE_A, run as a user who
// may not write them, refuse them (before: replaced them and took them over).
// Run as another user: a file of root's that the user may not write, and one the user may
// write in a folder the user may not (the temporary goes beside the file). Fault guarded: the
// folder was not checked, so ZOBE_A rewrote every other file of the study and then failed on
// that one, and ZOBE_M computed and then failed with "Cannot open file". Fault guarded too:
// the refusal for the folder's sake said that the file, which the user may write, may not be.
// ZOBE_I, which cannot open the list it replaces, says why with the same line (before: only
// "Cannot open file").
TEST(ReplacingFiles, AnotherUsersFileIsRefusedAndStaysTheirs)
{
    uid_t uid;
    gid_t gid;
    if (!zobe_test::other_user(&uid, &gid))
        GTEST_SKIP() << "acting as another user needs root";
    // The study where the other user can reach it. Fault guarded: under a private TMPDIR the
    // programs, run as that user, could not read LOCFILE and ended with "Cannot read montage".
    const std::string reachable = zobe_test::folder_reachable_by(uid, gid);
    if (reachable.empty())
        GTEST_SKIP() << "the other user can reach neither the temporary folder nor /tmp nor "
                        "/var/tmp";
    const struct {
        const char *what;
        mode_t folder, files;
        const char *cause;  // @ the folder, # the first file refused
    } setups[] = {
        {"another user's file", 0777, 0644, "\t# may not be written (Permission denied)\n"},
        {"a file in a folder the user may not write", 0755, 0666,
         "\tThe folder @ may not be written (Permission denied): # is replaced by a new file "
         "made there\n"},
    };
    for (const auto &setup : setups) {
        for (const Program_Run &run : RUNS) {
            SCOPED_TRACE(std::string(setup.what) + ", " + run.what);
            Temp_Dir dir(reachable);
            ASSERT_NO_FATAL_FAILURE(make_study(dir));
            for (const auto &e : std::filesystem::directory_iterator(dir.path))
                ASSERT_EQ(chmod(e.path().c_str(), setup.files), 0);
            ASSERT_EQ(chmod(dir.path.c_str(), setup.folder), 0);
            const auto before = folder_state(dir);
            const std::string program = std::string(ZOBE_BIN_DIR) + "/" + run.program;
            const int CLOSED_TO_OTHERS = 95;
            Child_Result r = zobe_test::run_in_child(
                [&] {
                    if (!zobe_test::become_user(uid, gid)) {
                        perror("acting as another user");
                        _exit(96);
                    }
                    if (access(program.c_str(), X_OK) != 0)
                        _exit(CLOSED_TO_OTHERS);  // the build folder is closed to other users
                    zobe_test::exec_program(program, run.args);
                },
                run.input, environment(dir), dir.path);
            if (r.status == CLOSED_TO_OTHERS)
                GTEST_SKIP() << "the built programs cannot be run as another user from here";
            EXPECT_EQ(r.status, 1) << describe(r);
            std::string cause = zobe_test::with_name(setup.cause, dir.path);
            cause.replace(cause.find('#'), 1, run.replaced[0]);
            EXPECT_NE(r.err.find(cause), std::string::npos) << describe(r);
            // Refused before the work: ZOBE_M's clustering never started.
            EXPECT_EQ(r.out.find("starting optimization"), std::string::npos) << r.out;
            EXPECT_EQ(changes(before, folder_state(dir)), "") << describe(r);
        }
    }
}

}  // namespace
