// Build-time tool: turns PC screen fonts (PSF version 1, gzip-compressed, with a Unicode
// table) into the kit's C++ font tables, glyphs picked by the code page 437 shape of each
// code 0 ... 255. A code whose shape the font lacks gets an empty glyph and a 0 in the
// presence table. Usage: psf_to_cpp OUT.cpp NAME8x8 FONT8.psf.gz NAME8x14 FONT14.psf.gz
// Exits 1 with a message on a file it cannot read or a font that is not what it expects.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// Unicode code point of each code page 437 shape; code 0 has none.
const unsigned short cp437_unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Font {
    int height = 0;
    std::vector<unsigned char> glyphs;   // 256 x height, empty glyphs where none
    std::vector<unsigned char> present;  // 256 flags
};

[[noreturn]] void fail(const char *what, const char *path)
{
    std::fprintf(stderr, "psf_to_cpp: %s: %s\n", what, path);
    std::exit(1);
}

std::vector<unsigned char> read_gzip(const char *path)
{
    gzFile f = gzopen(path, "rb");
    if (!f)
        fail("cannot open", path);
    std::vector<unsigned char> data;
    unsigned char buf[65536];
    for (;;) {
        int n = gzread(f, buf, sizeof buf);
        if (n < 0)
            fail("cannot read", path);
        if (n == 0)
            break;
        data.insert(data.end(), buf, buf + n);
        if (data.size() > (1u << 22))
            fail("too large", path);
    }
    gzclose(f);
    return data;
}

Font load_psf1(const char *path, int want_height)
{
    std::vector<unsigned char> d = read_gzip(path);
    if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04)
        fail("not a PSF1 font", path);
    int mode = d[2], height = d[3];
    if (height != want_height)
        fail("unexpected glyph height", path);
    if (!(mode & 0x02))
        fail("no Unicode table", path);
    size_t count = (mode & 0x01) ? 512 : 256;
    size_t table = 4 + count * height;
    if (d.size() < table)
        fail("truncated glyphs", path);

    // Unicode table: per glyph, 16-bit little-endian code points up to 0xFFFF; 0xFFFE starts
    // sequences, which we skip. The first glyph naming a code point wins.
    std::map<unsigned, size_t> glyph_of;
    size_t pos = table;
    for (size_t g = 0; g < count; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (pos + 2 > d.size())
                fail("truncated Unicode table", path);
            unsigned u = d[pos] | (d[pos + 1] << 8);
            pos += 2;
            if (u == 0xFFFF)
                break;
            if (u == 0xFFFE) {
                in_sequence = true;
                continue;
            }
            if (!in_sequence)
                glyph_of.emplace(u, g);
        }
    }

    Font font;
    font.height = height;
    font.glyphs.assign(256 * height, 0);
    font.present.assign(256, 0);
    for (int code = 1; code < 256; ++code) {
        auto it = glyph_of.find(cp437_unicode[code]);
        if (it == glyph_of.end())
            continue;
        const unsigned char *src = &d[4 + it->second * height];
        std::copy(src, src + height, &font.glyphs[code * height]);
        font.present[code] = 1;
    }
    return font;
}

void write_font(FILE *out, const char *name, const Font &font)
{
    std::fprintf(out, "const unsigned char %s[256 * %d] = {\n", name, font.height);
    for (int code = 0; code < 256; ++code) {
        std::fprintf(out, "   ");
        for (int r = 0; r < font.height; ++r)
            std::fprintf(out, " 0x%02X,", font.glyphs[code * font.height + r]);
        std::fprintf(out, "  // %d\n", code);
    }
    std::fprintf(out, "};\nconst unsigned char %s_present[256] = {", name);
    for (int code = 0; code < 256; ++code)
        std::fprintf(out, "%s%d,", code % 32 == 0 ? "\n    " : " ", font.present[code]);
    std::fprintf(out, "\n};\n\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: psf_to_cpp OUT.cpp NAME8x8 FONT8 NAME8x14 FONT14\n");
        return 1;
    }
    Font f8 = load_psf1(argv[3], 8);
    Font f14 = load_psf1(argv[5], 14);
    FILE *out = std::fopen(argv[1], "w");
    if (!out)
        fail("cannot write", argv[1]);
    std::fprintf(out, "// Generated at build time from the console fonts; do not edit.\n");
    std::fprintf(out, "#include \"graphics/kit/fonts.h\"\n\n");
    write_font(out, argv[2], f8);
    write_font(out, argv[4], f14);
    if (std::fclose(out) != 0)
        fail("cannot write", argv[1]);
    return 0;
}
