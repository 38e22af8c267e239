// The instant-help dock ("即时帮助") and its text view, which shows the help file of the
// page in front.
#pragma once

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QFont>
#include <string>
#include <vector>

class CHelpView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CHelpView(QWidget* parent = nullptr);
    ~CHelpView() override;

    // Loads the help file (GBK lines, empty lines skipped) under the title (GBK) and repaints.
    void ShowHelp(const std::string& title, const std::string& path);

    const std::string& Title() const { return m_title; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    int ContentWidth() const { return m_contentWidth; }
    int ContentHeight() const { return m_contentHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateScrollRange();
    QFont m_normalFont;
    QFont m_boldFont;
    std::string m_title;
    std::vector<std::string> m_lines;
    int m_contentWidth = 0;
    int m_contentHeight = 0;
};

class CHelpBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CHelpBar(QWidget* parent = nullptr);
    ~CHelpBar() override;
    CHelpView* View() const { return m_view; }
    // The help file of a page: <host folder>HELP/FDZ_<tab text>help.txt.
    static std::string HelpFilePath(const std::string& tabText);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceView();
    CHelpView* m_view = nullptr;
};
