// The address line of a tab: a widget around a frameless inner line edit
// that paints the line-edit frame (and, with a view set, its load progress)
// itself. The tab keeps it hidden; it holds the current page address.
#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QStyleOptionFrame;
class ZvWebView;

class ZvExLineEdit : public QWidget
{
    Q_OBJECT

public:
    explicit ZvExLineEdit(QWidget *parent = nullptr);

    QLineEdit *editor() const { return m_editor; }
    void initStyleOption(QStyleOptionFrame *option) const;
    QLinearGradient generateGradient(const QColor &color) const;

    QPointer<ZvWebView> progressView; // set by nobody in this client

public slots:
    void loadFinished(bool ok);
    void loadStarted();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery property) const override;

private:
    QLineEdit *m_editor; // child
};
