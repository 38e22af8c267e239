// The instant-help dock with its text view: the help file of the page in front, drawn as a
// bold title over the lines of the file, blue on white.
#include "shell/HelpBar.h"

#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef QB3FDZ_LIB_TO_DATA
#define QB3FDZ_LIB_TO_DATA "../share"
#endif

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "ui/Fonts.h"
#include "ui/QtText.h"

namespace {

constexpr std::size_t kMaxLineBytes = 511;   // a line buffer of 512 bytes
constexpr int kTitleX = 10, kTitleY = 10;
constexpr int kLineX = 22, kLineY = 27, kLineStep = 17, kLineHeight = 12;
constexpr int kCharWidth = 6;

// Bytes of text up to limit that end on a GBK character boundary (a lead byte 0x81..0xFE
// takes the byte after it along).
std::size_t GbkCut(const std::string& s, std::size_t from, std::size_t limit) {
    std::size_t i = from;
    const std::size_t end = std::min(s.size(), from + limit);
    while (i < end) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = (b >= 0x81 && b <= 0xFE && i + 1 < s.size()) ? 2 : 1;
        if (i + n > end) break;
        i += n;
    }
    return i > from ? i - from : std::min<std::size_t>(1, s.size() - from);
}

// The non-empty lines of a help file; a line longer than the line buffer goes on in the next
// line instead of ending the reading. Only regular files are read, so a stray device or pipe
// under the help name cannot stall the window.
std::vector<std::string> ReadHelpLines(const std::string& path) {
    std::vector<std::string> lines;
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();   // CR LF ends a line too
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t n = GbkCut(line, at, kMaxLineBytes);
            lines.push_back(line.substr(at, n));
            at += n;
        }
    }
    return lines;
}

}  // namespace

// ------------------------------------------------------------------------- CHelpView

CHelpView::CHelpView(QWidget* parent) : QAbstractScrollArea(parent) {
    m_normalFont = QFont(qb3fdz::ui::SongFamily());
    m_normalFont.setPixelSize(12);
    m_normalFont.setWeight(QFont::Normal);
    m_boldFont = m_normalFont;
    m_boldFont.setWeight(QFont::Bold);
    // The view paints every pixel itself from an off-screen image.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(kCharWidth);
    verticalScrollBar()->setSingleStep(kLineStep);
}

CHelpView::~CHelpView() = default;

void CHelpView::ShowHelp(const std::string& title, const std::string& path) {
    m_title = title;
    m_lines = ReadHelpLines(path);
    std::size_t longest = 0;
    for (const std::string& l : m_lines) longest = std::max(longest, l.size());
    if (m_lines.empty()) m_lines.push_back(GBK("没有帮助内容！"));   // does not widen the content
    m_contentWidth = (int(longest) + 6) * kCharWidth;
    m_contentHeight = int(std::min<std::size_t>(m_lines.size(), (1u << 24))) * kLineStep + 32;
    UpdateScrollRange();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void CHelpView::paintEvent(QPaintEvent*) {
    QWidget* vp = viewport();
    if (vp->width() <= 0 || vp->height() <= 0) return;
    const qreal ratio = vp->devicePixelRatioF();
    QPixmap buffer(vp->size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    buffer.fill(Qt::white);
    {
        QPainter p(&buffer);
        p.setPen(QColor(0, 0, 255));
        p.setBackgroundMode(Qt::TransparentMode);
        const int left = horizontalScrollBar()->value();
        const int top = verticalScrollBar()->value();
        const int bottom = top + vp->height();
        p.translate(-left, -top);
        p.setFont(m_boldFont);
        p.drawText(QPoint(kTitleX, kTitleY + QFontMetrics(m_boldFont).ascent()), qb3fdz::ToQt(m_title));
        p.setFont(m_normalFont);
        const int ascent = QFontMetrics(m_normalFont).ascent();
        // Only the lines that reach into the visible area are drawn.
        const int first = std::max(0, (top - kLineHeight - kLineY + kLineStep - 1) / kLineStep);
        for (std::size_t i = std::size_t(first); i < m_lines.size(); ++i) {
            const int y = kLineY + kLineStep * int(i);
            if (y >= bottom) break;
            if (y + kLineHeight < top) continue;
            p.drawText(QPoint(kLineX, y + ascent), qb3fdz::ToQt(m_lines[i]));
        }
    }
    QPainter(vp).drawPixmap(0, 0, buffer);   // one step to the screen
}

void CHelpView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void CHelpView::UpdateScrollRange() {
    const QSize vp = viewport()->size();
    horizontalScrollBar()->setPageStep(std::max(1, vp.width()));
    verticalScrollBar()->setPageStep(std::max(1, vp.height()));
    horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - vp.width()));
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - vp.height()));
}

// -------------------------------------------------------------------------- CHelpBar

// The area that the dock gives its content, below its title; the view is placed inside it
// by the bar's state rather than by a layout.
class CHelpBar::Client : public QWidget {
public:
    explicit Client(CHelpBar* bar) : QWidget(bar), m_bar(bar) {}
protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_bar->PlaceView();
    }
private:
    CHelpBar* m_bar;
};

CHelpBar::CHelpBar(QWidget* parent) : QDockWidget(QString::fromUtf8("即时帮助"), parent) {
    m_client = new Client(this);
    m_client->setMinimumSize(40, 40);
    m_view = new CHelpView(m_client);
    m_view->setObjectName("helpView");
    m_view->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);   // a child window with a border
    setWidget(m_client);
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool) { PlaceView(); });
    connect(this, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea) { PlaceView(); });
    PlaceView();
}

CHelpBar::~CHelpBar() = default;

std::string CHelpBar::InstalledHelpFolder() {
    // The data folder of the installation this library belongs to, found from where the library
    // itself was loaded (the host may live anywhere): <libdir>/<QB3FDZ_LIB_TO_DATA>/qb3fdz/HELP/.
    Dl_info where{};
    if (!dladdr(reinterpret_cast<void*>(&CHelpBar::InstalledHelpFolder), &where) || !where.dli_fname) return {};
    const std::filesystem::path library(where.dli_fname);
    return (library.parent_path() / QB3FDZ_LIB_TO_DATA / "qb3fdz/HELP/").lexically_normal().string();
}

std::string CHelpBar::HelpFilePath(const std::string& tabText) {
    const std::string name = "FDZ_" + qb3fdz::GbkToUtf8(tabText) + "help.txt";
    const std::string gbkName = "FDZ_" + tabText + "help.txt";   // a name copied over in GBK
    const std::string nextToHost = qb3fdz::platform::ExecutableFolder() + "HELP/";
    std::error_code ec;
    for (const std::string& folder : {nextToHost, InstalledHelpFolder()}) {
        if (folder.empty()) continue;
        if (std::filesystem::exists(folder + name, ec)) return folder + name;
        if (gbkName != name && std::filesystem::exists(folder + gbkName, ec)) return folder + gbkName;
    }
    return nextToHost + name;
}

QRect CHelpBar::ViewGeometry(bool floating, bool horzDocked, const QSize& bar) {
    const int cx = bar.width(), cy = bar.height();
    QRect r;
    if (floating) r = QRect(2, 5, cx - 4, cy - 7);
    else if (horzDocked) r = QRect(17, 4, cx - 25, cy - 16);
    else r = QRect(4, 20, cx - 17, cy - 31);
    r.setSize(r.size().expandedTo(QSize(0, 0)));
    return r;
}

bool CHelpBar::IsFloating() const { return isFloating(); }

bool CHelpBar::IsHorzDocked() const {
    if (isFloating()) return false;
    // Outside a main window the bar counts as docked at the bottom, where the frame puts it.
    const auto* frame = qobject_cast<const QMainWindow*>(parentWidget());
    const Qt::DockWidgetArea area = frame ? frame->dockWidgetArea(const_cast<CHelpBar*>(this))
                                          : Qt::BottomDockWidgetArea;
    return area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea;
}

void CHelpBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    PlaceView();
}

void CHelpBar::PlaceView() {
    if (!m_client || !m_view) return;
    m_view->setGeometry(ViewGeometry(IsFloating(), IsHorzDocked(), m_client->size()));
}
