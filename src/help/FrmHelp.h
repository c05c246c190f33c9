#pragma once
// The help viewer: a topic tree beside an HTML view of the pages installed with the program. Closing it
// discards it; the next Contents command builds a new one.

#include <QWidget>

class QTextBrowser;
class QTreeWidget;

namespace morvane {

class FrmHelp : public QWidget {
    Q_OBJECT
public:
    // appPath is the folder the pages lie in.
    explicit FrmHelp(const QString& appPath, QWidget* parent = nullptr);

    QTreeWidget* TrView1() const { return TrView1_; }
    QTextBrowser* WebBrowser1() const { return WebBrowser1_; }
    // The page shown, as its file name ("mv1.htm").
    QString CurrentPage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildTree();
    void ShowPage(const QString& page);
    void TrView1_Click();

    QString appPath_;
    QTreeWidget* TrView1_;
    QTextBrowser* WebBrowser1_;
};

} // namespace morvane
