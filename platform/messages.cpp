// The installed translator of the module's messages (see messages.h).
#include "platform/messages.h"

#include <qb3fdz/text.h>

namespace qb3fdz {
namespace {
// Routes message lookups through one process-wide pointer, read without a lock, so it must be set
// before other threads ask for text.
Translator g_translate = nullptr;
bool g_chinese = false;
}  // namespace

void SetTranslator(Translator translate, bool chinese) {
    g_translate = translate;
    // A null translate clears this flag, whatever chinese says.
    g_chinese = translate && chinese;
}

const char* Tr(const char* english) { return g_translate ? g_translate(english) : english; }

std::string TrOr(const char* english, const std::string& chineseGbk) {
    // The translator returns UTF-8, while chineseGbk goes out unconverted.
    return g_translate ? Utf8ToGbk(g_translate(english)) : chineseGbk;
}

bool MessagesInChinese() { return g_chinese; }

bool HasTranslator() { return g_translate != nullptr; }

}  // namespace qb3fdz
