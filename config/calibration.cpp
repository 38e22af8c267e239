// The calibration coefficients that the version-2.00 converter gives its analog channels.
#include <cmath>

#include "config/legacy_internal.h"
#include "platform/input.h"

namespace qb3fdz::config {
namespace {

std::string& CalibrationFolderOverride() {
    static std::string folder;
    return folder;
}

}  // namespace

void CalibrationTable::Load(const std::string& folder) {
    m_k.clear();
    try {
        platform::InputFile file(folder + kFileName);
        if (file.Error()) return;
        platform::InputBytes bytes;
        if (!file.Source().Take(bytes, kCoefficients * sizeof(float))) return;   // unreadable: 1.0 everywhere
        Cursor in(bytes.data(), bytes.size());
        std::vector<float> k(bytes.size() / sizeof(float));
        for (float& v : k) {
            v = in.get<float>();
            if (!std::isfinite(v)) v = 1.0f;   // a damaged value is no coefficient
        }
        m_k.swap(k);
    } catch (...) {
        m_k.clear();
    }
}

double CalibrationTable::Coefficient(std::size_t channel, double rated) const {
    const double k = std::floor(rated + 0.5);
    // A rated value that rounds outside 0..299 names no coefficient of this channel (it would
    // otherwise reach into the next channel's coefficients).
    if (!(k >= 0.0 && k < static_cast<double>(kPerChannel))) return 1.0;
    if (channel >= kCoefficients / kPerChannel) return 1.0;
    const std::size_t i = channel * kPerChannel + static_cast<std::size_t>(k);
    return i < m_k.size() ? m_k[i] : 1.0;
}

void SetCalibrationFolder(const std::string& folder) { CalibrationFolderOverride() = folder; }

std::string CalibrationFolder() {
    const std::string& f = CalibrationFolderOverride();
    return f.empty() ? platform::ExecutableFolder() : f;
}

}  // namespace qb3fdz::config
