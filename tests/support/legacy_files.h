// Legacy configuration files built byte by byte, for the tests of the legacy readers and of
// `fdz convert`:
//
//   qb3fdz::test::Con2File f;                 // version 2.00, "KqmPtrDefine"
//   f.dsps = 1;
//   f.buses.push_back({"Ⅰ母", 100.0, 220.0});
//   f.lines.push_back({.name = "甲线", .bus = 0});
//   f.Analog(0) = {"Ua", 1, 17, 0, 5770};      // name, code, kind, owner, rated x 100
//   std::string bytes = f.Bytes();
//
//   qb3fdz::test::Con3File g;                 // version 3.00
//   g.elements.push_back({.name = "甲线"});
//   g.elements[0].voltage.push_back({1, "Ua", 1});   // code, name, channel number
//   std::string bytes3 = g.Bytes();
//
// Texts are given in UTF-8 and written as GBK. Every head field that the readers look at
// has a member; the offsets and block sizes of the head are those a recorder writes unless
// a test changes the bytes afterwards.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <qb3fdz/platform.h>

namespace qb3fdz::test {

// ------------------------------------------------------------------ version 2.00
struct Con2Bus {
    std::string name;
    double ratedSecondary = 100.0;
    double ratedPrimary = 220.0;
    BYTE pos = 0;
};

struct Con2Line {
    std::string name;
    double value40 = 0.0;          // line values carried into the primary unit
    double value136 = 0.0;
    double ratedPrimary = 600.0;   // A
    double ratedSecondary = 5.0;   // A
    std::array<double, 6> values72{};
    std::array<BYTE, 16> bytes120{};
    BYTE bus = 0;                  // 0-based bus index
    BYTE kind = 0;                 // 2 bypass, 3 bus coupler, 4 transformer, else a line
};

struct Con2Channel {
    std::string name;
    BYTE code = 0;
    BYTE kind = 0;                 // analog: 17 U, 33 I, 34 HF, 81 DC U, 97 DC I
    BYTE owner = 255;              // bus (kind 17) or line index; 255 none
    WORD rated = 0;                // rated value x 100
};

struct Con2File {
    std::string station = "测试站";
    std::string code = "0012";
    std::string recorder = "2号录波器";
    double range3Uo = 173.2;
    double rangeU = 120.0;
    double freq = 50.0;
    BYTE dsps = 1;
    std::vector<Con2Bus> buses;
    std::vector<Con2Line> lines;
    std::vector<Con2Channel> analog;    // 16 x dsps records; missing ones have no owner
    std::vector<Con2Channel> digital;   // 32 x dsps records

    Con2Channel& Analog(std::size_t i);   // grows the list as needed
    Con2Channel& Digital(std::size_t i);
    std::string Bytes() const;
};

// ------------------------------------------------------------------ version 3.00
struct Con3Entry {
    BYTE code = 0;
    std::string name;
    BYTE number = 0;               // 1-based channel number; 0 none
    BYTE used = 1;                 // voltage and current entries only
};

struct Con3Element {
    std::string name;
    float value0 = 0.0f;
    float value4 = 0.0f;
    float ratio = 120.0f;          // CT ratio
    float ratedSecondary = 0.0f;   // 0: the recorder's rated current
    std::array<float, 8> values16{};
    BYTE bus = 1;                  // 1-based bus number; 0 none
    std::vector<Con3Entry> voltage;   // at most 4 written
    std::vector<Con3Entry> current;   // at most 4 written
    std::vector<Con3Entry> digital;   // at most 32 written
    std::vector<Con3Entry> hf;        // at most 16 written
    int digitalCount = -1;         // count fields; -1: the number of entries
    int hfCount = -1;
};

struct Con3File {
    float freq = 50.0f;
    float f = 100.0f;              // 3Uo voltage range
    float g = 120.0f;              // other voltage range
    float h = 28.3f;               // current range: 28.x gives a 5 A recorder
    WORD word28 = 0;
    std::string station = "老站";
    WORD number = 7;
    WORD word72 = 0;
    WORD buses = 1;
    std::array<float, 4> busVoltage{220.0f, 110.0f, 35.0f, 10.0f};
    BYTE dsps = 1;
    std::vector<Con3Element> elements;
    int count = -1;                // N; -1: the number of elements

    std::string Bytes() const;
};

}  // namespace qb3fdz::test
