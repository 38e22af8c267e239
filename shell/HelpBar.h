// The instant-help dock ("即时帮助") and its text view, which shows the help file of the
// page in front.
#pragma once

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <QFont>
#include <QRect>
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
    // The help file of a page: <host folder>HELP/FDZ_<tab text>help.txt, else the same name in
    // the installed data folder (InstalledHelpFolder); the first path when neither exists. The
    // tab text is GBK; the file name on disk is its UTF-8 form (a GBK-named file is found too).
    static std::string HelpFilePath(const std::string& tabText);
    // <share>/qb3fdz/HELP/ of the installation that holds this library (empty if unknown).
    static std::string InstalledHelpFolder();
    // Where the view goes in a bar of size cx x cy: floating (2, 5), (cx-4) x (cy-7); docked
    // at the top or bottom (17, 4), (cx-25) x (cy-16); at the left or right (4, 20),
    // (cx-17) x (cy-31). Sizes below 0 become 0.
    static QRect ViewGeometry(bool floating, bool horzDocked, const QSize& bar);
    // The bar is floating / docked at the top or bottom of the frame.
    bool IsFloating() const;
    bool IsHorzDocked() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Client;
    void PlaceView();
    Client* m_client = nullptr;   // the bar's area below the title; the view is placed in it
    CHelpView* m_view = nullptr;
};
