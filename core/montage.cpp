// Montage reader: parses the montage file into a Montage, the LOCFILE lookup around it, and
// the quick channel count of that file.
//
// Owns the path buffer that Load_Locfile_Montage returns. Read_Montage and
// Get_Locfile_Channels never print: they return their result codes (and the cause of a bad
// file) and the caller decides. Only Load_Locfile_Montage ends the program; the two printers
// write the cause line of a bad montage and the channel-count warning.
#include "core/montage.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "core/exits.h"
#include "core/fields.h"
#include "core/text_format.h"
#include "core/textfile.h"
#include "core/value_reader.h"

namespace {

const char LOCFILE_UNSET[] = "LOCFILE not defined";
const char CANNOT_READ_MONTAGE[] = "Cannot read montage.";
const char MONTAGE_FILE_BAD[] = "Montage file bad.";

const char FAULT_LINE[] = "Montage file %s: %s";
const char COUNT_WARNING[] =
    "\tWARNING: %s of %s holds %i values, but the montage in LOCFILE (%s) has %i channels.\n";
const char LOCFILE_UNSET_WORD[] = "unset";

std::string locfile_path;

// The cause of a RESULT_BAD_CONTENT, noted for the caller (the first cause met is kept).
struct Fault_Note {
    std::string *text;
    int bad(const std::string &cause)
    {
        if (text && text->empty())
            *text = cause;
        return RESULT_BAD_CONTENT;
    }
};

// Reads a word; a word over the cap (no montage holds one) or the end of the file is noted.
bool read_word(FILE *stream, std::string *word, Fault_Note *note, const char *ends_where)
{
    const int got = Read_Word_Field(stream, word);
    if (got == 1)
        return true;
    if (got == FIELD_LONG_WORD)
        note->bad(Format_Text("a word longer than %i characters", (int)MAX_VALUE_TOKEN));
    else
        note->bad(Format_Text("the file ends %s", ends_where));
    return false;
}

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
int read_assign(FILE *stream, Montage *montage, Fault_Note *note)
{
    montage->assign.clear();
    int count = montage->channels > 0 ? montage->channels : 0;
    // The table grows with the tokens read, so a huge CHANNELS in a short file is refused as
    // incomplete instead of allocated up front.
    montage->assign.reserve(count < 1024 ? count : 1024);
    std::string word;
    for (int c = 0; c < count; c++) {
        if (!read_word(stream, &word, note, "inside ASSIGN"))
            return RESULT_BAD_CONTENT;
        if (word[0] == 'I') {
            montage->assign.push_back(-1);
        } else if (word[0] == '#') {
            long long cell = number_after_first(word);
            if (cell > INT16_MAX)  // cannot be stored as a cell
                return note->bad(
                    Format_Text("ASSIGN cell %.40s of channel %i is too large", word.c_str(), c));
            montage->assign.push_back(static_cast<int16_t>(cell));
        } else {
            return note->bad(Format_Text(
                "ASSIGN word \"%.40s\" for channel %i is neither #cell nor I", word.c_str(), c));
        }
    }
    return RESULT_OK;
}

// What the map renderer relies on: a channel table that matches the count and cells that lie
// inside the grid.
int check_montage(const Montage &m, bool have_reference, Fault_Note *note)
{
    if (m.channels < 1)
        return note->bad(
            Format_Text("CHANNELS %i: a montage needs 1 channel or more", (int)m.channels));
    if (m.assign.size() != static_cast<size_t>(m.channels))
        return note->bad(Format_Text("ASSIGN holds %i cells for CHANNELS %i", (int)m.assign.size(),
                                     (int)m.channels));
    if (m.grid_width < 1 || m.grid_height < 1)
        return note->bad(Format_Text("FORMAT %i x %i: the grid needs 1 row and 1 column or more",
                                     (int)m.grid_width, (int)m.grid_height));
    long long cells = static_cast<long long>(m.grid_width) * m.grid_height;
    for (size_t c = 0; c < m.assign.size(); c++)
        if (m.assign[c] >= cells)
            return note->bad(
                Format_Text("ASSIGN cell #%i of channel %i lies outside the FORMAT %i x %i grid",
                            (int)m.assign[c], (int)c, (int)m.grid_width, (int)m.grid_height));
    if (have_reference && m.reference >= cells)
        return note->bad(Format_Text("REFERENCE cell #%i lies outside the FORMAT %i x %i grid",
                                     (int)m.reference, (int)m.grid_width, (int)m.grid_height));
    long long needed = static_cast<long long>(m.electrodes) - (have_reference ? 1 : 0);
    if (m.channels < needed)
        return note->bad(Format_Text("ELECTRODES %i need %lli channels, CHANNELS is %i",
                                     (int)m.electrodes, needed, (int)m.channels));
    return RESULT_OK;
}

int parse_montage(FILE *stream, Montage *montage, Fault_Note *note)
{
    std::string word;
    do {
        if (!read_word(stream, &word, note, "before the //LAYOUT section"))
            return RESULT_BAD_CONTENT;
    } while (!is_keyword(word, "//LAYOUT"));

    bool have_channels = false, have_electrodes = false, have_reference = false;
    bool have_format = false, have_assign = false;
    // Nothing after the point where CHANNELS, FORMAT and ASSIGN are all known is read.
    while (!(have_channels && have_format && have_assign)) {
        const std::string missing = std::string(have_channels ? "" : " CHANNELS") +
                                    (have_format ? "" : " FORMAT") + (have_assign ? "" : " ASSIGN");
        const std::string ends_where = "before" + missing;
        if (!read_word(stream, &word, note, ends_where.c_str()))
            return RESULT_BAD_CONTENT;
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
            if (!read_word(stream, &word, note, "after REFERENCE"))
                return RESULT_BAD_CONTENT;
            long long cell = number_after_first(word);
            montage->reference = cell > INT32_MAX ? INT32_MAX : static_cast<int32_t>(cell);
            have_reference = true;
        } else if (is_keyword(word, "FORMAT")) {
            read_format(stream, montage);
            have_format = true;
        } else if (is_keyword(word, "ASSIGN")) {
            if (!have_channels && !have_electrodes)
                return note->bad("ASSIGN before CHANNELS");
            int result = read_assign(stream, montage, note);
            if (result != RESULT_OK)
                return result;
            have_assign = true;
        }
    }
    return check_montage(*montage, have_reference, note);
}

}  // namespace

int Read_Montage(const char *path, Montage *montage, std::string *fault)
{
    if (fault)
        fault->clear();
    Fault_Note note{fault};
    montage->channels = 0;
    montage->electrodes = 0;
    montage->reference = -1;
    montage->grid_width = 0;
    montage->grid_height = 0;
    montage->assign.clear();

    std::unique_ptr<FILE, File_Closer> stream(Open_Text_File(path, "r"));
    if (!stream)
        return RESULT_CANNOT_OPEN;
    try {
        return parse_montage(stream.get(), montage, &note);
    } catch (const std::bad_alloc &) {
        return RESULT_NO_MEMORY;
    }
}

const char *Load_Locfile_Montage(Montage *montage)
{
    const char *locfile = std::getenv("LOCFILE");
    if (!locfile)
        Exit_With_Error(LOCFILE_UNSET);
    locfile_path = locfile;
    std::string fault;
    switch (Read_Montage(locfile_path.c_str(), montage, &fault)) {
    case RESULT_OK: break;
    case RESULT_CANNOT_OPEN: Exit_With_Error(CANNOT_READ_MONTAGE);
    case RESULT_BAD_CONTENT:
        Print_Montage_Fault(locfile_path.c_str(), fault);
        Exit_With_Error(MONTAGE_FILE_BAD);
    default: Exit_No_Memory();
    }
    return locfile_path.c_str();
}

void Print_Montage_Fault(const char *path, const std::string &fault)
{
    if (fault.empty())
        return;
    Print_Cause_Line(Format_Text(FAULT_LINE, path, fault.c_str()).c_str());
}

void Warn_Channel_Count(const char *what, const char *path, int values, int channels)
{
    if (values == channels)
        return;
    std::fflush(stdout);
    std::fprintf(stderr, COUNT_WARNING, what, path, values, Get_Locfile_Name(), channels);
}

const char *Get_Locfile_Name()
{
    const char *locfile = std::getenv("LOCFILE");
    return locfile ? locfile : LOCFILE_UNSET_WORD;
}

int Get_Locfile_Channels()
{
    const char *locfile = std::getenv("LOCFILE");
    if (!locfile)
        return LOCFILE_CHANNELS_UNSET;
    std::unique_ptr<FILE, File_Closer> stream(Open_Text_File(locfile, "r"));
    if (!stream)
        return LOCFILE_CHANNELS_UNREADABLE;
    int channels = LOCFILE_CHANNELS_UNREADABLE;
    try {
        // The first CHANNELS anywhere counts, //LAYOUT or not.
        std::string word;  // a word over the cap ends the search: no montage holds one
        while (Read_Word_Field(stream.get(), &word) == 1) {
            if (is_keyword(word, "CHANNELS")) {
                int value = 0;
                if (Read_Int_Field(stream.get(), &value) == 1)
                    channels = value;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        return LOCFILE_CHANNELS_NO_MEMORY;
    }
    return channels;
}
