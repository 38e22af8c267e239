// The language of the module's messages. The core writes its messages in English (UTF-8) and
// passes them through Tr(); a program that speaks the user's language (fdz, through gettext
// and its zh_CN catalog) installs a translator. Without one, messages stay English, and the
// texts that have a Chinese form of their own (import's refusals, which the settings window
// shows in Chinese in every locale) keep that form: TrOr().
#pragma once

#include <string>

namespace qb3fdz {

// Gives the translation of an English message (UTF-8), or the message itself.
using Translator = const char* (*)(const char* english);

// Installs the program's translator; chinese tells whether it speaks Chinese (then system
// errors are given in Chinese too). Call once, before any message is made.
void SetTranslator(Translator translate, bool chinese);

// english translated by the installed translator, or english itself (UTF-8).
const char* Tr(const char* english) __attribute__((format_arg(1)));

// A message with a Chinese form of its own (GBK, the window's): with a translator installed,
// english translated (as GBK); without one, chineseGbk.
std::string TrOr(const char* english, const std::string& chineseGbk);

// Marks a message that is translated later, where it is used (Tr(text)), so that the
// catalog's extraction finds it.
constexpr const char* N_(const char* english) { return english; }

// Whether a program installed a translator.
bool HasTranslator();

// Whether the installed translator speaks Chinese.
bool MessagesInChinese();

}  // namespace qb3fdz
