// Byte images of the legacy configuration formats.
#include "support/legacy_files.h"

#include <algorithm>
#include <cstring>

#include <qb3fdz/text.h>

namespace qb3fdz::test {
namespace {

// Writes the raw bytes of v at any offset, aligned or not, in the byte order of the machine. A
// string that is too short grows with zero bytes: a WORD put at 46 into 40 bytes makes it 48 long.
template <class T> void Put(std::string& b, std::size_t off, T v) {
    if (off + sizeof v > b.size()) b.resize(off + sizeof v, '\0');
    std::memcpy(&b[off], &v, sizeof v);
}

// GBK text with its NUL, at most width bytes in all (the text is cut to width - 1 bytes).
void PutText(std::string& b, std::size_t off, std::size_t width, const std::string& utf8) {
    std::string gbk = qb3fdz::Utf8ToGbk(utf8);
    // The limit counts bytes of GBK, not characters, and keeps one byte for the NUL: with width 40
    // at most 39 bytes of text remain. Bytes of the field after the NUL keep what they held.
    if (gbk.size() > width - 1) gbk.resize(width - 1);
    if (off + width > b.size()) b.resize(off + width, '\0');
    std::memcpy(&b[off], gbk.data(), gbk.size());
    b[off + gbk.size()] = '\0';
}

// Fills one 48-byte channel record. The single bytes are stored by plain indexing, which does not
// grow the string, so the caller must have sized it for the whole record.
void PutChannel(std::string& b, std::size_t off, const Con2Channel& c) {
    PutText(b, off, 40, c.name);
    b[off + 40] = static_cast<char>(c.code);
    b[off + 44] = static_cast<char>(c.kind);
    b[off + 45] = static_cast<char>(c.owner);
    Put<WORD>(b, off + 46, c.rated);
}

// An entry takes 42 bytes, or 43 with the used flag; the wider spacing chosen by the caller leaves
// zero bytes between entries. As with PutChannel, the string must already be long enough.
void PutEntry(std::string& b, std::size_t off, const Con3Entry& e, bool withUsed) {
    b[off] = static_cast<char>(e.code);
    PutText(b, off + 1, 40, e.name);
    b[off + 41] = static_cast<char>(e.number);
    if (withUsed) b[off + 42] = static_cast<char>(e.used);
}

}  // namespace

// The reference points into the vector, so a later call that grows the list can leave it dangling.
// Assign through it at once.
Con2Channel& Con2File::Analog(std::size_t i) {
    if (analog.size() <= i) analog.resize(i + 1);
    return analog[i];
}

Con2Channel& Con2File::Digital(std::size_t i) {
    if (digital.size() <= i) digital.resize(i + 1);
    return digital[i];
}

// Lays the blocks end to end: head, buses, lines, analog channels, digital channels. With one bus,
// one line and one DSP the lines start at 232 + 72 = 304, the analog records at 456 and the
// digital ones at 1224, and the image is 2760 bytes long.
std::string Con2File::Bytes() const {
    const std::size_t nBus = buses.size(), nLine = lines.size(), nA = 16u * dsps, nD = 32u * dsps;
    const std::size_t linePos = 232 + 72 * nBus, aPos = linePos + 152 * nLine, dPos = aPos + 48 * nA;
    std::string b(dPos + 48 * nD, '\0');
    PutText(b, 0, 16, "KqmPtrDefine");
    PutText(b, 24, 40, station);
    PutText(b, 64, 16, code);
    PutText(b, 80, 48, recorder);
    Put<double>(b, 128, range3Uo);
    Put<double>(b, 152, rangeU);
    Put<double>(b, 192, freq);
    // The head stores the block positions as 16-bit values, so a station has to be small enough
    // for dPos to stay below 65536.
    Put<WORD>(b, 208, 232);
    Put<WORD>(b, 210, static_cast<WORD>(linePos));
    Put<WORD>(b, 212, static_cast<WORD>(aPos));
    Put<WORD>(b, 214, static_cast<WORD>(dPos));
    b[218] = static_cast<char>(nBus);
    b[219] = static_cast<char>(nLine);
    b[221] = static_cast<char>(dsps);
    for (std::size_t i = 0; i < nBus; ++i) {
        const std::size_t o = 232 + 72 * i;
        PutText(b, o, 40, buses[i].name);
        Put<double>(b, o + 48, buses[i].ratedSecondary);
        Put<double>(b, o + 56, buses[i].ratedPrimary);
        b[o + 65] = static_cast<char>(buses[i].pos);
    }
    for (std::size_t j = 0; j < nLine; ++j) {
        const Con2Line& l = lines[j];
        const std::size_t o = linePos + 152 * j;
        PutText(b, o, 40, l.name);
        Put<double>(b, o + 40, l.value40);
        Put<double>(b, o + 56, l.ratedPrimary);
        Put<double>(b, o + 64, l.ratedSecondary);
        for (std::size_t k = 0; k < 6; ++k) Put<double>(b, o + 72 + 8 * k, l.values72[k]);
        std::memcpy(&b[o + 120], l.bytes120.data(), 16);
        Put<double>(b, o + 136, l.value136);
        b[o + 144] = static_cast<char>(l.bus);
        b[o + 145] = static_cast<char>(j);
        b[o + 146] = static_cast<char>(l.kind);
    }
    // Slots past the end of a list get this default channel, whose owner is 255. List entries
    // beyond 16 or 32 per DSP are not written.
    const Con2Channel none;
    for (std::size_t i = 0; i < nA; ++i) PutChannel(b, aPos + 48 * i, i < analog.size() ? analog[i] : none);
    for (std::size_t i = 0; i < nD; ++i) PutChannel(b, dPos + 48 * i, i < digital.size() ? digital[i] : none);
    return b;
}

std::string Con3File::Bytes() const {
    const std::size_t n = elements.size();
    std::string b(96 + 2712 * n, '\0');
    // A count of zero or more is written as given, so a test can make it disagree with the
    // elements. The length of the image still follows the real number of elements.
    b[2] = static_cast<char>(count < 0 ? n : static_cast<std::size_t>(count));
    Put<float>(b, 4, freq);
    Put<float>(b, 12, f);
    Put<float>(b, 16, g);
    Put<float>(b, 20, h);
    Put<WORD>(b, 28, word28);
    PutText(b, 30, 40, station);
    Put<WORD>(b, 70, number);
    Put<WORD>(b, 72, word72);
    Put<WORD>(b, 74, buses);
    for (std::size_t i = 0; i < 4; ++i) Put<float>(b, 76 + 4 * i, busVoltage[i]);
    b[92] = static_cast<char>(dsps);
    for (std::size_t j = 0; j < n; ++j) {
        const Con3Element& e = elements[j];
        const std::size_t o = 96 + 2712 * j;
        Put<float>(b, o + 0, e.value0);
        Put<float>(b, o + 4, e.value4);
        Put<float>(b, o + 8, e.ratio);
        Put<float>(b, o + 12, e.ratedSecondary);
        for (std::size_t k = 0; k < 8; ++k) Put<float>(b, o + 16 + 4 * k, e.values16[k]);
        b[o + 48] = static_cast<char>(e.bus);
        PutText(b, o + 51, 40, e.name);
        b[o + 92] = static_cast<char>(e.digitalCount < 0 ? e.digital.size() : static_cast<std::size_t>(e.digitalCount));
        b[o + 93] = static_cast<char>(e.hfCount < 0 ? e.hf.size() : static_cast<std::size_t>(e.hfCount));
        // The caps keep each list inside its own area. Voltage entries start at 135 and are 44
        // bytes apart, so a fifth one would land on 135 + 176 = 311, the first current entry.
        for (std::size_t k = 0; k < std::min<std::size_t>(e.voltage.size(), 4); ++k)
            PutEntry(b, o + 135 + 44 * k, e.voltage[k], true);
        for (std::size_t k = 0; k < std::min<std::size_t>(e.current.size(), 4); ++k)
            PutEntry(b, o + 311 + 44 * k, e.current[k], true);
        // The last of the 32 entries starts at 488 + 45 * 31 = 1883 and ends before 1925, just
        // short of the next list at 1927.
        for (std::size_t k = 0; k < std::min<std::size_t>(e.digital.size(), 32); ++k)
            PutEntry(b, o + 488 + 45 * k, e.digital[k], false);
        for (std::size_t k = 0; k < std::min<std::size_t>(e.hf.size(), 16); ++k)
            PutEntry(b, o + 1927 + 44 * k, e.hf[k], false);
    }
    return b;
}

}  // namespace qb3fdz::test
