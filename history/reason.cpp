// The reasons of the history's failures in Chinese, for the window.
#include <qb3fdz/history.h>
#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include <sqlite3.h>

#include <string>

namespace qb3fdz::history {

std::string ChineseReason(const Failure& failure) {
    // Another user's file, a link, a FIFO, a planted schema: the details name which.
    if (failure.notTrusted) return Utf8ToGbk("修改记录不可信（可能是他人放置或改动的文件），本次保存未记入");
    const char* what = nullptr;   // UTF-8
    bool withSystem = false;      // followed by the system's reason, where there is one
    switch (failure.code & 0xff) {
    case SQLITE_OK:
        if (failure.systemError) return platform::ChineseErrorText(failure.systemError);
        what = "修改记录出错";
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: what = "修改记录正被其他程序占用"; break;
    case SQLITE_READONLY: what = "修改记录只能读取，不能写入"; withSystem = true; break;
    case SQLITE_CANTOPEN: what = "无法打开或创建修改记录"; withSystem = true; break;
    case SQLITE_PERM:
    case SQLITE_AUTH: what = "没有写入修改记录的权限"; break;
    case SQLITE_FULL: what = "磁盘已满"; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: what = "修改记录已损坏，或不是定值修改记录"; break;
    case SQLITE_IOERR: what = "读写修改记录时出错"; withSystem = true; break;
    case SQLITE_NOMEM: what = "内存不足"; break;
    default: what = "修改记录出错"; break;
    }
    std::string text = Utf8ToGbk(what);
    if (withSystem && failure.systemError) text += Utf8ToGbk("：") + platform::ChineseErrorText(failure.systemError);
    return text;
}

}  // namespace qb3fdz::history
