// Test support: files a test run writes under the test temporary folder, each removed when the
// run ends (also after failed assertions), and the copies it leaves in the build folder for a
// person to open.
//
// Header only (tests/*.cpp helpers would be linked into every test) and core only, so core_*
// tests may use it. Names carry the process id, so tests running at the same time never meet.
#ifndef ZOBE_TESTS_TEST_FILES_H
#define ZOBE_TESTS_TEST_FILES_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zobe_test {

// A function's static, so the list exists before any test environment reads it.
inline std::vector<std::string> &created_files()
{
    static std::vector<std::string> files;
    return files;
}

struct Remove_Created_Files : testing::Environment {
    void TearDown() override
    {
        for (const std::string &path : created_files())
            std::remove(path.c_str());
    }
};

inline testing::Environment *const remove_created_files =
    testing::AddGlobalTestEnvironment(new Remove_Created_Files);

// A path for the file name, removed at the end of the run; the file is not created.
inline std::string temp_path(const std::string &name)
{
    std::string path = testing::TempDir() + "zobe_" + std::to_string(getpid()) + "_" + name;
    created_files().push_back(path);
    return path;
}

// Puts a copy of the file `from` at `to`, a place that every run in the build folder shares (a
// picture for a person to open), whole: written beside it under a name of this process's own
// and renamed over it, so that runs side by side never meet in a half-written file; the last
// one's stays. false when it could not be put there.
inline bool publish_copy(const std::string &from, const std::string &to)
{
    const std::string part = to + "." + std::to_string(getpid()) + ".part";
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(part, std::ios::binary);
        if (!in || !out || !(out << in.rdbuf()) || !out.flush())
            return std::remove(part.c_str()), false;
    }
    if (std::rename(part.c_str(), to.c_str()) == 0)
        return true;
    std::remove(part.c_str());
    return false;
}

// Writes the bytes as they are (no line end conversion) to a fresh temp_path.
inline std::string write_file(const std::string &name, const std::string &bytes)
{
    std::string path = temp_path(name);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
}

// The text with every line feed preceded by a carriage return, as the suite's files are written.
inline std::string to_crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The text with every line feed turned into a lone carriage return (old Mac line ends).
inline std::string to_cr(const std::string &text)
{
    std::string out = text;
    for (char &c : out)
        if (c == '\n')
            c = '\r';
    return out;
}

// The three line ends a reader takes: LF, CR LF, and a lone CR.
enum Line_End { LF_ENDS, CRLF_ENDS, CR_ENDS };
const Line_End EVERY_LINE_END[] = {LF_ENDS, CRLF_ENDS, CR_ENDS};
inline std::string with_line_ends(const std::string &text, Line_End ends)
{
    return ends == CRLF_ENDS ? to_crlf(text) : ends == CR_ENDS ? to_cr(text) : text;
}
inline const char *line_end_name(Line_End ends)
{
    return ends == CRLF_ENDS ? " CR LF" : ends == CR_ENDS ? " CR" : " LF";
}

}  // namespace zobe_test

#endif
