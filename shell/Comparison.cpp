#include "shell/Comparison.h"

#include <qb3fdz/criteria.h>
#include <qb3fdz/fdzfile.h>
#include <qb3fdz/text.h>

namespace qb3fdz::shell {

std::string ReadWithConfiguration(CQB3FDZFile& like, const std::string& path, CQB3FDZFile& out) {
    if (!out.SCFFile()->Copy(like.SCFFile())) return GBK("配置无法复制");
    if (!out.ReadFile(path) || !out.FDZFile()) return Format(GBK("定值文件 %s 无法读取或不是有效的定值文件").c_str(), path.c_str());
    return {};
}

std::string ApplySummary(CQB3FDZFile& working, const std::string& path) {
    CQB3FDZFile disk;
    const std::string problem = ReadWithConfiguration(working, path, disk);
    if (!problem.empty()) return problem + GBK("，全部定值将写入。");
    std::string text;
    for (const CriterionDifference& d : CompareCriteria(disk, working)) {
        if (!text.empty()) text += '\n';
        text += FormatDifference(d);
    }
    return text.empty() ? GBK("没有修改") : text;
}

}  // namespace qb3fdz::shell
