// A record copied in, edited through a callback and copied out keeps the edit: the pattern by
// which records are changed here, which g++ 12.2 at -O3 compiles wrongly (the edit is lost).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <qb3fdz/records.h>

namespace {

std::string Edited(const std::string& bytes, const std::function<void(QB3_FDZ&)>& change) {
    QB3_FDZ r;
    std::memcpy(&r, bytes.data(), sizeof r);
    change(r);
    std::string out(sizeof r, '\0');
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

TEST(RecordCopy, AnEditThroughACallbackReachesTheCopyOut) {
    const std::string before(sizeof(QB3_FDZ), 'x');
    const std::string after = Edited(before, [](QB3_FDZ& r) { r.AC[0].fVal[0] = 3.5f; });
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
    EXPECT_EQ(changed, 4);
    float f = 0;
    std::memcpy(&f, after.data() + offsetof(QB3_FDZ, AC) + offsetof(FDZ_AC_STRUCT, fVal), sizeof f);
    EXPECT_EQ(f, 3.5f);
}

}  // namespace
