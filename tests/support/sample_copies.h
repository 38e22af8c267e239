// A scratch folder of copies of the sample station: NAME.fdz with the bytes a test gives and
// the sample's configuration NAME.scff beside it, for the tests that run fdz on files.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <qb3fdz/records.h>

#include "support/temp_dir.h"

namespace qb3fdz_test {

class SampleCopies : public ::testing::Test {
protected:
    void SetUp() override {
        sampleFdz = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.fdz");
        sampleScff = ReadAll(std::string(QB3FDZ_SAMPLE_DIR) + "/station.scff");
        ASSERT_EQ(sampleFdz.size(), sizeof(QB3_FDZ)) << "the sample settings file is missing";
    }
    // The sample's settings record, to change and write as a copy.
    QB3_FDZ Sample() const {
        QB3_FDZ r;
        std::memcpy(&r, sampleFdz.data(), sizeof r);
        return r;
    }
    static std::string Bytes(const QB3_FDZ& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }
    // NAME.fdz with the bytes given and a configuration (the sample's by default) next to it.
    void Write(const std::string& name, const std::string& bytes, const std::string* scff = nullptr) {
        WriteAll(dir / (name + ".fdz"), bytes);
        WriteAll(dir / (name + ".scff"), scff ? *scff : sampleScff);
    }
    std::string P(const std::string& name) const { return dir / (name + ".fdz"); }

    TempDir dir;
    std::string sampleFdz, sampleScff;
};

}  // namespace qb3fdz_test
