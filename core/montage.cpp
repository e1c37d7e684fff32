// Montage reader: parses the montage file into a Montage, the LOCFILE lookup around it, and
// the quick channel count of that file.
//
// Owns the path buffer that Load_Locfile_Montage returns. Read_Montage and
// Get_Locfile_Channels never print: they return their result codes and the caller decides.
// Only Load_Locfile_Montage ends the program.
#include "core/montage.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/exits.h"
#include "core/fields.h"
#include "core/textfile.h"

namespace {

const char LOCFILE_UNSET[] = "LOCFILE not defined";
const char CANNOT_READ_MONTAGE[] = "Cannot read montage.";
const char MONTAGE_FILE_BAD[] = "Montage file bad.";

std::string locfile_path;

struct File_Closer {
    void operator()(FILE *f) const { std::fclose(f); }
};

bool is_keyword(const std::string &word, const char *keyword)
{
    size_t i = 0;
    for (; i < word.size() && keyword[i] != '\0'; i++)
        if (std::toupper(static_cast<unsigned char>(word[i])) != keyword[i])
            return false;
    return i == word.size() && keyword[i] == '\0';
}

// The decimal digits after a token's first character (#40 gives 40, none give 0). A value
// past any grid saturates, so it is refused as a cell that does not fit, never wrapped.
long long number_after_first(const std::string &word)
{
    long long value = 0;
    for (size_t i = 1; i < word.size() && std::isdigit(static_cast<unsigned char>(word[i])); i++) {
        value = value * 10 + (word[i] - '0');
        if (value > INT32_MAX)
            value = static_cast<long long>(INT32_MAX) + 1;
    }
    return value;
}

// A FORMAT entry reads like "%i %*s %i": a width that does not convert ends the entry there.
void read_format(FILE *stream, Montage *montage)
{
    int value = 0;
    if (Read_Int_Field(stream, &value) != 1)
        return;
    montage->grid_width = value;
    std::string skipped;
    if (Read_Word_Field(stream, &skipped) != 1)
        return;
    if (Read_Int_Field(stream, &value) == 1)
        montage->grid_height = value;
}

// Reads the ASSIGN list: one token per channel the montage holds now.
int read_assign(FILE *stream, Montage *montage)
{
    montage->assign.clear();
    int count = montage->channels > 0 ? montage->channels : 0;
    // The table grows with the tokens read, so a huge CHANNELS in a short file is refused as
    // incomplete instead of allocated up front.
    montage->assign.reserve(count < 1024 ? count : 1024);
    std::string word;
    for (int c = 0; c < count; c++) {
        if (Read_Word_Field(stream, &word) != 1)
            return MONTAGE_BAD;
        if (word[0] == 'I') {
            montage->assign.push_back(-1);
        } else if (word[0] == '#') {
            long long cell = number_after_first(word);
            if (cell > INT16_MAX)  // cannot be stored as a cell
                return MONTAGE_BAD;
            montage->assign.push_back(static_cast<int16_t>(cell));
        } else {
            return MONTAGE_BAD;
        }
    }
    return MONTAGE_OK;
}

// What the map renderer relies on: a channel table that matches the count and cells that lie
// inside the grid.
int check_montage(const Montage &m, bool have_reference)
{
    if (m.channels < 1)
        return MONTAGE_BAD;
    if (m.assign.size() != static_cast<size_t>(m.channels))
        return MONTAGE_BAD;
    if (m.grid_width < 1 || m.grid_height < 1)
        return MONTAGE_BAD;
    long long cells = static_cast<long long>(m.grid_width) * m.grid_height;
    for (int16_t cell : m.assign)
        if (cell >= cells)
            return MONTAGE_BAD;
    if (have_reference && m.reference >= cells)
        return MONTAGE_BAD;
    long long needed = static_cast<long long>(m.electrodes) - (have_reference ? 1 : 0);
    if (m.channels < needed)
        return MONTAGE_BAD;
    return MONTAGE_OK;
}

int parse_montage(FILE *stream, Montage *montage)
{
    std::string word;
    do {
        if (Read_Word_Field(stream, &word) != 1)
            return MONTAGE_BAD;
    } while (!is_keyword(word, "//LAYOUT"));

    bool have_channels = false, have_electrodes = false, have_reference = false;
    bool have_format = false, have_assign = false;
    // Nothing after the point where CHANNELS, FORMAT and ASSIGN are all known is read.
    while (!(have_channels && have_format && have_assign)) {
        if (Read_Word_Field(stream, &word) != 1)
            return MONTAGE_BAD;
        int value = 0;
        if (is_keyword(word, "CHANNELS")) {
            if (Read_Int_Field(stream, &value) == 1) {
                montage->channels = value;
                if (!have_electrodes)
                    montage->electrodes = value;
            }
            have_channels = true;
        } else if (is_keyword(word, "ELECTRODES")) {
            if (Read_Int_Field(stream, &value) == 1)
                montage->electrodes = value;
            have_electrodes = true;
        } else if (is_keyword(word, "REFERENCE")) {
            if (Read_Word_Field(stream, &word) != 1)
                return MONTAGE_BAD;
            long long cell = number_after_first(word);
            montage->reference = cell > INT32_MAX ? INT32_MAX : static_cast<int32_t>(cell);
            have_reference = true;
        } else if (is_keyword(word, "FORMAT")) {
            read_format(stream, montage);
            have_format = true;
        } else if (is_keyword(word, "ASSIGN")) {
            if (!have_channels && !have_electrodes)
                return MONTAGE_BAD;
            int result = read_assign(stream, montage);
            if (result != MONTAGE_OK)
                return result;
            have_assign = true;
        }
    }
    return check_montage(*montage, have_reference);
}

}  // namespace

int Read_Montage(const char *path, Montage *montage)
{
    montage->channels = 0;
    montage->electrodes = 0;
    montage->reference = -1;
    montage->grid_width = 0;
    montage->grid_height = 0;
    montage->assign.clear();

    std::unique_ptr<FILE, File_Closer> stream(Open_Text_File(path, "r"));
    if (!stream)
        return MONTAGE_CANNOT_OPEN;
    try {
        return parse_montage(stream.get(), montage);
    } catch (const std::bad_alloc &) {
        return MONTAGE_NO_MEMORY;
    }
}

const char *Load_Locfile_Montage(Montage *montage)
{
    const char *locfile = std::getenv("LOCFILE");
    if (!locfile)
        Exit_With_Error(LOCFILE_UNSET);
    locfile_path = locfile;
    switch (Read_Montage(locfile_path.c_str(), montage)) {
    case MONTAGE_OK: break;
    case MONTAGE_CANNOT_OPEN: Exit_With_Error(CANNOT_READ_MONTAGE);
    case MONTAGE_BAD: Exit_With_Error(MONTAGE_FILE_BAD);
    default: Exit_No_Memory();
    }
    return locfile_path.c_str();
}

int Get_Locfile_Channels()
{
    const char *locfile = std::getenv("LOCFILE");
    if (!locfile)
        return -1;
    std::unique_ptr<FILE, File_Closer> stream(Open_Text_File(locfile, "r"));
    if (!stream)
        return -3;
    int channels = -3;
    try {
        // The first CHANNELS anywhere counts, //LAYOUT or not.
        std::string word;
        while (Read_Word_Field(stream.get(), &word) == 1) {
            if (is_keyword(word, "CHANNELS")) {
                int value = 0;
                if (Read_Int_Field(stream.get(), &value) == 1)
                    channels = value;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        return -2;
    }
    return channels;
}
