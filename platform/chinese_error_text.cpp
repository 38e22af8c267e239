// Chinese texts of the system's reasons.
#include <qb3fdz/platform.h>

#include <cerrno>
#include <cstring>

#include <qb3fdz/text.h>

namespace qb3fdz::platform {

// Maps an errno value or one of the platform's own codes to a short Chinese reason, held as a
// UTF-8 literal and returned in GBK. A code without a phrase leaves text null and gets a general
// prefix instead, followed by its number and the system's own words.
std::string ChineseErrorText(int error) {
    const char* text = nullptr;   // UTF-8
    switch (error) {
    case 0: text = "没有错误"; break;
    case ENOSPC: text = "磁盘已满"; break;
    case EDQUOT: text = "磁盘已满：超出磁盘配额"; break;
    case EFBIG: text = "文件超过文件大小限制"; break;
    // A save ends with EAGAIN when another program still holds the save lock at the deadline.
    case EAGAIN: text = "另一程序正在保存该文件"; break;
    case EACCES:
    case EPERM: text = "没有权限"; break;
    case EROFS: text = "文件系统只读"; break;
    case ENOENT: text = "文件或文件夹不存在"; break;
    case ENOTDIR: text = "路径中有一项不是文件夹"; break;
    case EISDIR: text = "这是一个文件夹"; break;
    case ENAMETOOLONG: text = "文件名太长"; break;
    case ELOOP: text = "符号链接层数过多"; break;
    case EIO: text = "输入/输出错误"; break;
    case EBUSY:
    case ETXTBSY: text = "文件正被占用"; break;
    case EMFILE:
    case ENFILE: text = "打开的文件过多"; break;
    case ENOMEM: text = "内存不足"; break;
    case kChangedSinceRead: text = "读取后已被其他程序修改"; break;
    case kBeingRead: text = "另一程序正在读取该文件，无法在原处写入"; break;
    case kForeignLink: text = "这是其他用户在共享文件夹中建立的符号链接，不予跟随"; break;
    default: break;
    }
    if (text) return Utf8ToGbk(text);
    return Utf8ToGbk("系统错误 ") + std::to_string(error) + " (" + std::strerror(error) + ")";
}

}  // namespace qb3fdz::platform
