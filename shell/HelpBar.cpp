// The instant-help dock with its text view (the view shows only its title for now).
#include "shell/HelpBar.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include <qb3fdz/platform.h>
#include <qb3fdz/text.h>

#include "shell/Fonts.h"
#include "shell/QtText.h"

CHelpView::CHelpView(QWidget* parent) : QAbstractScrollArea(parent) {
    m_normalFont = QFont(qb3fdz::shell::SongFamily());
    m_normalFont.setPixelSize(12);
    m_boldFont = m_normalFont;
    m_boldFont.setBold(true);
}

CHelpView::~CHelpView() = default;

void CHelpView::ShowHelp(const std::string& title, const std::string&) {
    m_title = title;
    m_lines.clear();
    m_contentWidth = 0;
    m_contentHeight = 0;
    UpdateScrollRange();
    viewport()->update();
}

void CHelpView::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
    p.setPen(QColor(0, 0, 255));
    p.setFont(m_boldFont);
    p.drawText(QPoint(10, 10 + QFontMetrics(m_boldFont).ascent()), qb3fdz::ToQt(m_title));
}

void CHelpView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
}

void CHelpView::UpdateScrollRange() {
    horizontalScrollBar()->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

CHelpBar::CHelpBar(QWidget* parent) : QDockWidget(QString::fromUtf8("即时帮助"), parent) {
    m_view = new CHelpView(this);
    setWidget(m_view);
}

CHelpBar::~CHelpBar() = default;

std::string CHelpBar::HelpFilePath(const std::string& tabText) {
    return qb3fdz::platform::ExecutableFolder() + "HELP/FDZ_" + tabText + "help.txt";
}

void CHelpBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    PlaceView();
}

void CHelpBar::PlaceView() {}
